// The world-to-device mapping and the drawing primitives of a graph.
#include "graph/graph_draw.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"

namespace {

// Checks the drawing primitives by their effects, either in the log of a recording device context
// or on an image context. The tests share the globals Drawing and App, which PrepareGraphState
// gives the starting values behind the expected numbers: a 1600 by 1150 target, a 1024 by 768
// client area and a font height of 21. Tests change these globals, so SetUp has to prepare them
// anew. A log line's index depends on the calls before it, since GraphSetColor and GraphMoveTo add
// lines too.
class GraphDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    PrepareGraphState();
    hdc_ = CreateRecordingDC(1600, 1150);
  }
  void TearDown() override { DeleteDC(hdc_); }
  std::vector<std::string> Lines() { return LogLines(RecordingLog(hdc_)); }

  HDC hdc_ = nullptr;
};

struct MappingCase {
  int mapWidth, mapHeight;
  double x, y;
  int deviceX, deviceY;
};

// x is the world x times the map width over 3200, cut toward zero; y is cut likewise over 2300 and
// then taken from the map height, as world y runs upward. So (1001, 1001) gives 500.5 twice, hence
// 500 and 1150 - 500 = 650; subtracting before the cut would give 649.
TEST_F(GraphDrawTest, WorldToDeviceMapsTheWorldOntoTheTarget) {
  const MappingCase cases[] = {
      {1600, 1150, 0, 0, 0, 1150},
      {1600, 1150, 3200, 2300, 1600, 0},
      {1600, 1150, 1600, 1150, 800, 575},
      {1600, 1150, 1001, 1001, 500, 650},
      {1600, 1150, -3, 0, -1, 1150},
      // Between -1 and 0 truncates to 0, not -1.
      {1600, 1150, -1, -1, 0, 1150},
      {1019, 732, 3200, 2300, 1019, 0},
      {1019, 732, 1234, 567, 392, 552},
      // Far outside the world: clamped to the 16-bit range.
      {1600, 1150, 100000, 0, 32767, 1150},
      {1600, 1150, -100000, 0, -32768, 1150},
      {1600, 1150, 0, -100000, 0, 32767},
      {1600, 1150, 0, 100000, 0, -32768},
      {32767, 32767, 32767, -32768, 32767, 32767},
  };
  for (const MappingCase& c : cases) {
    Drawing.MapWidth = static_cast<std::int16_t>(c.mapWidth);
    Drawing.MapHeight = static_cast<std::int16_t>(c.mapHeight);
    // The clamp on y comes after the subtraction: world y 100000 gives 1150 - 50000 = -48850, then
    // -32768. Clamping 50000 first would end at -31617.
    POINT point = WorldToDevice(c.x, c.y);
    EXPECT_EQ(point.x, c.deviceX) << c.mapWidth << "x" << c.mapHeight << " (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(point.y, c.deviceY) << c.mapWidth << "x" << c.mapHeight << " (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(GraphDrawTest, SetColorFillsTheDescriptionsAndTheTextColour) {
  GraphSetColor(hdc_, 9, 4);
  EXPECT_EQ(Drawing.LinePen.lopnStyle, PS_SOLID);
  EXPECT_EQ(Drawing.LinePen.lopnWidth.x, 4);
  EXPECT_EQ(Drawing.LinePen.lopnWidth.y, 0);
  // A COLORREF keeps blue in its high byte, so this is blue; the log writes red first and shows
  // the same colour as 0000FF.
  EXPECT_EQ(Drawing.LinePen.lopnColor, 0xFF0000u);
  EXPECT_EQ(Drawing.FillBrush.lbStyle, BS_SOLID);
  EXPECT_EQ(Drawing.FillBrush.lbColor, 0xFF0000u);
  EXPECT_EQ(Drawing.FillBrush.lbHatch, 0);
  GraphSetColor(hdc_, 15, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"settextcolor 0000FF", "settextcolor DCDCDC"}));
}

TEST_F(GraphDrawTest, PolygonRewritesItsPointsToDeviceCoordinates) {
  GraphSetColor(hdc_, 2, 2);
  POINT points[] = {{0, 0}, {3200, 2300}, {1600, 1150}};
  GraphPolygon(hdc_, points, 3, true);
  EXPECT_EQ(points[1].x, 1600);
  EXPECT_EQ(points[1].y, 0);
  EXPECT_EQ(points[2].x, 800);
  EXPECT_EQ(points[2].y, 575);
  // The points now hold (0, 1150), (1600, 0) and (800, 575). Read as world points, the last
  // becomes x 400 and y 1150 - 287 = 863, with 287.5 cut to 287.
  GraphPolygon(hdc_, points, 3, false);  // already device points: mapped again
  EXPECT_EQ(Lines()[1], "polygon 3 0 1150 1600 0 800 575 pen 2 008000 brush 008000");
  EXPECT_EQ(Lines()[2], "polygon 3 0 575 800 1150 400 863 pen 2 008000 brush FFFFFF");
}

TEST_F(GraphDrawTest, EllipsesAreOutlinedOrFilled) {
  GraphSetColor(hdc_, 4, 2);
  // World y runs upward, so the top, 1200, is the larger: it maps to 1150 - 600 = 550, and the
  // bottom, 1100, to 600.
  GraphEllipse(hdc_, 1500, 1200, 1700, 1100);
  GraphFilledEllipse(hdc_, 1500, 1200, 1700, 1100);
  EXPECT_EQ(Lines()[1], "ellipse 750 550 850 600 pen 2 800000 brush FFFFFF");
  EXPECT_EQ(Lines()[2], "ellipse 750 550 850 600 pen 2 800000 brush 800000");
}

TEST_F(GraphDrawTest, TextHeightFollowsTheTargetWidthOverTheClientWidth) {
  App.TargetWidth = 2048;  // twice the client width
  GraphMoveTo(hdc_, 0, 0);
  GraphText(hdc_, 0, 5, "A", 1.0f);
  EXPECT_EQ(Lines().back(), "textout 0 1150 \"A\" font 42 0 0 700 \"Times New Roman\"");
  // The width follows the heights: 10 x 1.5 x 1150 / 768 = 22.46.
  App.GraphFont.lfWidth = 10;
  App.TargetWidth = 1600;
  GraphText(hdc_, 90, 5, "B", 1.5f);
  // The height 21 x 1.5 x 1600 / 1024 = 49.2 is cut to 49. The angle 90 becomes 900 because GDI
  // counts escapement in tenths of a degree.
  EXPECT_EQ(Lines().back(), "textout 0 1150 \"B\" font 49 22 900 700 \"Times New Roman\"");
  // The graph font is left as it was: the text's font is made from a copy.
  EXPECT_EQ(App.GraphFont.lfHeight, 21);
  EXPECT_EQ(App.GraphFont.lfWidth, 10);
  EXPECT_EQ(App.GraphFont.lfEscapement, 0);
}

TEST_F(GraphDrawTest, TextWithAMinimisedMainWindowScalesByOne) {
  // A client size of zero cannot divide the target size, so the factor is 1: height 21 x 2 = 42,
  // width 8 x 2 = 16, and code 0 raises y by 21 to 1129.
  App.MainClientWidth = 0;
  App.MainClientHeight = 0;
  App.GraphFont.lfWidth = 8;
  GraphMoveTo(hdc_, 0, 0);
  GraphText(hdc_, 0, 0, "A", 2.0f);
  EXPECT_EQ(Lines().back(), "textout 0 1129 \"A\" font 42 16 0 700 \"Times New Roman\"");
}

TEST_F(GraphDrawTest, CentredTextMovesTheCurrentPointByHalfItsHeight) {
  // 21 x 1600 / 1024 = 32.8 gives a font of 32; the centred codes 0, 1 and
  // 3 move the point up by 16, again at every text without a move.
  GraphMoveTo(hdc_, 1000, 1000);  // device (500, 650)
  GraphText(hdc_, 0, 0, "a", 1.0f);
  GraphText(hdc_, 0, 1, "b", 1.0f);
  GraphText(hdc_, 0, 3, "c", 1.0f);
  // Codes 2, 4 and 8 leave the point where the three centred texts brought it, 650 - 3 x 16 = 602.
  GraphText(hdc_, 0, 2, "d", 1.0f);
  GraphText(hdc_, 0, 4, "e", 1.0f);
  GraphText(hdc_, 0, 8, "f", 1.0f);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "moveto 500 650");
  EXPECT_EQ(lines[1].substr(0, 16), "textout 500 634 ");
  EXPECT_EQ(lines[2].substr(0, 16), "textout 500 618 ");
  EXPECT_EQ(lines[3].substr(0, 16), "textout 500 602 ");
  EXPECT_EQ(lines[4].substr(0, 16), "textout 500 602 ");
  EXPECT_EQ(lines[5].substr(0, 16), "textout 500 602 ");
  EXPECT_EQ(lines[6].substr(0, 16), "textout 500 602 ");
  EXPECT_EQ(Drawing.CurrentPoint.y, 602);
  // A character height (negative) moves the point down the screen.
  App.GraphFont.lfHeight = -21;
  // The height scales to -32, and taking away its half, -16, gives 602 + 16 = 618.
  GraphText(hdc_, 0, 0, "g", 1.0f);
  EXPECT_EQ(Drawing.CurrentPoint.y, 618);
}

