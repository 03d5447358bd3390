// A temporary working directory for one run of the desktop program, and
// small helpers shared by the tests that drive it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/automation/automation.h"
#include "resources/resources.h"

class ProgramTest : public ::testing::Test {
 protected:
  static constexpr char kMainClass[] = "Korvelt ZQH 09/94";  // the main window's class

  void SetUp() override {
    char pattern[] = "/tmp/korvelt-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = std::filesystem::canonical(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    // The user's labels of disks are kept in a configuration folder of the
    // run's own, never the machine user's.
    config_ = directory_.string() + "-config";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    ResetAppState();
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
    std::filesystem::remove_all(config_);
  }

  int Run(const automation::Script& script) { return automation::RunProgram(ProgramResources(), script); }
  const automation::Record& Shown() { return automation::LastRecord(); }

  std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  // Every failure that the run's script met, as a failure of the test.
  void ExpectNoFailures() {
    for (const std::string& failure : Shown().failures) ADD_FAILURE() << failure;
  }
  // The captions that the main window showed, in order.
  std::vector<std::string> MainCaptions() {
    std::vector<std::string> texts;
    for (const automation::CaptionShown& caption : Shown().captions) {
      if (caption.className == kMainClass) texts.push_back(caption.text);
    }
    return texts;
  }

  // The steps that end a run from the panel: Quit, then Yes.
  static void QuitWithYes(automation::Script& script) {
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 114); });
    script.MessageBox("Quit Korvelt ?", IDYES);
  }

  std::filesystem::path directory_;
  std::filesystem::path previous_;
  std::filesystem::path config_;
};
