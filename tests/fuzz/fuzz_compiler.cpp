// The compiler: any listing ends in a PIC file or a message.
#include "app/pic_messages.h"
#include "pic/compiler.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The messages are the program's message boxes, as in a run.
  PicMessageBox = ShowPicMessage;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FuzzFile("PIC.PRN", data, size)) CompileTextToPic(nullptr, "PIC.PRN", "PIC.PIC");
  return 0;
}
