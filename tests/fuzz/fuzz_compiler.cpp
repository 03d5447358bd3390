// The compiler: any listing ends in a PIC file or a message.
#include "pic/compiler.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FuzzFile("PIC.PRN", data, size)) CompileTextToPic(nullptr, "PIC.PRN", "PIC.PIC");
  return 0;
}
