// The PIC reader with the dump: any bytes end in a listing or a message.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/pic_messages.h"
#include "pic/dump.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The messages are the program's message boxes, as in a run.
  PicMessageBox = ShowPicMessage;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOutcome() = "no input";
  if (!FuzzFile("IN.PIC", data, size)) return 0;
  std::remove("PIC.PRN");
  if (DumpPicToText(nullptr, "IN.PIC", "PIC.PRN") != 1) {
    FuzzOutcome() = "no listing";
    return 0;
  }
  std::ifstream listing("PIC.PRN", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
  FuzzOutcome() = "listing of " + std::to_string(std::count(text.begin(), text.end(), '\n')) + " lines";
  return 0;
}
