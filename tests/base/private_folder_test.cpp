// Private folders removed whole: the removal stays inside the folder it was
// given whatever links stand in it, takes a deep tree, and a signal takes
// away a folder of more files than the handler has names for.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/private_folder.h"
#include "base/temporary_files.h"
#include "tests/base/base_test_util.h"

namespace {

namespace fs = std::filesystem;
using basetest::ReadFile;
using basetest::WriteFile;

using PrivateFolderTest = basetest::FolderTest;

// A link planted inside, to a folder or a file outside, goes as a link;
// what it leads to stays, and so does the folder beside the one removed.
TEST_F(PrivateFolderTest, ALinkInsideIsRemovedAndNeverFollowed) {
  const fs::path outside = directory_ / "outside";
  fs::create_directories(outside / "deeper");
  WriteFile(outside / "KEEP.PIC", "the user's graph");
  WriteFile(outside / "deeper" / "KEEP.BMP", "the user's bitmap");
  const struct {
    const char* link;  // inside the tree
    fs::path target;
  } links[] = {
      {"TO_FOLDER", outside},
      {"SUB/TO_FOLDER", outside},
      {"SUB/TO_DEEPER", outside / "deeper"},
      {"TO_FILE", outside / "KEEP.PIC"},
      {"SUB/SUB2/TO_PARENT", ".."},
  };
  const fs::path tree = directory_ / "tree";
  fs::create_directories(tree / "SUB" / "SUB2");
  WriteFile(tree / "SUB" / "COPY.PIC", "a copy");
  for (const auto& planted : links) {
    SCOPED_TRACE(planted.link);
    fs::create_symlink(planted.target, tree / planted.link);
  }
  EXPECT_EQ(RemoveFolderTree(tree.c_str()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(ReadFile(outside / "KEEP.PIC"), "the user's graph");
  EXPECT_EQ(ReadFile(outside / "deeper" / "KEEP.BMP"), "the user's bitmap");

  // Nor is the folder given followed when it is itself a link.
  const fs::path link = directory_ / "link";
  fs::create_directory_symlink(outside, link);
  EXPECT_EQ(RemoveFolderTree(link.c_str()), -1);
  EXPECT_EQ(ReadFile(outside / "KEEP.PIC"), "the user's graph");
  EXPECT_TRUE(fs::is_symlink(link));
}

// A tree as deep as the removal goes is removed whole, with a file and a
// read-only copy at each level; a deeper one ends the removal, in bounded
// time, without taking anything outside.
TEST_F(PrivateFolderTest, ADeepTreeIsRemoved) {
  const struct {
    int depth;
    bool removed;
  } cases[] = {{kFolderTreeDepthLimit, true}, {kFolderTreeDepthLimit + 1, false}, {300, false}};
  WriteFile(directory_ / "BESIDE.PIC", "beside the tree");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const fs::path tree = directory_ / "tree";
    fs::path folder = tree;
    for (int level = 0; level <= c.depth; ++level) {
      if (level > 0) folder /= "D";
      fs::create_directory(folder);
      WriteFile(folder / "G.PIC", "graph");
      WriteFile(folder / "COPY.PIC", "copy");
      ASSERT_EQ(chmod((folder / "COPY.PIC").c_str(), 0400), 0);
    }
    EXPECT_EQ(RemoveFolderTree(tree.c_str()), c.removed ? 0 : -1);
    EXPECT_EQ(fs::exists(tree), !c.removed);
    EXPECT_EQ(ReadFile(directory_ / "BESIDE.PIC"), "beside the tree");
    std::error_code ignored;
    fs::remove_all(tree, ignored);
  }
}

// In a child: a private folder of more files, in more folders, than the
// handler has slots for names, a new file being written beside it and a
// link inside to a folder outside; then the signal.
TEST_F(PrivateFolderTest, ASignalTakesAFolderOfManyFilesAwayWhole) {
  const fs::path outside = directory_ / "outside";
  fs::create_directory(outside);
  WriteFile(outside / "KEEP.PIC", "the user's graph");
  const fs::path temporary = directory_ / "tmp";
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    fs::create_directory(temporary);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TMPDIR", temporary.c_str(), 1);
      RemoveTemporariesOnSignals();
      PrivateFolder folder;
      if (!folder.Make("korvelt-test")) _exit(10);
      for (int sub = 0; sub < 1100; ++sub) {
        const fs::path place = fs::path(folder.Path()) / ("D" + std::to_string(sub));
        if (mkdir(place.c_str(), 0700) != 0) _exit(11);
        WriteFile(place / "G.PIC", "graph");
      }
      if (symlink(outside.c_str(), (folder.Path() + "/OUTSIDE").c_str()) != 0) _exit(12);
      const std::string busy = (temporary / ".BUSY.PIC.tmp").string();
      WriteFile(busy, "half");
      RegisterTemporary(busy.c_str(), TemporaryKind::File);
      raise(number);
      _exit(13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(ReadFile(outside / "KEEP.PIC"), "the user's graph");
    fs::remove_all(temporary);
  }
}

}  // namespace
