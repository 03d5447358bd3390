// The bitmap reader with its checks and the RLE decoders: any bytes end in
// a tile or a message. The file is tiled twice side by side, as two selected
// bitmaps are, so that the second read follows the release of the first;
// each tile is smaller than some pictures and larger than others, so that
// both shrinking and stretching meet the decoded pixels.
#include <QGuiApplication>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "bitmap/bitmap.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOutcome() = "no input";
  if (!FuzzFile("IN.BMP", data, size)) return 0;
  ResetAppState();
  SetFileTableEntry(0, "IN.BMP");
  App.FileCount = 1;
  App.SelectedCount = 2;
  App.Selection = {0, 0};
  App.PanelChoice = 602;
  App.GraphsPerPage = 2;
  App.TargetWidth = 64;
  App.TargetHeight = 48;
  HDC hdc = CreateImageDC(64, 48);
  App.PaintRecord.hdc = hdc;
  ForgetBitmapReports();  // each input's messages are its own
  DrawBitmapTiles(nullptr);
  ReleaseBitmap();
  DeleteDC(hdc);
  // The tiles that reached the device, as the recording device context
  // sees them (its messages come a second time, as in a new viewer).
  HDC recording = CreateRecordingDC(64, 48);
  App.PaintRecord.hdc = recording;
  ForgetBitmapReports();
  DrawBitmapTiles(nullptr);
  ReleaseBitmap();
  const std::string& log = RecordingLog(recording);
  int tiles = 0;
  for (std::size_t at = log.find("stretchdibits"); at != std::string::npos;
       at = log.find("stretchdibits", at + 1)) {
    ++tiles;
  }
  FuzzOutcome() = "drew " + std::to_string(tiles) + " of 2 tiles";
  DeleteDC(recording);
  return 0;
}
