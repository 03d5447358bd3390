// pictool interrupted by SIGINT, SIGTERM or SIGHUP while it writes: it
// ends by that signal (a shell sees 128 + N), leaves no half-written file
// and no folder of its own behind, and every picture it finished is whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/tools/pictool/pictool_process.h"

namespace {

using pictoolchild::Slurp;

class PictoolSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-signals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    inputs_ = directory_ / "inputs";
    logs_ = directory_ / "logs";
    std::filesystem::create_directory(inputs_);
    std::filesystem::create_directory(logs_);
    const std::string graph = Slurp(std::string(KORVELT_TEST_DATA) + "/realpic/DISK1988_DIFFAFT.PIC");
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "G" + std::to_string(i) + ".PIC";
      std::ofstream(inputs_ / name, std::ios::binary) << graph;
      files_.push_back((inputs_ / name).string());
    }
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Waits until folder holds an entry for which found says yes; false
  // when pid ended first or a minute has gone by.
  static bool WaitFor(pid_t pid, const std::filesystem::path& folder,
                      const std::function<bool(const std::string&)>& found) {
    for (int i = 0; i < 6000; ++i) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (found(entry.path().filename().string())) return true;
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static constexpr int kFiles = 60;
  std::filesystem::path directory_, inputs_, logs_;
  std::vector<std::string> files_;
};

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool IsTemporary(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Any entry: a picture being written under a hidden name, or one finished
// (a new picture has no name at all while it is written, where the file
// system makes such files).
bool IsAnyFile(const std::string&) { return true; }

// A batch on several threads, each busy with a large picture: the signal
// comes while new files are being written.
TEST_F(PictoolSignalsTest, AnInterruptedBatchLeavesOnlyWholePictures) {
  for (int number : kSignals) {
    SCOPED_TRACE(strsignal(number));
    const std::filesystem::path pictures = directory_ / ("pictures" + std::to_string(number));
    std::filesystem::create_directory(pictures);
    std::vector<std::string> arguments{"render", "--out-dir", pictures.string(), "--size", "6000x4000",
                                       "-j",     "4"};
    arguments.insert(arguments.end(), files_.begin(), files_.end());
    pid_t pid = pictoolchild::Start(directory_, logs_, arguments);
    ASSERT_TRUE(WaitFor(pid, pictures, IsAnyFile)) << "the batch ended before it wrote anything";
    ASSERT_EQ(kill(pid, number), 0);
    pictoolchild::Outcome run = pictoolchild::Wait(pid, logs_);
    EXPECT_EQ(run.signal, number) << "exit code " << run.exitCode << ": " << run.err;
    std::size_t pictureCount = 0;
    for (const std::string& name : Names(pictures)) {
      EXPECT_FALSE(IsTemporary(name)) << name << " was left behind";
      const std::string bytes = Slurp(pictures / name);
      ASSERT_GE(bytes.size(), 12u) << name;
      EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12)) << name;
      ++pictureCount;
    }
    EXPECT_LT(pictureCount, static_cast<std::size_t>(kFiles)) << "the signal came after the batch";
  }
}

// The print job runs in a folder of its own under TMPDIR: interrupted, it
// takes that folder away too, and the sheet being written.
TEST_F(PictoolSignalsTest, AnInterruptedSheetLeavesNoFolderAndNoFile) {
  for (int number : kSignals) {
    SCOPED_TRACE(strsignal(number));
    const std::filesystem::path temporary = directory_ / ("tmp" + std::to_string(number));
    const std::filesystem::path out = directory_ / ("out" + std::to_string(number));
    std::filesystem::create_directory(temporary);
    std::filesystem::create_directory(out);
    std::vector<std::string> arguments{"sheet", (out / "SHEET.pdf").string(), "--per-page", "1", "--label",
                                       "DISK"};
    for (int copy = 0; copy < 4; ++copy) arguments.insert(arguments.end(), files_.begin(), files_.end());
    const std::string folder = temporary.string();
    pid_t pid = pictoolchild::Start(directory_, logs_, arguments,
                                    [folder] { return setenv("TMPDIR", folder.c_str(), 1) == 0; });
    ASSERT_TRUE(WaitFor(pid, temporary, [](const std::string& name) {
      return name.rfind("pictool-", 0) == 0;
    })) << "the job ended before it made its folder";
    ASSERT_EQ(kill(pid, number), 0);
    pictoolchild::Outcome run = pictoolchild::Wait(pid, logs_);
    EXPECT_EQ(run.signal, number) << "exit code " << run.exitCode << ": " << run.err;
    // Qt makes a runtime folder of its own under TMPDIR where the session
    // has none (runtime-USER), meant to last; that one is not pictool's.
    std::vector<std::string> left = Names(temporary);
    left.erase(std::remove_if(left.begin(), left.end(),
                              [](const std::string& name) { return name.rfind("runtime-", 0) == 0; }),
               left.end());
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_EQ(Names(out), std::vector<std::string>{});
  }
}

}  // namespace
