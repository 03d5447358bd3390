// What every fuzz target shares: the program reads its graphs, listings,
// bitmaps and settings from bare names in the current directory, so each
// input is written to a short-named file in a directory of the process's own,
// which goes when the process ends normally (after a crash it stays, with
// the files of the input that crashed).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// What the last input came to, as the target puts it ("drew 57 calls",
// "listing of 120 lines"...). The program's messages come beside it: on
// standard error, where the platform writes a message box when there is no
// window system to show it. The replay test compares both with its table
// for each seed; the fuzzer itself never looks.
inline std::string& FuzzOutcome() {
  static std::string outcome;
  return outcome;
}

inline const std::string& FuzzDirectory() {
  static const std::string directory = "/dev/shm/korvelt-fuzz-" + std::to_string(getpid());
  return directory;
}

inline bool EnterFuzzDirectory() {
  static const bool entered = [] {
    mkdir(FuzzDirectory().c_str(), 0700);
    if (chdir(FuzzDirectory().c_str()) != 0) return false;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzDirectory(), ignored);
    });
    return true;
  }();
  return entered;
}

inline bool FuzzFile(const char* name, const std::uint8_t* data, std::size_t size) {
  if (!EnterFuzzDirectory()) return false;
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}
