// The settings reader: any file gives settings, never a crash. The settings
// read are then used as a run would use them: a small graph with a line, a
// polygon, an ellipse and a text is drawn with the line thickness and the
// graph font, and the settings are written back.
#include <QGuiApplication>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "graph/graph_target.h"
#include "shell/shell.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::uint8_t kGraph[] = {
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C,
    0x7F, 0x09, 0x06, 0xB1, 0xA0, 0x01, 0x00, 0x01, 0x00, 0xA2, 0x0A, 0x00, 0x07, 0x00,  // COLOR1 MOVE DRAW
    0x30, 0x02, 0x00, 0x64, 0x00, 0x64, 0x0B, 0xB8, 0x00, 0x64, 0x06, 0x40, 0x08, 0x00,  // FILL 3 points
    0xA7, 0x0B, 0x00, 0x06, 0x40, 0x04, 0x7E, 0x00, 0x02, 0x00, 0x01, 0x00,              // FONT 11 ellipse
    0xA7, 0x01, 0xA0, 0x06, 0x40, 0x04, 0x7E, 0xA8, 0x00, 'S',  'e',  't',  0x00,        // TEXT CENTER "Set"
    0x60};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOutcome() = "no input";
  if (!FuzzFile("KORVELT.SET", data, size) || !FuzzFile("SET.PIC", kGraph, sizeof kGraph)) return 0;
  ResetAppState();
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  std::strcpy(App.GraphFont.lfFaceName, "Times New Roman");
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
  LoadSettings(nullptr);
  FuzzOutcome() = "editor \"" + std::string(App.EditorName) + "\" height " +
                  std::to_string(App.GraphFont.lfHeight) + " weight " +
                  std::to_string(App.GraphFont.lfWeight) + " face \"" + App.GraphFont.lfFaceName +
                  "\" line " + std::to_string(App.LineChoice);
  HDC hdc = CreateImageDC(160, 115);
  DrawGraphOn(hdc, 160, 115, "SET.PIC");
  DeleteDC(hdc);
  SaveSettings(nullptr);
  return 0;
}