TEST_F(GraphDrawTest, TextStandsAtTheLastMoveNotAtTheEndOfALine) {
  GraphMoveTo(hdc_, 200, 200);
  GraphLineTo(hdc_, 3000, 2000);
  // The move maps to (100, 1050) and the line ends at (1500, 150), so the logged position tells
  // the two apart.
  GraphText(hdc_, 0, 5, "x", 1.0f);
  EXPECT_EQ(Lines().back().substr(0, 17), "textout 100 1050 ");
}

TEST_F(GraphDrawTest, EveryCallLeavesTheDeviceContextsObjectsAsTheyWere) {
  HDC image = CreateImageDC(320, 230);
  Drawing.MapWidth = 320;
  Drawing.MapHeight = 230;
  App.TargetWidth = 320;
  App.TargetHeight = 230;
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HBRUSH brush = CreateSolidBrush(0);
  LOGFONT logFont{};
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ stockPen = SelectObject(image, pen);
  HGDIOBJ stockBrush = SelectObject(image, brush);
  HGDIOBJ stockFont = SelectObject(image, font);
  GraphSetColor(image, 3, 2);
  GraphMoveTo(image, 100, 100);
  GraphLineTo(image, 500, 500);
  POINT points[] = {{0, 0}, {100, 0}, {100, 100}};
  GraphPolygon(image, points, 3, true);
  // A fresh array is needed because the filled call has overwritten points with device
  // coordinates.
  POINT outlined[] = {{0, 0}, {100, 0}, {100, 100}};
  GraphPolygon(image, outlined, 3, false);
  GraphEllipse(image, 0, 0, 300, 300);
  GraphFilledEllipse(image, 0, 0, 300, 300);
  GraphText(image, 90, 0, "text", 1.0f);
  // SelectObject returns the object it replaces, so getting the test's own pen back shows that no
  // primitive left another one selected. It also frees the pen from the context, which GDI
  // requires before DeleteObject.
  EXPECT_EQ(SelectObject(image, stockPen), pen);
  EXPECT_EQ(SelectObject(image, stockBrush), brush);
  EXPECT_EQ(SelectObject(image, stockFont), font);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
  DeleteDC(image);
}

TEST_F(GraphDrawTest, AnOutlinedPolygonOverAFilledOneHidesIt) {
  HDC image = CreateImageDC(320, 230);
  // The map must match the small image, or the corners would fall outside it. Here they land at x
  // 40 and 280 and y 40 and 190, so (160, 115) is the centre and (40, 115) lies on the left edge.
  Drawing.MapWidth = 320;
  Drawing.MapHeight = 230;
  GraphSetColor(image, 12, 1);
  POINT filled[] = {{400, 400}, {2800, 400}, {2800, 1900}, {400, 1900}};
  GraphPolygon(image, filled, 4, true);
  EXPECT_EQ(GetImagePixel(image, 160, 115), RGB(255, 0, 0));
  POINT outlined[] = {{400, 400}, {2800, 400}, {2800, 1900}, {400, 1900}};
  GraphPolygon(image, outlined, 4, false);
  EXPECT_EQ(GetImagePixel(image, 160, 115), RGB(255, 255, 255));
  EXPECT_EQ(GetImagePixel(image, 40, 115), RGB(255, 0, 0));  // the outline
  DeleteDC(image);
}

}  // namespace
