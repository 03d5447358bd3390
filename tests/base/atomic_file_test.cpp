// The writer of whole files: a new file appears only complete, an old one is
// never cut, a link under the name is replaced and its target never touched,
// and whatever fails leaves no new file behind.
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "tests/base/base_test_util.h"

namespace {

using basetest::ReadFile;
using basetest::WriteFile;

// Fixture for tests that may set AtomicFileFault. That hook is global, so one left set would make
// steps fail in the tests that run after it.
class AtomicFileTest : public basetest::FolderTest {
 protected:
  // Runs even after a failed ASSERT, so the hook is cleared however a test ends. The base version
  // must still be called, since it removes the test's folder.
  void TearDown() override {
    AtomicFileFault = nullptr;
    basetest::FolderTest::TearDown();
  }

  // True means only that the stream took all the bytes. They may still sit in its buffer, so a
  // refused write can show first in Commit, and tests of failing writes leave this result
  // unchecked.
  static bool Write(AtomicFile& file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
  }
};

TEST_F(AtomicFileTest, TheTargetAppearsOnlyWhenCommitted) {
  const std::string target = PathOf("PIC.PRN");
  AtomicFile file;
  ASSERT_TRUE(file.Open(target.c_str()));
  ASSERT_TRUE(Write(file, "MOVE 1 2;\r\n"));
  EXPECT_FALSE(std::filesystem::exists(target));
  // The single entry is the unfinished file, which lies in the target's own folder. After Commit
  // the only name left is PIC.PRN, so it was renamed and not copied.
  ASSERT_EQ(Names().size(), 1u);
  EXPECT_EQ(Names()[0].front(), '.') << "the file being written is hidden";
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(target), "MOVE 1 2;\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"PIC.PRN"});
}

// Every step that can fail: the old file stays whole, no new file is left,
// and the file tells which step failed and why.
TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheOldFileWhole) {
  const AtomicStep steps[] = {AtomicStep::Create, AtomicStep::Write, AtomicStep::Sync, AtomicStep::Close,
                              AtomicStep::Rename};
  // Static, so that the lambda below can read it without a capture and each pass of the loop can
  // change which step fails.
  static AtomicStep failing;
  // The hook returns the errno value a step is to fail with, or 0 to let it go ahead.
  AtomicFileFault = [](AtomicStep step) { return step == failing ? ENOSPC : 0; };
  const std::string target = PathOf("PIC.PIC");
  for (AtomicStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    WriteFile(target, "the old graph");
    failing = step;
    AtomicFile file;
    // Create is the only step that fails inside Open; the other four let Open succeed and must
    // surface by the time Commit returns. Both ways have to leave the same error, step and folder
    // contents.
    if (!file.Open(target.c_str())) {
      EXPECT_EQ(step, AtomicStep::Create);
      EXPECT_EQ(errno, ENOSPC);
    } else {
      Write(file, std::string(100000, 'x'));
      EXPECT_FALSE(file.Commit());
      EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_EQ(file.FailedStep(), step);
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_EQ(ReadFile(target), "the old graph");
    EXPECT_EQ(Names(), std::vector<std::string>{"PIC.PIC"});
  }
}

TEST_F(AtomicFileTest, AnAbandonedFileLeavesNothing) {
  const std::string target = PathOf("OUT.PNG");
  {
    // This file goes out of scope with neither Commit nor Abort, so its destructor has to remove
    // what was written.
    AtomicFile file;
    ASSERT_TRUE(file.Open(target.c_str()));
    Write(file, "half a picture");
  }
  AtomicFile aborted;
  ASSERT_TRUE(aborted.Open(target.c_str()));
  aborted.Abort();
  // The aborted object is still alive here, so Abort itself must have removed its file, without
  // waiting for the destructor.
  EXPECT_TRUE(Names().empty());
}

// A real write failure of the system, the file size limit standing in for a
// full disk: the write is refused by the kernel, not by the test's hook.
TEST_F(AtomicFileTest, ARefusedWriteFailsTheCommit) {
  const std::string target = PathOf("PIC.PRN");
  WriteFile(target, "the old listing");
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, which the test expects below.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // Only the soft limit is lowered, so the process may raise it again. The 10000 bytes written
  // below cannot fit in 4096.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  AtomicFile file;
  bool opened = file.Open(target.c_str());
  if (opened) Write(file, std::string(10000, 'L'));
  // The outcome is kept in variables and asserted only after the limit and the handler are
  // restored. A failed ASSERT returns from the test at once and would leave both changed for the
  // rest of the process.
  bool committed = opened && file.Commit();
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(committed);
  EXPECT_EQ(file.FailedStep(), AtomicStep::Write);
  EXPECT_EQ(file.Error(), EFBIG);
  EXPECT_EQ(ReadFile(target), "the old listing");
  EXPECT_EQ(Names(), std::vector<std::string>{"PIC.PRN"});
}

TEST_F(AtomicFileTest, ALinkUnderTheNameIsReplacedAndItsTargetNeverOpened) {
  const std::string elsewhere = PathOf("profile");
  WriteFile(elsewhere, "the user's own file\n");
  const std::string link = PathOf("PIC.PRN");
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  AtomicFile file;
  ASSERT_TRUE(file.Open(link.c_str()));
  Write(file, "TEXT   0 CENTER \"\nplanted line\n\";\r\n");
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(elsewhere), "the user's own file\n");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(link), "TEXT   0 CENTER \"\nplanted line\n\";\r\n");
}

