// The renderer: any bytes end in a drawing. Each input is drawn as the
// viewer's paint draws it: on the recording device context, whose log is
// what the tests compare; on a small image, so that the rasterising path
// (the program's own ellipses, Qt's polygons and text) meets the same bytes;
// and in the client area of a minimised viewer, which has no size at all.
#include <QGuiApplication>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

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

// The calls of the recorded drawing past the paint's set-up, by kind.
std::string Drawn(const std::string& log) {
  std::map<std::string, int> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) calls[line.substr(0, line.find(' '))] += 1;
  std::string drawn;
  for (const char* kind : {"lineto", "polygon", "ellipse", "textout"}) {
    if (calls[kind] > 0) drawn += " " + std::to_string(calls[kind]) + " " + kind;
  }
  return drawn.empty() ? " nothing" : drawn;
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
  HDC recording = CreateRecordingDC(320, 230);
  const bool drawn = DrawGraphOn(recording, 320, 230, "IN.PIC") == 1;
  FuzzOutcome() = (drawn ? "drew" : "refused, drew") + Drawn(RecordingLog(recording));
  DeleteDC(recording);
  Render(CreateImageDC(160, 115), 160, 115);
  Render(CreateImageDC(0, 0), 0, 0);
  return 0;
}
