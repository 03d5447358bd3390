// The PIC reader with the dump: any bytes end in a listing or a message.
#include "app/pic_messages.h"
#include "pic/dump.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The messages are the program's message boxes, as in a run.
  PicMessageBox = ShowPicMessage;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FuzzFile("IN.PIC", data, size)) DumpPicToText(nullptr, "IN.PIC", "PIC.PRN");
  return 0;
}
