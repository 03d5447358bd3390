// The bitmap reader with its checks and the RLE decoders: any bytes end in
// a tile or a message.
#include <QGuiApplication>

#include <cstring>

#include "bitmap/bitmap.h"
#include "shell/app_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!FuzzFile("IN.BMP", data, size)) return 0;
  ResetAppState();
  std::strcpy(App.FileTable[0], "IN.BMP");
  App.SelectedCount = 1;
  App.PanelChoice = 601;
  App.GraphsPerPage = 1;
  App.TargetWidth = 64;
  App.TargetHeight = 48;
  HDC hdc = CreateImageDC(64, 48);
  App.PaintRecord.hdc = hdc;
  DrawBitmapTiles(nullptr);
  DeleteDC(hdc);
  return 0;
}
