// The compiler: any listing ends in a PIC file or a message.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/pic_messages.h"
#include "pic/compiler.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The messages are the program's message boxes, as in a run.
  PicMessageBox = ShowPicMessage;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOutcome() = "no input";
  if (!FuzzFile("PIC.PRN", data, size)) return 0;
  std::remove("PIC.PIC");
  if (CompileTextToPic(nullptr, "PIC.PRN", "PIC.PIC") != 1) {
    FuzzOutcome() = "no graph";
    return 0;
  }
  std::error_code error;
  const auto bytes = std::filesystem::file_size("PIC.PIC", error);
  FuzzOutcome() = "graph of " + std::to_string(error ? 0 : bytes) + " bytes";
  return 0;
}
