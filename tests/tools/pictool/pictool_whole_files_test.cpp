// pictool's outputs are whole files or none: a full disk, a picture that
// cannot be made or an output that is an input leaves OUT as it was (or
// absent) with a message and exit code 1; file names are bytes; a size past
// the limit is a wrong command line.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "tests/pic/pic_test_util.h"

namespace {

using pictest::ReadFile;
using pictest::WriteFile;

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The system's limits that a run of pictool gets.
struct Limits {
  std::optional<rlim_t> fileSize;  // RLIMIT_FSIZE: a disk that is full at this size
  std::optional<rlim_t> memory;    // RLIMIT_AS
};

Limits FullDiskAt(rlim_t size) {
  Limits limits;
  limits.fileSize = size;
  return limits;
}

Limits MemoryOf(rlim_t size) {
  Limits limits;
  limits.memory = size;
  return limits;
}

class PictoolWholeFilesTest : public pictest::PicFileTest {
 protected:
  void SetUp() override {
    pictest::PicFileTest::SetUp();
    work_ = directory_ / "work";
    std::filesystem::create_directory(work_);
    WriteFile(work_ / "A.PIC", ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMI.PIC"));
    WriteFile(work_ / "A.PRN", ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PRN"));
  }

  ToolRun Pictool(const std::vector<std::string>& arguments, const Limits& limits = {}) {
    std::vector<std::string> words{std::string(KORVELT_BIN_DIR) + "/pictool"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = PathOf("stdout.txt"), err = PathOf("stderr.txt");
    ToolRun run;
    pid_t pid = fork();
    if (pid == 0) {
      int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(outFd, 1);
      dup2(errFd, 2);
      if (chdir(work_.c_str()) != 0) _exit(126);
      if (limits.fileSize) {
        struct rlimit limit = {*limits.fileSize, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (limits.memory) {
        struct rlimit limit = {*limits.memory, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path work_;
};

// Each command with an output that stands where the disk is full: the old
// output stays, nothing is left beside it, and the reason is given.
TEST_F(PictoolWholeFilesTest, AFullDiskLeavesTheOldOutputWhole) {
  const struct {
    std::vector<std::string> arguments;
    const char* output;
    const char* message;
  } cases[] = {
      {{"dump", "A.PIC", "OUT.PRN"},
       "OUT.PRN",
       "pictool: Error: write error -1 at bytecount 1710: File too large\n\n"},
      {{"compile", "A.PRN", "OUT.PIC"},
       "OUT.PIC",
       "pictool: Error: write error -1 at bytecount 0: File too large\n\n"},
      {{"render", "A.PIC", "OUT.PNG", "--size", "3000x3000"},
       "OUT.PNG",
       "pictool: OUT.PNG: cannot be written: File too large\n"},
      {{"render", "A.PIC", "OUT.SVG"},
       "OUT.SVG",
       "pictool: OUT.SVG: cannot be written: the file was cut short: File too large\n"},
      {{"render", "A.PIC", "OUT.PDF"},
       "OUT.PDF",
       "pictool: OUT.PDF: cannot be written: the file was cut short: File too large\n"},
      {{"sheet", "OUT.PDF", "A.PIC", "--label", "DISK"},
       "OUT.PDF",
       "pictool: OUT.PDF: cannot be written: the file was cut short: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.output);
    WriteFile(work_ / c.output, "the old output");
    ToolRun run = Pictool(c.arguments, FullDiskAt(1000));
    EXPECT_EQ(run.exitCode, 1);
    // libpng says more before pictool's own line; the line is the last.
    EXPECT_GE(run.err.size(), std::string(c.message).size());
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), std::string(c.message).size())),
              c.message);
    EXPECT_EQ(ReadFile(work_ / c.output), "the old output");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.PIC", "A.PRN", c.output}));
    std::filesystem::remove(work_ / c.output);
  }
}

// A device takes the listing as it would from any tool; /dev/full fails it.
TEST_F(PictoolWholeFilesTest, DevFullIsAWriteFailure) {
  ToolRun dump = Pictool({"dump", "A.PIC", "/dev/full"});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(dump.err, "pictool: Error: write error -1 at bytecount 1710: No space left on device\n\n");
  ToolRun compile = Pictool({"compile", "A.PRN", "/dev/full"});
  EXPECT_EQ(compile.exitCode, 1);
  EXPECT_EQ(compile.err, "pictool: Error: write error -1 at bytecount 0: No space left on device\n\n");
  struct stat info {};
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(Pictool({"dump", "A.PIC", "/dev/null"}).exitCode, 0);
}

// The output under the input's own name, a hard link or a symbolic link to
// it: refused before anything is written.
TEST_F(PictoolWholeFilesTest, AnOutputThatIsAnInputIsRefused) {
  ASSERT_EQ(link((work_ / "A.PIC").c_str(), (work_ / "HARD.PNG").c_str()), 0);
  ASSERT_EQ(link((work_ / "A.PIC").c_str(), (work_ / "HARD.PDF").c_str()), 0);
  ASSERT_EQ(symlink("A.PRN", (work_ / "SOFT.PIC").c_str()), 0);
  const std::string graph = ReadFile(work_ / "A.PIC"), listing = ReadFile(work_ / "A.PRN");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"dump", "A.PIC", "A.PIC"}, "pictool: Error: output file A.PIC is the input file\n\n"},
      {{"compile", "A.PRN", "SOFT.PIC"}, "pictool: Error: output file SOFT.PIC is the input file\n\n"},
      {{"render", "A.PIC", "HARD.PNG"}, "pictool: HARD.PNG: is an input file\n"},
      {{"render", "HARD.PNG", "HARD.PDF"}, "pictool: HARD.PDF: is an input file\n"},
      {{"sheet", "HARD.PDF", "A.PRN", "A.PIC"}, "pictool: HARD.PDF: is an input file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments[2]);
    ToolRun run = Pictool(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(ReadFile(work_ / "A.PIC"), graph);
    EXPECT_EQ(ReadFile(work_ / "A.PRN"), listing);
    EXPECT_TRUE(std::filesystem::is_symlink(work_ / "SOFT.PIC"));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.PIC", "A.PRN", "HARD.PDF", "HARD.PNG", "SOFT.PIC"}));
}

// A link standing at OUT is replaced; the file it led to is untouched.
TEST_F(PictoolWholeFilesTest, ALinkAtTheOutputIsReplaced) {
  WriteFile(directory_ / "elsewhere", "the user's own file");
  for (const char* output : {"OUT.PRN", "OUT.PNG", "OUT.SVG"}) {
    SCOPED_TRACE(output);
    ASSERT_EQ(symlink((directory_ / "elsewhere").c_str(), (work_ / output).c_str()), 0);
    const std::string command = std::string(output) == "OUT.PRN" ? "dump" : "render";
    EXPECT_EQ(Pictool({command, "A.PIC", output}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(work_ / output));
    EXPECT_GT(std::filesystem::file_size(work_ / output), 100u);
    EXPECT_EQ(ReadFile(directory_ / "elsewhere"), "the user's own file");
  }
}

// Names are bytes: a graph and a folder whose names are not UTF-8 are read
// and written as any other.
TEST_F(PictoolWholeFilesTest, NamesThatAreNotUtf8AreFilesLikeAnyOther) {
  const std::string latin1 = "caf\xE9.pic";
  WriteFile(work_ / latin1, ReadFile(work_ / "A.PIC"));
  std::filesystem::create_directory(work_ / "d\xE9p\xF4t");
  ToolRun trace = Pictool({"sheet", "--trace", latin1, "A.PIC", "--label", "DISK"});
  EXPECT_EQ(trace.exitCode, 0) << trace.err;
  EXPECT_NE(trace.out.find("CAF~1.PIC"), std::string::npos);
  for (const char* output : {"/OUT.PDF", "/OUT.PNG", "/OUT.SVG", "/OUT.PRN"}) {
    const std::string path = "d\xE9p\xF4t" + std::string(output);
    std::vector<std::string> arguments = {"render", latin1, path};
    if (std::string(output) == "/OUT.PDF") arguments = {"sheet", path, latin1, "--label", "DISK"};
    if (std::string(output) == "/OUT.PRN") arguments = {"dump", latin1, path};
    ToolRun run = Pictool(arguments);
    EXPECT_EQ(run.exitCode, 0) << output << run.err;
    EXPECT_GT(std::filesystem::file_size(work_ / path), 100u) << output;
  }
}

TEST_F(PictoolWholeFilesTest, ASizePastTheLimitIsAWrongCommandLine) {
  for (const char* size : {"16385x10", "10x16385", "9000x9000", "16384x4097"}) {
    ToolRun run = Pictool({"render", "A.PIC", "OUT.PNG", "--size", size});
    EXPECT_EQ(run.exitCode, 2) << size;
    EXPECT_EQ(
        run.err.rfind(
            "pictool: --size and --fit are at most 16384 pixels on a side and 8192x8192 pixels in all\n", 0),
        0u)
        << size;
    EXPECT_EQ(Pictool({"trace", "A.PIC", "--size", size}).exitCode, 2) << size;
  }
  EXPECT_EQ(Pictool({"render", "A.PIC", "OUT.PNG", "--fit", "9700"}).exitCode, 2);
  // The largest sizes still allowed; the trace draws no pixels of its own.
  EXPECT_EQ(Pictool({"trace", "A.PIC", "--size", "16384x4096"}).exitCode, 0);
  EXPECT_EQ(Pictool({"trace", "A.PIC", "--size", "8192x8192"}).exitCode, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.PIC", "A.PRN"}));
}

// A picture for which the memory is not there: no file is made and the old
// one stays.
TEST_F(PictoolWholeFilesTest, APictureThatCannotBeMadeLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const Limits tight = MemoryOf(200u << 20);
  ASSERT_EQ(Pictool({"render", "A.PIC", "SMALL.PNG", "--size", "100x100"}, tight).exitCode, 0)
      << "pictool does not start within the limit";
  std::filesystem::remove(work_ / "SMALL.PNG");
  ToolRun run = Pictool({"render", "A.PIC", "NEW.PNG", "--size", "8192x8192"}, tight);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("pictool: NEW.PNG: "), std::string::npos) << run.err;
  WriteFile(work_ / "OLD.PNG", "the old picture");
  EXPECT_EQ(Pictool({"render", "A.PIC", "OLD.PNG", "--size", "8192x8192"}, tight).exitCode, 1);
  EXPECT_EQ(ReadFile(work_ / "OLD.PNG"), "the old picture");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.PIC", "A.PRN", "OLD.PNG"}));
}

}  // namespace
