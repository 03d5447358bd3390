// The renderer: any bytes end in a drawing. Each input is drawn as the
// viewer's paint draws it: on the recording device context, whose log is
// what the tests compare; on a small image, so that the rasterising path
// (the program's own ellipses, Qt's polygons and text) meets the same bytes;
// and in the client area of a minimised viewer, which has no size at all.
#include <QGuiApplication>

#include <cstring>

#include "app/app_state.h"
#include "graph/graph_target.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(*argc, *argv);
  return 0;
}

namespace {

void Render(HDC hdc, int width, int height) {
  DrawGraphOn(hdc, width, height, "IN.PIC");
  DeleteDC(hdc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!FuzzFile("IN.PIC", data, size)) return 0;
  ResetAppState();
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  std::strcpy(App.GraphFont.lfFaceName, "Times New Roman");
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
  Render(CreateRecordingDC(320, 230), 320, 230);
  Render(CreateImageDC(160, 115), 160, 115);
  Render(CreateImageDC(0, 0), 0, 0);
  return 0;
}
