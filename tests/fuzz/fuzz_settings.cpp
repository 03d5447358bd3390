// The settings reader: any file gives settings, never a crash.
#include "shell/app_state.h"
#include "shell/commands.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!FuzzFile("KORVELT.SET", data, size)) return 0;
  ResetAppState();
  LoadSettings(nullptr);
  return 0;
}