TEST_F(AtomicFileTest, ALinkToNowhereUnderTheNameIsReplacedToo) {
  const std::string link = PathOf("PIC.PIC");
  // The folder "missing" does not exist either, so creating a file through the link would fail.
  // Open can succeed only by working on the link's own name.
  const std::string nowhere = PathOf("missing/new-file");
  ASSERT_EQ(symlink(nowhere.c_str(), link.c_str()), 0);
  AtomicFile file;
  ASSERT_TRUE(file.Open(link.c_str()));
  Write(file, "graph");
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(link), "graph");
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(AtomicFileTest, TheReplacedFilesPermissionsAreKept) {
  const std::string target = PathOf("KORVELT.SET");
  WriteFile(target, "old");
  // 0604 is a mode that the common umasks do not give a new file, so finding it after Commit shows
  // that it was taken over from the old one.
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  AtomicFile file;
  ASSERT_TRUE(file.Open(target.c_str()));
  Write(file, "new");
  ASSERT_TRUE(file.Commit());
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(AtomicFileTest, ANewFileHasTheUsualPermissions) {
  const std::string target = PathOf("NEW.PIC");
  // With the mask fixed at 022, a file asked for with 0666 gets 0644, whatever mask the tests were
  // started with. The old mask is put back before the first ASSERT can leave the test.
  mode_t mask = umask(022);
  AtomicFile file;
  bool opened = file.Open(target.c_str());
  umask(mask);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(file.Commit());
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // Nothing was written, yet Commit still creates the target, as an empty file.
  EXPECT_EQ(ReadFile(target), "");
}

TEST_F(AtomicFileTest, AFolderCannotBeReplaced) {
  std::filesystem::create_directory(directory_ / "PIC.PRN");
  AtomicFile file;
  EXPECT_FALSE(file.Open(PathOf("PIC.PRN").c_str()));
  EXPECT_EQ(errno, EISDIR);
  // Commit after a failed Open must report failure and leave the folder under the name alone.
  EXPECT_FALSE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_directory(directory_ / "PIC.PRN"));
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenLeavesTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const std::string target = PathOf("PIC.PIC");
  WriteFile(target, "old");
  // Without write permission on the folder no new file can be created in it, although the old file
  // itself is writable.
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  AtomicFile file;
  EXPECT_FALSE(file.Open(target.c_str()));
  EXPECT_EQ(errno, EACCES);
  // Restored so that the file can be read and TearDown can delete the folder's contents. It comes
  // after the errno check because chmod may change errno.
  chmod(directory_.c_str(), 0755);
  EXPECT_EQ(ReadFile(target), "old");
}

// The input of a conversion, under its own name, a hard link or a symbolic
// link, is recognised as the file the output would replace.
TEST_F(AtomicFileTest, KnowsTheFileItWouldReplace) {
  const std::string input = PathOf("A.PIC");
  WriteFile(input, "graph");
  ASSERT_EQ(link(input.c_str(), PathOf("HARD.PIC").c_str()), 0);
  ASSERT_EQ(symlink(input.c_str(), PathOf("SOFT.PIC").c_str()), 0);
  // Same bytes as the input but a separate file, so comparing contents would wrongly call them the
  // same.
  WriteFile(PathOf("OTHER.PIC"), "graph");
  int descriptor = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const struct {
    const char* name;
    bool same;
  } cases[] = {
      {"A.PIC", true}, {"HARD.PIC", true}, {"SOFT.PIC", true}, {"OTHER.PIC", false}, {"NEW.PIC", false}};
  for (const auto& c : cases) {
    // No file in this loop is committed, so each is discarded at the end of its pass and the input
    // and its links stay for the next case.
    AtomicFile file;
    ASSERT_TRUE(file.Open(PathOf(c.name).c_str())) << c.name;
    // SOFT.PIC must count as the input here, although a Commit would replace just the link.
    // NEW.PIC does not exist yet and so can be no one's file.
    EXPECT_EQ(file.IsFileOf(descriptor), c.same) << c.name;
    EXPECT_EQ(IsSameFile(input.c_str(), PathOf(c.name).c_str()), c.same) << c.name;
  }
  close(descriptor);
  EXPECT_EQ(ReadFile(input), "graph");
}

