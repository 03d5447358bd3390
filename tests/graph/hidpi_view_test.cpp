// The viewer on a screen scaled by 2 (this test runs with QT_SCALE_FACTOR=2):
// the program sees the window in its own units, as on any screen, and so
// makes the very calls it makes at a scale of 1; the window's image has the
// screen's pixels, twice as many each way, and the drawing lands on them.
//
// "Sharp" here means drawn at the screen's pixels, not drawn at the window's
// units and blown up: a blown-up picture is made of 2 x 2 blocks of one
// colour, while text, slanted edges and the pixels of a large bitmap drawn at
// the screen's pixels split many such blocks. The shapes stay where they are
// at a scale of 1: a line one unit wide is two pixels wide, on the two rows
// that its row at 1 becomes.
#include <QImage>
#include <cstring>
#include <filesystem>

#include "graph/graph_target.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/app/program_test.h"
#include "tests/graph/pic_builder.h"

namespace {

constexpr QRgb kBlack = 0xFF000000u;

class HiDpiViewTest : public ProgramTest {
 protected:
  // The viewer's window as the user saw it: its client size as the program
  // knows it, its image in the screen's pixels, and the same graph drawn at
  // a scale of 1 for that client size, as the viewer's paint draws it.
  struct Seen {
    int clientWidth = 0, clientHeight = 0;
    int targetWidth = 0, targetHeight = 0;
    QImage screen;  // the window's image
    QImage atOne;   // the same paint on an image of the client's size
  };

  Seen ViewOne(const std::string& name) {
    SetFileTableEntry(0, name.c_str());
    App.Selection = {0};
    App.SelectedCount = 1;
    App.FilesChosen = 1;
    App.PanelChoice = 601;  // as Select leaves it for one file
    App.GraphsPerPage = 1;
    App.LineChoice = 201;  // lines one unit wide
    Seen seen;
    automation::Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
    script.Window("Graph", [&](HWND hwnd) {
      RECT client{};
      GetClientRect(hwnd, &client);
      seen.clientWidth = client.right;
      seen.clientHeight = client.bottom;
      seen.targetWidth = App.TargetWidth;
      seen.targetHeight = App.TargetHeight;
      std::string png = (directory_ / "screen.png").string();
      EXPECT_TRUE(automation::SaveWindowImage(hwnd, png));
      seen.screen = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
      if (name.size() > 4 && name.substr(name.size() - 4) == ".PIC") {
        HDC image = CreateImageDC(client.right, client.bottom);
        DrawGraphOn(image, client.right, client.bottom, name.c_str());
        seen.atOne = ImageOfDC(image)->copy();
        DeleteDC(image);
      }
      automation::Key(hwnd, VK_ESCAPE);
    });
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(Shown().failures, std::vector<std::string>{});
    return seen;
  }

  // The share of the image's aligned 2 x 2 blocks that are not of one colour.
  static double SplitBlocks(const QImage& image) {
    int split = 0, blocks = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
      for (int x = 0; x + 1 < image.width(); x += 2) {
        QRgb c = image.pixel(x, y);
        ++blocks;
        if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c)
          ++split;
      }
    }
    return blocks == 0 ? 0 : static_cast<double>(split) / blocks;
  }
};

TEST_F(HiDpiViewTest, TheGraphIsDrawnAtTheScreensPixelsWhereItLiesAtOne) {
  std::vector<unsigned char> bytes = PicBuilder()
                                         .Color(0)
                                         .Move(0, 1150)
                                         .Draw(3200, 1150)  // across the middle
                                         .Color(12)
                                         .Fill({{200, 200}, {1500, 400}, {900, 2000}})  // slanted edges
                                         .End()
                                         .Bytes();
  WriteFile(directory_ / "LINE.PIC", std::string(bytes.begin(), bytes.end()));
  Seen seen = ViewOne("LINE.PIC");
  ASSERT_GT(seen.clientWidth, 0);
  // The program knows the window in its units; the image has twice the pixels.
  EXPECT_EQ(seen.targetWidth, seen.clientWidth);
  EXPECT_EQ(seen.targetHeight, seen.clientHeight);
  ASSERT_EQ(seen.screen.width(), 2 * seen.clientWidth);
  ASSERT_EQ(seen.screen.height(), 2 * seen.clientHeight);
  ASSERT_EQ(seen.atOne.size(), QSize(seen.clientWidth, seen.clientHeight));

  // The line: its one row at 1 is two rows of the screen, in every column.
  int x = seen.clientWidth * 3 / 4;
  std::vector<int> rowsAtOne, rowsOnScreen;
  for (int y = 0; y < seen.atOne.height(); ++y)
    if (seen.atOne.pixel(x, y) == kBlack) rowsAtOne.push_back(y);
  for (int y = 0; y < seen.screen.height(); ++y)
    if (seen.screen.pixel(2 * x, y) == kBlack) rowsOnScreen.push_back(y);
  ASSERT_EQ(rowsAtOne.size(), 1u);
  EXPECT_EQ(rowsOnScreen, (std::vector<int>{2 * rowsAtOne[0], 2 * rowsAtOne[0] + 1}));

  // Everything lies where it lies at 1 (the edges may differ by a pixel).
  int same = 0;
  for (int y = 0; y < seen.atOne.height(); ++y)
    for (int x1 = 0; x1 < seen.atOne.width(); ++x1)
      same += seen.atOne.pixel(x1, y) == seen.screen.pixel(2 * x1, 2 * y);
  EXPECT_GT(same, seen.atOne.width() * seen.atOne.height() * 99 / 100);
  // The slanted edges step at the screen's pixels.
  EXPECT_GT(SplitBlocks(seen.screen), 0.0);
  EXPECT_EQ(SplitBlocks(seen.atOne.scaled(seen.screen.size())), 0.0);
}

TEST_F(HiDpiViewTest, TextOfARealGraphIsDrawnAtTheScreensPixels) {
  WriteFile(directory_ / "DEMO.PIC", ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMO.PIC"));
  Seen seen = ViewOne("DEMO.PIC");
  ASSERT_EQ(seen.screen.width(), 2 * seen.clientWidth);
  // Text and curves split one block in a hundred at least; a picture blown
  // up from the window's units splits none.
  EXPECT_GT(SplitBlocks(seen.screen), 0.01);
  int same = 0;
  for (int y = 0; y < seen.atOne.height(); ++y)
    for (int x = 0; x < seen.atOne.width(); ++x)
      same += seen.atOne.pixel(x, y) == seen.screen.pixel(2 * x, 2 * y);
  EXPECT_GT(same, seen.atOne.width() * seen.atOne.height() * 95 / 100);
}

TEST_F(HiDpiViewTest, ABitmapLargerThanTheWindowKeepsItsPixelsOnTheScreen) {
  // A checkerboard of single pixels, larger than the window's units but not
  // than its pixels: at 1 its pixels would merge, at the screen's they stay.
  QImage board(600, 400, QImage::Format_RGB32);
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : kBlack);
  ASSERT_TRUE(board.save(QString::fromStdString((directory_ / "BOARD.BMP").string()), "BMP"));
  Seen seen = ViewOne("BOARD.BMP");
  ASSERT_GT(seen.clientWidth, 0);
  ASSERT_LT(seen.clientWidth, board.width());
  ASSERT_EQ(seen.screen.width(), 2 * seen.clientWidth);
  EXPECT_GT(SplitBlocks(seen.screen), 0.5);
}

}  // namespace
