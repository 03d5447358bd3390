// The program, started with an image that holds more files than a diskette
// does and ended by SIGTERM while it copies them for drive A:, leaves none
// of the copies behind, however many there were.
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

TEST(ImageDriveSignalTest, ASignalWhileAnImageOfManyFilesIsCopiedLeavesNoCopyBehind) {
  if (!fixtures::HaveTools({"mkfs.fat", "mcopy"})) GTEST_SKIP() << "no mtools or dosfstools";
  char pattern[] = "/tmp/korvelt-drive-signals-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path directory = pattern;
  const fs::path temporary = directory / "tmp", logs = directory / "logs", home = directory / "home";
  for (const fs::path& folder : {temporary, logs, home}) fs::create_directory(folder);
  const std::string image = (directory / "many.img").string();
  ASSERT_TRUE(fixtures::MakeManyGraphsImage(image, 6, 250, (directory / "work").string()));
  // The program as a user starts it, on a screen of its own, with settings
  // of the test's own.
  const std::string tmpdir = temporary.string(), homedir = home.string();
  const pid_t pid = pictoolchild::StartProgram(KORVELT_BIN_DIR "/korvelt", directory, logs, {image}, [=] {
    return setenv("TMPDIR", tmpdir.c_str(), 1) == 0 && setenv("HOME", homedir.c_str(), 1) == 0 &&
           setenv("XDG_CONFIG_HOME", (homedir + "/.config").c_str(), 1) == 0 &&
           setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
  });
  ASSERT_TRUE(pictoolchild::WaitForFilesBelow(pid, temporary, 1024))
      << "the program ended before it had copied the image's files: "
      << pictoolchild::Slurp(logs / "stderr.txt");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const pictoolchild::Outcome run = pictoolchild::Wait(pid, logs);
  EXPECT_EQ(run.signal, SIGTERM) << "exit code " << run.exitCode << ": " << run.err;
  EXPECT_EQ(pictoolchild::LeftIn(temporary), std::vector<std::string>{});
  fs::remove_all(directory);
}

}  // namespace
