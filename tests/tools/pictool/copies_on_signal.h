// A program (pictool, or the program itself) ended by SIGTERM while it
// copies the files of an image that holds more of them than the signal
// handler has names for: it must end by the signal and leave none of its
// copies in TMPDIR.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/base/disk_fixtures.h"
#include "tests/tools/pictool/pictool_process.h"

namespace pictoolchild {

// Makes an image of 1 500 graphs in six folders in a folder of the test's
// own, starts program there with arguments and the image's path last,
// TMPDIR a folder of its own and prepare (given the test's folder) done in
// the child too, and sends SIGTERM once more than 1 024 copies stand in
// TMPDIR.
inline void ExpectASignalLeavesNoCopy(const std::string& program, std::vector<std::string> arguments,
                                      const std::function<bool(const std::string& folder)>& prepare = {}) {
  if (!fixtures::HaveTools({"mkfs.fat", "mcopy"})) GTEST_SKIP() << "no mtools or dosfstools";
  char pattern[] = "/tmp/korvelt-copies-signal-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path directory = pattern;
  const std::filesystem::path temporary = directory / "tmp", logs = directory / "logs";
  std::filesystem::create_directory(temporary);
  std::filesystem::create_directory(logs);
  const std::string image = (directory / "many.img").string();
  ASSERT_TRUE(fixtures::MakeManyGraphsImage(image, 6, 250, (directory / "work").string()));
  arguments.push_back(image);
  const std::string folder = directory.string(), tmpdir = temporary.string();
  const pid_t pid = StartProgram(program, directory, logs, arguments, [=] {
    return setenv("TMPDIR", tmpdir.c_str(), 1) == 0 && (!prepare || prepare(folder));
  });
  if (!WaitForFilesBelow(pid, temporary, 1024)) {
    kill(pid, SIGKILL);
    const std::string err = Wait(pid, logs).err;
    std::filesystem::remove_all(directory);
    FAIL() << program << " ended before it had copied the image's files: " << err;
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const Outcome run = Wait(pid, logs);
  EXPECT_EQ(run.signal, SIGTERM) << "exit code " << run.exitCode << ": " << run.err;
  EXPECT_EQ(LeftIn(temporary), std::vector<std::string>{});
  std::filesystem::remove_all(directory);
}

}  // namespace pictoolchild
