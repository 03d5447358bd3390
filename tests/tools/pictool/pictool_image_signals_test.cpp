// pictool ended by SIGTERM while it reads the files of an image that holds
// more of them than a diskette does: none of the copies it made is left
// behind, however many there were.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/base/disk_fixtures.h"
#include "tests/tools/pictool/pictool_process.h"

namespace {

namespace fs = std::filesystem;

TEST(PictoolImageSignalsTest, ASignalWhileAnImageOfManyFilesIsReadLeavesNoCopyBehind) {
  if (!fixtures::HaveTools({"mkfs.fat", "mcopy"})) GTEST_SKIP() << "no mtools or dosfstools";
  char pattern[] = "/tmp/korvelt-image-signals-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path directory = pattern;
  const fs::path temporary = directory / "tmp", logs = directory / "logs", out = directory / "out";
  for (const fs::path& folder : {temporary, logs, out}) fs::create_directory(folder);
  // 1 500 graphs in six folders; the graphs are drawn one at a time after
  // they are all read, so pictool is still at work when the signal comes.
  const std::string image = (directory / "many.img").string();
  ASSERT_TRUE(fixtures::MakeManyGraphsImage(image, 6, 250, (directory / "work").string()));
  const std::string tmpdir = temporary.string();
  const pid_t pid =
      pictoolchild::Start(directory, logs, {"render", "--out-dir", out.string(), "-j", "1", image},
                          [tmpdir] { return setenv("TMPDIR", tmpdir.c_str(), 1) == 0; });
  ASSERT_TRUE(pictoolchild::WaitForFilesBelow(pid, temporary, 1024))
      << "pictool ended before it had read the image";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const pictoolchild::Outcome run = pictoolchild::Wait(pid, logs);
  EXPECT_EQ(run.signal, SIGTERM) << "exit code " << run.exitCode << ": " << run.err;
  EXPECT_EQ(pictoolchild::LeftIn(temporary), std::vector<std::string>{});
  fs::remove_all(directory);
}

}  // namespace
