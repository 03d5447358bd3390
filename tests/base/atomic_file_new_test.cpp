// A new file under a name of the program's where nothing stood (OpenNew):
// it has no name at all until it is complete, a failure or a signal (even
// SIGKILL) leaves nothing, a folder without such files gets the hidden name
// of Open instead, and whatever came under the name meanwhile is treated as
// Open would have treated it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

#include "base/atomic_file.h"
#include "base/temporary_files.h"
#include "tests/base/base_test_util.h"

namespace {

using basetest::ReadFile;
using basetest::WriteFile;

class AtomicFileNewTest : public basetest::FolderTest {
 protected:
  void SetUp() override {
    basetest::FolderTest::SetUp();
    // The file systems that make no unnamed file are the fallback's own
    // test; here the folder must make them.
    const int probe = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "the test folder's file system makes no unnamed files";
    close(probe);
  }
  void TearDown() override {
    AtomicFileFault = nullptr;
    basetest::FolderTest::TearDown();
  }

  static void Write(AtomicFile& file, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.Stream());
  }
};

// The refusal of unnamed files, as a file system without them refuses.
int NoUnnamedFiles(AtomicStep step) { return step == AtomicStep::Unnamed ? EOPNOTSUPP : 0; }

TEST_F(AtomicFileNewTest, TheFileHasNoNameUntilItIsComplete) {
  const mode_t mask = umask(022);
  umask(mask);
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "a file system without unnamed files");
    AtomicFileFault = unnamed ? nullptr : NoUnnamedFiles;
    const std::string target = PathOf("A.png");
    AtomicFile file;
    ASSERT_TRUE(file.OpenNew(target.c_str()));
    Write(file, "the picture");
    std::fflush(file.Stream());
    // A writer by name reaches the file as it does any new file.
    EXPECT_EQ(ReadFile(file.WriterPath()), "the picture");
    if (unnamed) {
      EXPECT_EQ(Names(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(Names().size(), 1u);
      EXPECT_EQ(Names()[0].front(), '.') << "the file being written is hidden";
    }
    ASSERT_TRUE(file.Commit()) << std::strerror(file.Error());
    EXPECT_EQ(ReadFile(target), "the picture");
    EXPECT_EQ(Names(), std::vector<std::string>{"A.png"});
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    std::filesystem::remove(target);
  }
}

// Every step that can fail, in a folder with unnamed files and in one
// without: nothing is left, and the file tells which step failed and why.
TEST_F(AtomicFileNewTest, AFailureAtAnyStepLeavesNothing) {
  static AtomicStep failing;
  static bool unnamed;
  AtomicFileFault = [](AtomicStep step) {
    if (!unnamed && step == AtomicStep::Unnamed) return EOPNOTSUPP;
    return step == failing ? ENOSPC : 0;
  };
  for (bool withUnnamed : {true, false}) {
    for (AtomicStep step : {AtomicStep::Create, AtomicStep::Write, AtomicStep::Close, AtomicStep::Rename}) {
      SCOPED_TRACE(std::string(withUnnamed ? "unnamed, step " : "named, step ") +
                   std::to_string(static_cast<int>(step)));
      unnamed = withUnnamed;
      failing = step;
      AtomicFile file;
      if (!file.OpenNew(PathOf("A.png").c_str())) {
        EXPECT_EQ(step, AtomicStep::Create);
      } else {
        Write(file, std::string(100000, 'x'));
        EXPECT_FALSE(file.Commit());
      }
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_EQ(file.FailedStep(), step);
      EXPECT_EQ(file.Error(), ENOSPC);
      EXPECT_EQ(Names(), std::vector<std::string>{});
    }
  }
  // A folder that is not there fails as Open fails.
  AtomicFileFault = nullptr;
  AtomicFile lost;
  EXPECT_FALSE(lost.OpenNew(PathOf("nowhere/A.png").c_str()));
  EXPECT_EQ(lost.Error(), ENOENT);
  EXPECT_EQ(lost.FailedStep(), AtomicStep::Create);
}

void OldFile(const std::string& at, mode_t mode) {
  WriteFile(at, "old");
  EXPECT_EQ(chmod(at.c_str(), mode), 0);
}

void Link(const std::string& text, const std::string& at) { EXPECT_EQ(symlink(text.c_str(), at.c_str()), 0); }

