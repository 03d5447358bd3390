// The renderer on the recording device context: any bytes end in a drawing.
#include <QGuiApplication>

#include "graph/graph_draw.h"
#include "graph/renderer.h"
#include "shell/app_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!FuzzFile("IN.PIC", data, size)) return 0;
  ResetAppState();
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
  App.TargetWidth = MapWidth = 320;
  App.TargetHeight = MapHeight = 230;
  HDC hdc = CreateRecordingDC(320, 230);
  SetMapMode(hdc, MM_ANISOTROPIC);
  SetWindowExt(hdc, 320, -230);
  SetViewportExt(hdc, 320, -230);
  SetViewportOrg(hdc, 0, 0);
  RenderPic(hdc, "IN.PIC");
  DeleteDC(hdc);
  return 0;
}
