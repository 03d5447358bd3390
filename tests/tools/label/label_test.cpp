// LABEL, the program that DiskName starts for a disk without a label: its
// command line, its messages and the label file it writes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/dos.h"
#include "tools/label/label_program.h"

// Runs LABEL inside the test process, collects its messages from a temporary stream and compares
// the label file with what the words asked for. A fresh folder stands for drive D: and a second
// one beside it holds the configuration, so a test can see whether the disk itself was touched. A
// last test starts the built program instead, since only a real process shows an exit status; it
// gets this process's environment through environ.
extern char** environ;

namespace fs = std::filesystem;

namespace {

class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-label-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The working directory is reported with links resolved, so the mapped path must be resolved
    // too for the current drive to be found.
    disk_ = fs::canonical(pattern);
    config_ = disk_.string() + "-config";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    DosResetDrives();
    // Drives count from A: as 1, so 4 is the D: of the command lines below.
    DosMapDrive(4, disk_.c_str());
  }
  void TearDown() override {
    DosResetDrives();
    fs::remove_all(disk_);
    fs::remove_all(config_);
  }

  // Runs LABEL with the words, returns its exit code; messages land in said_.
  int Label(std::vector<const char*> words) {
    // The program's name takes the place of argv[0], so an empty list still gives a count of 1.
    words.insert(words.begin(), "label");
    std::FILE* err = std::tmpfile();
    int code = LabelProgram(static_cast<int>(words.size()), words.data(), err);
    std::rewind(err);
    said_.clear();
    for (int c; (c = std::fgetc(err)) != EOF;) said_ += static_cast<char>(c);
    std::fclose(err);
    return code;
  }
  std::string LabelFile() {
    // A label file that does not exist reads as an empty string.
    std::ifstream in(DosUserLabelFile(4), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path disk_;
  fs::path config_;
  std::string said_;
};

TEST_F(LabelTest, SetsTheLabelOfTheNamedDrive) {
  struct Case {
    std::vector<const char*> words;
    const char* file;
  } cases[] = {
      {{"D:", "NEW"}, "NEW\n"},
      {{"d:", "MY", "DISK"}, "MY DISK\n"},
      {{"D:DATA"}, "DATA\n"},
      {{"D:", "ABCDEFGHIJK"}, "ABCDEFGHIJK\n"},
  };
  // The cases share one disk, so each label must replace the one before: DATA after MY DISK leaves
  // no rest of the longer name.
  for (const Case& c : cases) {
    EXPECT_EQ(Label(c.words), 0) << c.file << said_;
    EXPECT_EQ(LabelFile(), c.file);
    EXPECT_EQ(said_, "");
  }
  EXPECT_EQ(DosGetVolumeLabel(4), "ABCDEFGHIJK");
}

TEST_F(LabelTest, WithoutADriveTheCurrentDriveIsLabelled) {
  fs::path previous = fs::current_path();
  fs::current_path(disk_);
  EXPECT_EQ(Label({"HERE"}), 0);
  // The working directory belongs to the whole process and TearDown removes disk_, so it is put
  // back before the file is checked.
  fs::current_path(previous);
  EXPECT_EQ(LabelFile(), "HERE\n");
}

TEST_F(LabelTest, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<const char*> words;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "Usage: label [D:] NEWNAME\n"},
      {{"D:"}, 2, "Usage: label [D:] NEWNAME\n"},
      {{"Q:", "X"}, 1, "Invalid drive\n"},
      {{"D:", "ABCDEFGHIJKL"}, 1, "Too many characters in volume label\n"},
      {{"D:", "A.B"}, 1, "Invalid characters in volume label\n"},
      {{"D:", "..\\..\\X"}, 1, "Invalid characters in volume label\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Label(c.words), c.code) << c.message;
    // Only the start is compared; more text may follow the message.
    EXPECT_EQ(said_.substr(0, std::string(c.message).size()), c.message);
  }
  EXPECT_FALSE(fs::exists(DosUserLabelFile(4)));
  EXPECT_TRUE(fs::is_empty(disk_));
}

// Returns the exit code, or -1 when the program could not be started or was ended by a signal.
int RunBinary(const std::vector<const char*>& words) {
  std::string program = std::string(KORVELT_BIN_DIR) + "/label";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const char* word : words) argv.push_back(const_cast<char*>(word));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LabelBinaryTest, ExitCodesOfTheProgram) {
  // Only refusals here: the program's own C: is the machine's root.
  EXPECT_EQ(RunBinary({}), 2);
  EXPECT_EQ(RunBinary({"Q:", "X"}), 1);
  EXPECT_EQ(RunBinary({"C:", "A*B"}), 1);
}

}  // namespace