// Devices and pipes are no files to replace: they take the writes directly
// and stay what they are.
TEST_F(AtomicFileTest, ADeviceUnderTheNameIsWrittenIntoAndStays) {
  struct stat before {};
  // /dev/full refuses every write with ENOSPC, which gives a real failure on a device without the
  // hook.
  ASSERT_EQ(stat("/dev/full", &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  for (AtomicNaming naming : {AtomicNaming::Program, AtomicNaming::User}) {
    AtomicFile full;
    ASSERT_TRUE(full.Open("/dev/full", naming));
    Write(full, "listing");
    EXPECT_FALSE(full.Commit());
    EXPECT_EQ(full.FailedStep(), AtomicStep::Write);
    EXPECT_EQ(full.Error(), ENOSPC);
    AtomicFile null;
    ASSERT_TRUE(null.Open("/dev/null", naming));
    Write(null, "listing");
    EXPECT_TRUE(null.Commit());
  }
  struct stat after {};
  ASSERT_EQ(stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // An equal device number shows that the name still stands for the same device and not for
  // another node put in its place.
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_F(AtomicFileTest, APipeThatNobodyReadsFailsAtOnce) {
  const std::string fifo = PathOf("PIC.PRN");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  AtomicFile file;
  EXPECT_FALSE(file.Open(fifo.c_str()));
  // ENXIO is what a non-blocking open for writing gives on a pipe without a reader. A blocking
  // open would wait here for one.
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(file.FailedStep(), AtomicStep::Create);
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A link that leads to a device, a pipe or a descriptor of the process is
// written through when the user named it, and replaced like any other link
// when the program chose the name.
TEST_F(AtomicFileTest, ALinkToNoFileIsWrittenThroughOnlyWhenTheUserNamedIt) {
  // The read end stays open in this process until the end, so the write into the pipe has a reader
  // and its bytes can be checked after the loop.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string logPath = PathOf("log");
  WriteFile(logPath, "earlier\n");
  // The log already holds a line and is open for appending. Writing through its descriptor must
  // neither cut the file nor start at its beginning, or "earlier" would be lost.
  int log = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  const struct {
    const char* what;
    std::string leadsTo;
    AtomicNaming naming;
    bool writtenThrough;
  } cases[] = {
      {"device, user", "/dev/null", AtomicNaming::User, true},
      {"device, program", "/dev/null", AtomicNaming::Program, false},
      {"pipe, user", "/proc/self/fd/" + std::to_string(pipeEnds[1]), AtomicNaming::User, true},
      {"descriptor of a file, user", "/proc/self/fd/" + std::to_string(log), AtomicNaming::User, true},
      {"descriptor of a file, program", "/proc/self/fd/" + std::to_string(log), AtomicNaming::Program, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = PathOf("OUT");
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(c.leadsTo.c_str(), link.c_str()), 0);
    AtomicFile file;
    ASSERT_TRUE(file.Open(link.c_str(), c.naming));
    Write(file, "out\n");
    ASSERT_TRUE(file.Commit());
    // A link that was written through is still a link afterwards; a replaced one has become a
    // regular file holding the output.
    EXPECT_EQ(std::filesystem::is_symlink(link), c.writtenThrough);
    if (!c.writtenThrough) {
      EXPECT_EQ(ReadFile(link), "out\n");
    }
  }
  char piped[16] = {};
  // Just one case leads to the pipe, so exactly the 4 bytes of "out\n" arrive. The zeroed array
  // ends them as a string for the next check.
  EXPECT_EQ(read(pipeEnds[0], piped, sizeof piped), 4);
  EXPECT_STREQ(piped, "out\n");
  // "out" appears once although two cases link to the log: the one named by the program replaced
  // its link and never reached the log.
  EXPECT_EQ(ReadFile(logPath), "earlier\nout\n");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(log);
}

// A writer that takes names as text is given a name without the folder's
// bytes, so a folder whose name is not UTF-8 is written all the same.
TEST_F(AtomicFileTest, AWriterByNameReachesAFolderWhoseNameIsNotText) {
  // The byte E9 opens a three-byte sequence in UTF-8, and nothing follows it here, so the name is
  // not valid text.
  const std::filesystem::path folder = directory_ / "caf\xE9";
  std::filesystem::create_directory(folder);
  const std::string target = (folder / "OUT.SVG").string();
  AtomicFile file;
  ASSERT_TRUE(file.Open(target.c_str()));
  const std::string writerPath = file.WriterPath();
  // Read as unsigned char because a signed char would make E9 negative, and it would pass as less
  // than 0x80.
  for (unsigned char c : writerPath) EXPECT_LT(c, 0x80) << writerPath;
  std::FILE* byName = std::fopen(file.WriterPath(), "wb");
  ASSERT_NE(byName, nullptr);
  std::fputs("<svg/>\n", byName);
  // Closing flushes this second stream, so its bytes are in the file before Commit puts it in
  // place. Nothing goes through file.Stream() in this test.
  ASSERT_EQ(std::fclose(byName), 0);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(target), "<svg/>\n");
}

}  // namespace
