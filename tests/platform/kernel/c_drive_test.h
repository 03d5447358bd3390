// A test whose drive C: is a temporary folder of its own, current while the
// test runs; the machine's drives come back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/dos.h"

class CDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-drive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = std::filesystem::canonical(pattern);
    previous_ = std::filesystem::current_path();
    DosResetDrives();
    DosMapDrive(3, root_.c_str());
    std::filesystem::current_path(root_);
    // Qt's file dialog keeps its state in the folder that XDG_CONFIG_HOME
    // named when Qt first asked, for the rest of the process: asked here
    // before the first test names a folder of its own, so that a dialog let
    // go after its test never makes that removed folder again.
    static const bool qtAsked = [] {
      QSettings(QSettings::UserScope, "QtProject").contains("FileDialog/viewMode");
      return true;
    }();
    (void)qtAsked;
    // The user's labels are kept in a configuration folder of the test's own.
    config_ = root_.string() + "-config";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    DosResetDrives();
    std::filesystem::remove_all(root_);
    std::filesystem::remove_all(config_);
  }

  void Touch(const std::filesystem::path& path, const std::string& bytes = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
  std::filesystem::path previous_;
  std::filesystem::path config_;
};
