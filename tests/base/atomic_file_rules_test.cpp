// The writer of whole files and what it may write over: a link the user
// typed is followed only to what is no file of a folder or a file the
// process has open, whatever the link's text; an existing file the user may
// not write is refused and kept; and a signal that ends the process takes
// the new file away with it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "base/atomic_file.h"
#include "base/temporary_files.h"
#include "tests/base/base_test_util.h"

namespace {

using basetest::ReadFile;
using basetest::WriteFile;

using AtomicFileRulesTest = basetest::FolderTest;

// A link that only names a regular file, through /proc or not, is replaced
// for every naming; the file it named is never opened.
TEST_F(AtomicFileRulesTest, ALinkToAFileIsReplacedWhateverItsText) {
  const std::string victim = PathOf("victim");
  const std::string texts[] = {
      "/proc/self/root" + victim,
      "/proc/thread-self/root" + victim,
      "/proc/" + std::to_string(getpid()) + "/root" + victim,
      "victim",
      victim,
  };
  for (AtomicNaming naming : {AtomicNaming::User, AtomicNaming::Program}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      WriteFile(victim, "the user's own file");
      const std::string link = PathOf("OUT");
      std::filesystem::remove(link);
      ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
      AtomicFile file;
      ASSERT_TRUE(file.Open(link.c_str(), naming));
      EXPECT_FALSE(file.WritesInPlace());
      std::fputs("new", file.Stream());
      ASSERT_TRUE(file.Commit());
      EXPECT_EQ(ReadFile(victim), "the user's own file");
      EXPECT_FALSE(std::filesystem::is_symlink(link));
      EXPECT_EQ(ReadFile(link), "new");
    }
  }
}

// A file without any write permission is refused, for the superuser too,
// and left as it was; so is a link the user typed to such a file that the
// process has open.
TEST_F(AtomicFileRulesTest, AFileThatMayNotBeWrittenIsRefused) {
  for (AtomicNaming naming : {AtomicNaming::User, AtomicNaming::Program}) {
    for (mode_t mode : {0444, 0400, 0555}) {
      SCOPED_TRACE(mode);
      const std::string target = PathOf("KORVELT.SET");
      WriteFile(target, "the old settings");
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      AtomicFile file;
      EXPECT_FALSE(file.Open(target.c_str(), naming));
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(file.Error(), EACCES);
      EXPECT_EQ(file.FailedStep(), AtomicStep::Create);
      EXPECT_EQ(ReadFile(target), "the old settings");
      EXPECT_EQ(Names(), std::vector<std::string>{"KORVELT.SET"});
      struct stat info {};
      ASSERT_EQ(stat(target.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, mode);
      chmod(target.c_str(), 0644);
    }
  }
}

// Ends the child by signal number while a new file is being written (and
// after another was finished); what the parent sees of it.
struct Ended {
  bool bySignal;
  int signal;
  int exitCode;
};

Ended WriteAndSignal(const std::string& folder, int number, bool ignored) {
  pid_t pid = fork();
  if (pid == 0) {
    if (ignored) std::signal(number, SIG_IGN);
    RemoveTemporariesOnSignals();
    AtomicFile done;
    if (!done.Open((folder + "/DONE.PIC").c_str())) _exit(10);
    std::fputs("finished", done.Stream());
    if (!done.Commit()) _exit(11);
    AtomicFile busy;
    if (!busy.Open((folder + "/BUSY.PIC").c_str())) _exit(12);
    std::fputs("half", busy.Stream());
    std::fflush(busy.Stream());
    raise(number);
    // Only an ignored signal comes back here: the file is finished then.
    if (!busy.Commit()) _exit(13);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(AtomicFileRulesTest, ASignalTakesTheNewFileAwayAndEndsTheProcessByIt) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directory(directory_);
    Ended ended = WriteAndSignal(directory_.string(), number, false);
    EXPECT_TRUE(ended.bySignal) << "exit code " << ended.exitCode;
    EXPECT_EQ(ended.signal, number);
    EXPECT_EQ(Names(), std::vector<std::string>{"DONE.PIC"});
    EXPECT_EQ(ReadFile(PathOf("DONE.PIC")), "finished");
  }
}

// A signal that the process was started to ignore (nohup) stays ignored.
TEST_F(AtomicFileRulesTest, AnIgnoredSignalStaysIgnored) {
  Ended ended = WriteAndSignal(directory_.string(), SIGHUP, true);
  EXPECT_FALSE(ended.bySignal);
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"BUSY.PIC", "DONE.PIC"}));
  EXPECT_EQ(ReadFile(PathOf("BUSY.PIC")), "half");
}

}  // namespace
