// A test whose drive C: is a temporary folder of its own, current while the
// test runs; the machine's drives come back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    DosResetDrives();
    std::filesystem::remove_all(root_);
  }

  void Touch(const std::filesystem::path& path, const std::string& bytes = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
  std::filesystem::path previous_;
};
