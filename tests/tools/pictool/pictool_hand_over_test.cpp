// pictool hands the commands that draw or print to its own programs, in the
// folder of the accessories beside its own folder
// (PREFIX/lib/korvelt seen from PREFIX/bin) or else in its own folder, as
// the build leaves them: in the same process, with the same command line and
// environment, never one found on PATH; and it says what is missing when
// neither is there. The programs stand in as scripts that note what they
// were given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_process.h"

namespace fs = std::filesystem;

namespace {

class PictoolHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-hand-over-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    prefix_ = root_ / "prefix";
    fs::create_directories(prefix_ / "bin");
    fs::copy_file(fs::path(KORVELT_BIN_DIR) / "pictool", prefix_ / "bin" / "pictool");
    fs::create_directories(root_ / "path");
    fs::copy_file(fs::path(KORVELT_TEST_DATA) / "realpic" / "DISK1988_LINEAR.PIC", root_ / "A.PIC");
    record_ = root_ / "record";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A program that notes where it stands, the process it runs in and its
  // arguments.
  void Stand(const fs::path& path, fs::perms permissions = fs::perms::owner_all) {
    fs::create_directories(path.parent_path());
    std::FILE* script = std::fopen(path.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\necho \"%s $$ $*\" >\"$KORVELT_HAND_OVER_RECORD\"\n",
                 fs::relative(path, root_).c_str());
    ASSERT_EQ(std::fclose(script), 0);
    fs::permissions(path, permissions);
  }

  struct Handed {
    int exitCode;
    std::string noted;  // "PROGRAM SAME-PROCESS ARGUMENTS", or "" when none ran
    std::string err;
  };
  Handed Run(const std::vector<std::string>& arguments) {
    fs::remove(record_);
    setenv("KORVELT_HAND_OVER_RECORD", record_.c_str(), 1);
    // A program of the name on PATH is never the one.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", ((root_ / "path").string() + ":" + path).c_str(), 1);
    const pid_t child = StartIn(arguments);
    const pictoolchild::Outcome run = pictoolchild::Wait(child, root_);
    setenv("PATH", path.c_str(), 1);
    std::string noted = pictoolchild::Slurp(record_);
    const std::string pid = " " + std::to_string(child) + " ";
    if (const std::size_t at = noted.find(pid); at != std::string::npos)
      noted.replace(at, pid.size(), " SAME ");
    if (!noted.empty() && noted.back() == '\n') noted.pop_back();
    return {run.exitCode, noted, run.err};
  }

  fs::path root_, prefix_, record_;

 private:
  pid_t StartIn(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{(prefix_ / "bin" / "pictool").string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = (root_ / "stdout.txt").string(), err = (root_ / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr) ||
          chdir(root_.c_str()) != 0)
        _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
};

TEST_F(PictoolHandOverTest, EachCommandGoesToItsProgramInTheSameProcess) {
  Stand(prefix_ / "lib" / "korvelt" / "pictool-draw");
  Stand(prefix_ / "lib" / "korvelt" / "pictool-print");
  Stand(root_ / "path" / "pictool-draw");
  fs::create_directories(root_ / "OUT");
  const struct {
    std::vector<std::string> arguments;
    std::string noted;
  } cases[] = {
      {{"render", "A.PIC", "A.PNG", "--size", "64x46"},
       "prefix/lib/korvelt/pictool-draw SAME render A.PIC A.PNG --size 64x46"},
      {{"render", "--out-dir", "OUT", "A.PIC"},
       "prefix/lib/korvelt/pictool-draw SAME render --out-dir OUT A.PIC"},
      {{"trace", "A.PIC"}, "prefix/lib/korvelt/pictool-draw SAME trace A.PIC"},
      {{"sheet", "A.PDF", "A.PIC"}, "prefix/lib/korvelt/pictool-print SAME sheet A.PDF A.PIC"},
      {{"sheet", "--trace", "A.PIC"}, "prefix/lib/korvelt/pictool-print SAME sheet --trace A.PIC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const Handed run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.noted, c.noted);
  }
  // The dump, the compiler, list and a wrong command line need none of
  // them, nor does a file inside an image.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;  // the start of standard error
  } here[] = {
      {{"dump", "A.PIC", "A.PRN"}, 0, ""},
      {{"compile", "A.PRN", "B.PIC"}, 0, ""},
      {{"dump", "A.PIC::X.PIC", "X.PRN"},
       1,
       "pictool: A.PIC: not a diskette image, a ZIP archive or an ISO 9660 image\n"},
      {{"list", "A.PIC"}, 1, "pictool: A.PIC: not a diskette image, a ZIP archive or an ISO 9660 image\n"},
      {{"render", "A.PIC", "A.PNG", "--size", "0x0"}, 2, "pictool: bad value for --size\n"},
      {{"sheet", "A.PDF", "A.PIC", "--per-page", "5"}, 2, "pictool: bad value for --per-page\n"},
  };
  for (const auto& c : here) {
    SCOPED_TRACE(c.arguments[0]);
    const Handed run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.noted, "");
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  }
  EXPECT_TRUE(fs::is_regular_file(root_ / "B.PIC"));
}

// Where the build leaves them, beside pictool; the accessories' folder
// comes first when there is one.
TEST_F(PictoolHandOverTest, TheProgramsOwnFolderServesWithoutTheAccessoriesFolder) {
  Stand(prefix_ / "bin" / "pictool-draw");
  EXPECT_EQ(Run({"trace", "A.PIC"}).noted, "prefix/bin/pictool-draw SAME trace A.PIC");
  fs::create_directories(prefix_ / "lib" / "korvelt");
  EXPECT_EQ(Run({"trace", "A.PIC"}).noted, "prefix/bin/pictool-draw SAME trace A.PIC");
  Stand(prefix_ / "lib" / "korvelt" / "pictool-draw");
  EXPECT_EQ(Run({"trace", "A.PIC"}).noted, "prefix/lib/korvelt/pictool-draw SAME trace A.PIC");
}

TEST_F(PictoolHandOverTest, AProgramThatCannotBeRunIsNamedWithTheReason) {
  Stand(root_ / "path" / "pictool-draw");
  const std::string accessories = (prefix_ / "lib" / "korvelt").string();
  const struct {
    const char* present;  // the program as it stands, or nullptr for missing
    fs::perms permissions;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {nullptr,
       fs::perms::owner_all,
       {"render", "A.PIC", "A.PNG"},
       "pictool: render needs " + accessories +
           "/pictool-draw, which cannot be run: No such file or directory\n"},
      {nullptr,
       fs::perms::owner_all,
       {"sheet", "A.PDF", "A.PIC"},
       "pictool: sheet needs " + accessories +
           "/pictool-print, which cannot be run: No such file or directory\n"},
      {"pictool-draw",
       fs::perms::owner_read | fs::perms::owner_write,
       {"trace", "A.PIC"},
       "pictool: trace needs " + accessories + "/pictool-draw, which cannot be run: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    fs::remove_all(prefix_ / "lib");
    fs::create_directories(prefix_ / "lib" / "korvelt");
    if (c.present != nullptr) Stand(prefix_ / "lib" / "korvelt" / c.present, c.permissions);
    const Handed run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.noted, "");
  }
}

}  // namespace
