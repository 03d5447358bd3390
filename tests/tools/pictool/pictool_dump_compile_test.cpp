// pictool dump and pictool compile write what Pic2Prn and Prn2Pic write, to
// the byte, and report on the console with the exit codes of pictool.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/pic/pic_test_util.h"

// Runs the built pictool and sets the files it writes beside those that DumpPicToText and
// CompileTextToPic write within the test process. The fixture starts the program, waits for it and
// returns its exit code and console output as a ToolRun, which the tests check together with the
// files. The child inherits the test's environment through environ.
extern char** environ;

namespace {

struct ToolRun {
  // Stays -1 when the program could not be started, and is -1 as well when a signal ended it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

class PictoolTest : public pictest::PicFileTest {
 protected:
  ToolRun Pictool(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{std::string(KORVELT_BIN_DIR) + "/pictool"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must be complete by now: adding to it
    // later could move them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string out = PathOf("stdout.txt"), err = PathOf("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes let the child write any amount while the parent only waits. O_TRUNC
    // drops the output of an earlier call in the same test.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = pictest::ReadFile(out);
    run.err = pictest::ReadFile(err);
    return run;
  }
};

TEST_F(PictoolTest, DumpAndCompileWriteWhatTheCommandsWrite) {
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KORVELT_TEST_DATA) + "/realpic")) {
    const std::string graph = entry.path().string();
    // These two calls make the reference files, written over for each graph.
    ASSERT_EQ(DumpPicToText(nullptr, graph.c_str(), PathOf("IN.PRN").c_str()), 1);
    ASSERT_EQ(CompileTextToPic(nullptr, PathOf("IN.PRN").c_str(), PathOf("IN.PIC").c_str()), 1);

    ToolRun dump = Pictool({"dump", graph, PathOf("TOOL.PRN")});
    EXPECT_EQ(dump.exitCode, 0) << graph;
    EXPECT_EQ(dump.out, "");
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(pictest::ReadFile(PathOf("TOOL.PRN")), pictest::ReadFile(PathOf("IN.PRN"))) << graph;

    // Compiles the listing that pictool itself dumped, so the pair is also checked as a round
    // trip.
    ToolRun compile = Pictool({"compile", PathOf("TOOL.PRN"), PathOf("TOOL.PIC")});
    EXPECT_EQ(compile.exitCode, 0) << graph;
    EXPECT_EQ(compile.out, "Translation: Conversie klaar\n gesaved als " + PathOf("TOOL.PIC") + " file\n\n");
    EXPECT_EQ(compile.err, "");
    EXPECT_EQ(pictest::ReadFile(PathOf("TOOL.PIC")), pictest::ReadFile(PathOf("IN.PIC"))) << graph;
  }
}

TEST_F(PictoolTest, FailuresAreReportedOnStandardErrorWithExitCodeOne) {
  pictest::WriteFile(directory_ / "BAD.PIC", "not a graph");
  ToolRun dump = Pictool({"dump", PathOf("BAD.PIC"), PathOf("OUT.PRN")});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(dump.err, "pictool: Error: " + PathOf("BAD.PIC") + " is geen PIC-file\n\n");

  // The keyword in capitals passes and the same one in small letters is refused, so the case of
  // keywords matters.
  pictest::WriteFile(directory_ / "BAD.PRN", "MOVE 1 2;\r\nmove 3 4;\r\n");
  ToolRun compile = Pictool({"compile", PathOf("BAD.PRN"), PathOf("OUT.PIC")});
  EXPECT_EQ(compile.exitCode, 1);
  EXPECT_EQ(compile.out, "");
  EXPECT_EQ(compile.err, "pictool: Error: onbekend keyword \"move\" in regel   52\n\n");

  ToolRun missing = Pictool({"compile", PathOf("NONE.PRN"), PathOf("OUT.PIC")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "pictool: Error: cannot open input file " + PathOf("NONE.PRN") +
                             ": No such file or directory\n\n");
}

TEST_F(PictoolTest, WrongCommandLinesExitWithTwo) {
  // Too few arguments, none and then one, and then one too many.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"dump"}, {"dump", "a"}, {"compile", "a", "b", "c"}}) {
    ToolRun run = Pictool(arguments);
    // The count includes the command itself, so the three cases show as 1, 2 and 4.
    EXPECT_EQ(run.exitCode, 2) << arguments.size();
    EXPECT_NE(run.err.find("usage: pictool"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
