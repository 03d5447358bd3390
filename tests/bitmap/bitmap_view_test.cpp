// A user selects bitmaps and views them: one window with the tiles.
#include "platform/kernel/dos.h"
#include "tests/app/program_test.h"
#include "tests/bitmap/bitmap_fixtures.h"

namespace {

constexpr int kList = 101;  // the selection dialog's list of files

class BitmapViewTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosMapDrive(3, directory_.c_str());
  }
  void TearDown() override {
    DosResetDrives();
    ProgramTest::TearDown();
  }
  void Place(const std::string& fixture, const std::string& name) {
    std::filesystem::copy_file(bitmap_fixtures::FixturePath(fixture), directory_ / name);
  }
};

TEST_F(BitmapViewTest, ThreeSelectedBitmapsShowTiledInOneWindow) {
  Place("bmp8_4x4_red_blue.bmp", "A.BMP");
  Place("rle8_6x4_run_literal_delta_clip.rle", "B.RLE");
  Place("bmp24_5x3_offbits_zero.bmp", "C.BMP");

  std::vector<std::string> rows;
  RECT client{};
  std::vector<COLORREF> pixels;
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 100); });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::MarkRows(dlg, kList, {0, 1, 2});
    automation::Press(dlg, IDOK);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  script.Window("Graph", [&](HWND hwnd) {
    GetClientRect(hwnd, &client);
    const int w = client.right / 3;  // three selected: six to a screen, 3 x 2 tiles
    const int h = client.bottom / 2;
    auto at = [&](double x, double y) {
      return automation::WindowPixel(hwnd, static_cast<int>(x), static_cast<int>(y));
    };
    pixels = {
        at(w * 0.1, h * 0.5),   // A.BMP: red left half
        at(w * 0.9, h * 0.5),   // A.BMP: blue right half
        at(w * 1.05, h * 0.1),  // B.RLE: top row white
        at(w * 1.95, h * 0.9),  // B.RLE: bottom row ends yellow
        at(w * 2.5, h * 0.1),   // C.BMP: top row (40 x, 160, 200) at x = 2
        at(w * 1.5, h * 1.5),   // the second row of tiles stays as it was
    };
    automation::LeftClick(hwnd);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 114); });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  for (const std::string& failure : Shown().failures) ADD_FAILURE() << failure;

  EXPECT_EQ(rows, (std::vector<std::string>{"A.BMP", "B.RLE", "C.BMP"}));
  EXPECT_EQ(Shown().windows, (std::vector<std::string>{"Korvelt ZQH 09/94", "Graph"}));
  ASSERT_EQ(pixels.size(), 6u);
  EXPECT_EQ(pixels[0], RGB(255, 0, 0));
  EXPECT_EQ(pixels[1], RGB(0, 0, 255));
  EXPECT_EQ(pixels[2], RGB(255, 255, 255));
  EXPECT_EQ(pixels[3], RGB(255, 255, 0));
  EXPECT_EQ(pixels[4], RGB(80, 160, 200));
  EXPECT_EQ(pixels[5], RGB(255, 255, 255));
  EXPECT_EQ(Shown().messageBoxes.size(), 1u);  // the quit question alone
}

}  // namespace