// What came under the name between OpenNew and the commit: each as Open
// would have found it there. A link is replaced, never followed; a folder
// and a file without write permission are refused and stay; a file is
// replaced with its permissions kept.
TEST_F(AtomicFileNewTest, WhatCameUnderTheNameMeanwhileIsTreatedAsOpenWould) {
  const std::string victim =
      (directory_.parent_path() / (directory_.filename().string() + ".victim")).string();
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    int error;  // 0: the new file replaces what came
    mode_t mode;
  } cases[] = {
      {"a file", [](const std::string& at) { OldFile(at, 0640); }, 0, 0640},
      {"a file without write permission", [](const std::string& at) { OldFile(at, 0444); }, EACCES, 0444},
      {"a folder", [](const std::string& at) { std::filesystem::create_directory(at); }, EISDIR, 0},
      {"a link to a file", [&victim](const std::string& at) { Link(victim, at); }, 0, 0},
      {"a link to nowhere", [](const std::string& at) { Link("/nowhere/at/all", at); }, 0, 0},
      {"a pipe", [](const std::string& at) { EXPECT_EQ(mkfifo(at.c_str(), 0600), 0); }, 0, 0},
  };
  const mode_t mask = umask(022);
  umask(mask);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(victim, "the user's own file");
    const std::string target = PathOf("A.png");
    AtomicFile file;
    ASSERT_TRUE(file.OpenNew(target.c_str()));
    Write(file, "the picture");
    c.make(target);
    struct stat came {};
    ASSERT_EQ(lstat(target.c_str(), &came), 0);
    const bool committed = file.Commit();
    EXPECT_EQ(ReadFile(victim), "the user's own file");
    EXPECT_EQ(Names(), std::vector<std::string>{"A.png"}) << "a file was left beside it";
    struct stat standing {};
    ASSERT_EQ(lstat(target.c_str(), &standing), 0);
    if (c.error != 0) {
      EXPECT_FALSE(committed);
      EXPECT_EQ(file.Error(), c.error);
      EXPECT_EQ(standing.st_ino, came.st_ino) << "what came was replaced";
      if (c.mode != 0) {
        EXPECT_EQ(ReadFile(target), "old");
      }
    } else {
      ASSERT_TRUE(committed) << std::strerror(file.Error());
      EXPECT_TRUE(S_ISREG(standing.st_mode));
      EXPECT_EQ(ReadFile(target), "the picture");
      EXPECT_EQ(standing.st_mode & 0777, c.mode != 0 ? c.mode : 0666 & ~mask);
    }
    chmod(target.c_str(), 0644);
    std::filesystem::remove_all(target);
  }
  std::filesystem::remove(victim);
}

// A file that came meanwhile is replaced only once the new bytes are on the
// disk: a failed sync keeps it.
TEST_F(AtomicFileNewTest, AFileThatCameMeanwhileIsKeptWhenTheSyncFails) {
  AtomicFileFault = [](AtomicStep step) { return step == AtomicStep::Sync ? EIO : 0; };
  const std::string target = PathOf("A.png");
  AtomicFile file;
  ASSERT_TRUE(file.OpenNew(target.c_str()));
  Write(file, "the picture");
  WriteFile(target, "old");
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.FailedStep(), AtomicStep::Sync);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"A.png"});
}

// The child finishes one file, then is ended by the signal while it writes
// another; what the parent sees of it.
int WriteAndEnd(const std::string& folder, int number) {
  pid_t pid = fork();
  if (pid == 0) {
    RemoveTemporariesOnSignals();
    AtomicFile done;
    if (!done.OpenNew((folder + "/DONE.png").c_str())) _exit(10);
    std::fputs("finished", done.Stream());
    if (!done.Commit()) _exit(11);
    AtomicFile busy;
    if (!busy.OpenNew((folder + "/BUSY.png").c_str())) _exit(12);
    std::fputs("half", busy.Stream());
    std::fflush(busy.Stream());
    raise(number);
    _exit(13);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// Nothing is left by a signal that ends the process, whether the handler
// runs or not: a file without a name goes with the process.
TEST_F(AtomicFileNewTest, ASignalOrAKillLeavesOnlyTheFinishedFile) {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(number));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directory(directory_);
    EXPECT_EQ(WriteAndEnd(directory_.string(), number), number);
    EXPECT_EQ(Names(), std::vector<std::string>{"DONE.png"});
    EXPECT_EQ(ReadFile(PathOf("DONE.png")), "finished");
  }
}

}  // namespace
