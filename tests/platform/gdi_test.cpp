// The GDI on Qt: mapping, objects, where pixels land, fonts, the recording
// log, and the paged, SVG and bitmap devices.
#include <unistd.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/gdi_internal.h"
#include "platform/user.h"
#include "platform/user_internal.h"
#include "resources/resources.h"
#include "tests/graph/pic_builder.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGuiApplication(); }
};

// The bounding box of the pixels that are not white.
QRect Ink(HDC hdc) {
  QImage* image = ImageOfDC(hdc);
  QRect box;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      if ((image->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

int CountPixels(HDC hdc, COLORREF color) {
  QImage* image = ImageOfDC(hdc);
  int count = 0;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) count += GetImagePixel(hdc, x, y) == color;
  }
  return count;
}

std::string TempPath(const std::string& name) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("korvelt_graph_tests." + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return (path / name).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Mapping ------------------------------------------------------------

struct MappingCase {
  const char* what;
  int mode;
  int windowExtX, windowExtY, viewportExtX, viewportExtY, viewportOrgX, viewportOrgY;
  int x, y;
  int deviceX, deviceY;
};

TEST_F(GdiTest, MapsLogicalToDevicePoints) {
  const MappingCase cases[] = {
      {"text mode is one to one", MM_TEXT, 1, 1, 1, 1, 0, 0, 17, -4, 17, -4},
      {"text mode moves by the viewport origin", MM_TEXT, 1, 1, 1, 1, 100, 50, 10, 10, 110, 60},
      {"text mode ignores the extents", MM_TEXT, 10, 10, 1, 1, 0, 0, 30, 40, 30, 40},
      {"the viewer's equal negative extents", MM_ANISOTROPIC, 1600, -1150, 1600, -1150, 0, 0, 799, 1090, 799,
       1090},
      {"a print cell's origin", MM_ANISOTROPIC, 2400, 3150, 2400, 3150, 240, 126, 500, 600, 740, 726},
      {"scaled and turned over", MM_ANISOTROPIC, 100, 100, 200, -50, 10, 20, 50, 50, 110, -5},
      {"the page's stretched text lines", MM_ANISOTROPIC, 2400, 3213, 2400, 3150, 0, 0, 0, 3150, 0, 3088},
      {"clamped above", MM_ANISOTROPIC, 1, 1, 1000, 1000, 0, 0, 100, 40, 32767, 32767},
      {"clamped below", MM_ANISOTROPIC, 1, 1, 1000, 1000, 0, 0, -100, -40, -32768, -32768},
      {"clamped after the origin", MM_TEXT, 1, 1, 1, 1, 30000, -30000, 10000, -10000, 32767, -32768},
  };
  for (const MappingCase& c : cases) {
    HDC hdc = CreateRecordingDC(100, 100);
    SetMapMode(hdc, c.mode);
    SetWindowExt(hdc, c.windowExtX, c.windowExtY);
    SetViewportExt(hdc, c.viewportExtX, c.viewportExtY);
    SetViewportOrg(hdc, c.viewportOrgX, c.viewportOrgY);
    POINT point{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)};
    LPtoDP(hdc, &point, 1);
    EXPECT_EQ(point.x, c.deviceX) << c.what;
    EXPECT_EQ(point.y, c.deviceY) << c.what;
    DeleteDC(hdc);
  }
}

TEST_F(GdiTest, DeviceValuesOutsideTheRangeAreClampedNotWrapped) {
  // x 1000 maps to 100000, beyond the 16-bit range: the line runs to the
  // right edge; wrapped it would go off to the left and leave no pixel.
  HDC hdc = CreateImageDC(200, 20);
  SetMapMode(hdc, MM_ANISOTROPIC);
  SetWindowExt(hdc, 1, 1);
  SetViewportExt(hdc, 100, 1);
  MoveTo(hdc, 0, 5);
  LineTo(hdc, 1000, 5);
  EXPECT_EQ(GetImagePixel(hdc, 150, 5), kBlack);
  EXPECT_EQ(GetImagePixel(hdc, 199, 5), kBlack);
  DeleteDC(hdc);
}

TEST_F(GdiTest, StateCallsGiveBackThePreviousValue) {
  HDC hdc = CreateImageDC(10, 10);
  EXPECT_EQ(SetMapMode(hdc, MM_ANISOTROPIC), MM_TEXT);
  EXPECT_EQ(SetViewportOrg(hdc, 3, -4), MAKELPARAM(0, 0));
  EXPECT_EQ(SetViewportOrg(hdc, 0, 0), MAKELPARAM(3, static_cast<WORD>(-4)));
  EXPECT_EQ(SetWindowExt(hdc, 20, -30), MAKELPARAM(1, 1));
  EXPECT_EQ(SetWindowExt(hdc, 1, 1), MAKELPARAM(20, static_cast<WORD>(-30)));
  EXPECT_EQ(SetROP2(hdc, R2_XORPEN), R2_COPYPEN);
  EXPECT_EQ(SetTextAlign(hdc, TA_CENTER | TA_BASELINE), TA_LEFT | TA_TOP);
  EXPECT_EQ(SetTextAlign(hdc, TA_LEFT | TA_TOP), TA_CENTER | TA_BASELINE);
  EXPECT_EQ(SetTextColor(hdc, RGB(1, 2, 3)), kBlack);
  EXPECT_EQ(SetBkColor(hdc, RGB(9, 9, 9)), kWhite);
  EXPECT_EQ(SetBkMode(hdc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(MoveTo(hdc, 5, 6), MAKELPARAM(0, 0));
  EXPECT_EQ(MoveTo(hdc, 0, 0), MAKELPARAM(5, 6));
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 10);
  DeleteDC(hdc);
}

// Every page of a printer starts from a new device context's attributes;
// a device that sends out no pages keeps its own.
TEST_F(GdiTest, NewFrameStartsThePrinterPageFromFreshAttributes) {
  HDC printer = CreateRecordingDC(2400, 3150);
  HDC image = CreateImageDC(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  LOGFONT logFont{};
  logFont.lfHeight = 40;
  HFONT font = CreateFontIndirect(&logFont);
  Escape(printer, STARTDOC, 11, "KORVELT JOB", nullptr);
  for (HDC hdc : {printer, image}) {
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowExt(hdc, 20, 30);
    SetViewportExt(hdc, 40, 50);
    SetViewportOrg(hdc, 7, 8);
    SetROP2(hdc, R2_XORPEN);
    SetTextAlign(hdc, TA_RIGHT | TA_BASELINE);
    SetTextColor(hdc, RGB(255, 0, 0));
    SetBkColor(hdc, RGB(1, 2, 3));
    SetBkMode(hdc, TRANSPARENT);
    SetStretchBltMode(hdc, COLORONCOLOR);
    MoveTo(hdc, 9, 9);
    SelectObject(hdc, pen);
    SelectObject(hdc, brush);
    SelectObject(hdc, font);
  }
  // Deleted while selected: the page's end lets go of them for good.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(font));
  ClearRecordingLog(printer);
  EXPECT_GT(Escape(printer, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Escape(image, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_EQ(RecordingLog(printer), "escape NEWFRAME\n");

  struct Expected {
    HDC hdc;
    bool fresh;
  };
  for (const Expected& e : {Expected{printer, true}, Expected{image, false}}) {
    SCOPED_TRACE(e.fresh ? "printer" : "image");
    EXPECT_EQ(SetWindowExt(e.hdc, 1, 1) == MAKELPARAM(1, 1), e.fresh);
    EXPECT_EQ(SetViewportExt(e.hdc, 1, 1) == MAKELPARAM(1, 1), e.fresh);
    EXPECT_EQ(SetViewportOrg(e.hdc, 0, 0) == MAKELPARAM(0, 0), e.fresh);
    EXPECT_EQ(SetROP2(e.hdc, R2_COPYPEN) == R2_COPYPEN, e.fresh);
    EXPECT_EQ(SetTextAlign(e.hdc, TA_LEFT | TA_TOP) == (TA_LEFT | TA_TOP), e.fresh);
    EXPECT_EQ(SetTextColor(e.hdc, kBlack) == kBlack, e.fresh);
    EXPECT_EQ(SetBkColor(e.hdc, kWhite) == kWhite, e.fresh);
    EXPECT_EQ(SetBkMode(e.hdc, OPAQUE) == OPAQUE, e.fresh);
    EXPECT_EQ(SetStretchBltMode(e.hdc, BLACKONWHITE) == BLACKONWHITE, e.fresh);
    EXPECT_EQ(MoveTo(e.hdc, 0, 0) == MAKELPARAM(0, 0), e.fresh);
    EXPECT_EQ(SelectObject(e.hdc, GetStockObject(BLACK_PEN)) == GetStockObject(BLACK_PEN), e.fresh);
    EXPECT_EQ(SelectObject(e.hdc, GetStockObject(WHITE_BRUSH)) == GetStockObject(WHITE_BRUSH), e.fresh);
    EXPECT_EQ(SelectObject(e.hdc, GetStockObject(SYSTEM_FONT)) == GetStockObject(SYSTEM_FONT), e.fresh);
    // Last: the mode decides whether the extents above could change.
    EXPECT_EQ(SetMapMode(e.hdc, MM_TEXT) == MM_TEXT, e.fresh);
  }
  EXPECT_FALSE(gdi::IsLive(pen));
  EXPECT_FALSE(gdi::IsLive(font));
  DeleteDC(image);
  DeleteDC(printer);
}

// ---- Objects ------------------------------------------------------------

TEST_F(GdiTest, SelectObjectGivesBackThePreviousObject) {
  HDC hdc = CreateImageDC(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  LOGFONT logFont{};
  logFont.lfHeight = 20;
  HFONT font = CreateFontIndirect(&logFont);

  EXPECT_EQ(SelectObject(hdc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(hdc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(hdc, font), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(SelectObject(hdc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_EQ(SelectObject(hdc, GetStockObject(WHITE_BRUSH)), brush);
  EXPECT_EQ(SelectObject(hdc, GetStockObject(SYSTEM_FONT)), font);

  LOGPEN readPen{};
  EXPECT_EQ(GetObject(pen, sizeof readPen, &readPen), static_cast<int>(sizeof readPen));
  EXPECT_EQ(readPen.lopnWidth.x, 3);
  EXPECT_EQ(readPen.lopnColor, RGB(255, 0, 0));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(font));
  // Stock objects stay, whatever is done to them.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
  // A bitmap goes only into a memory device context.
  HBITMAP bitmap = CreateBitmapFromImage(QImage(2, 2, QImage::Format_RGB32));
  EXPECT_EQ(SelectObject(hdc, bitmap), nullptr);
  DeleteObject(bitmap);
  DeleteDC(hdc);
}

TEST_F(GdiTest, AnObjectDeletedWhileSelectedStaysUntilLetGo) {
  HDC hdc = CreateImageDC(20, 5);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ previous = SelectObject(hdc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  MoveTo(hdc, 0, 2);
  LineTo(hdc, 10, 2);
  EXPECT_EQ(GetImagePixel(hdc, 5, 2), RGB(255, 0, 0));
  SelectObject(hdc, previous);
  DeleteDC(hdc);
}

// ---- Where the pixels land ------------------------------------------------

TEST_F(GdiTest, LineToLeavesOutItsLastPixel) {
  HDC hdc = CreateImageDC(20, 20);
  MoveTo(hdc, 2, 3);
  LineTo(hdc, 8, 3);
  for (int x = 2; x < 8; ++x) EXPECT_EQ(GetImagePixel(hdc, x, 3), kBlack) << x;
  EXPECT_EQ(GetImagePixel(hdc, 8, 3), kWhite);
  EXPECT_EQ(GetImagePixel(hdc, 1, 3), kWhite);
  // A pen of width 0 is one pixel wide.
  EXPECT_EQ(GetImagePixel(hdc, 5, 2), kWhite);
  EXPECT_EQ(GetImagePixel(hdc, 5, 4), kWhite);
  // The current position has moved to the end point.
  LineTo(hdc, 8, 9);
  for (int y = 3; y < 9; ++y) EXPECT_EQ(GetImagePixel(hdc, 8, y), kBlack) << y;
  EXPECT_EQ(GetImagePixel(hdc, 8, 9), kWhite);
  // A diagonal steps one pixel each way.
  MoveTo(hdc, 10, 10);
  LineTo(hdc, 15, 15);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetImagePixel(hdc, 10 + i, 10 + i), kBlack) << i;
  EXPECT_EQ(GetImagePixel(hdc, 15, 15), kWhite);
  EXPECT_EQ(CountPixels(hdc, kBlack), 6 + 6 + 5);
  DeleteDC(hdc);
}

TEST_F(GdiTest, WidePensAreAsWideAsTheirWidth) {
  HDC hdc = CreateImageDC(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 6, kBlack);
  HGDIOBJ previous = SelectObject(hdc, pen);
  MoveTo(hdc, 5, 20);
  LineTo(hdc, 35, 20);
  int rows = 0;
  for (int y = 0; y < 40; ++y) rows += GetImagePixel(hdc, 20, y) == kBlack;
  EXPECT_EQ(rows, 6);
  SelectObject(hdc, previous);
  DeleteObject(pen);
  DeleteDC(hdc);
}

// Whether the centre of pixel (x, y), taken a sixty-fourth of a pixel down
// and to the right, lies within half the width of the segment from a to b:
// counted in sixty-fourths, in whole numbers.
bool WithinHalfWidth(int x, int y, int ax, int ay, int bx, int by, int width) {
  using Int = __int128;
  const Int cx = 64 * (Int(x) - ax) + 1, cy = 64 * (Int(y) - ay) + 1;
  const Int vx = 64 * (Int(bx) - ax), vy = 64 * (Int(by) - ay);
  const Int radiusSquared = Int(32 * width) * (32 * width);
  const Int along = cx * vx + cy * vy, lengthSquared = vx * vx + vy * vy;
  if (along <= 0) return cx * cx + cy * cy < radiusSquared;
  if (along >= lengthSquared) return (cx - vx) * (cx - vx) + (cy - vy) * (cy - vy) < radiusSquared;
  const Int across = cx * vy - cy * vx;
  return across * across < radiusSquared * lengthSquared;
}

struct WideLineCase {
  const char* what;
  int x0, y0, x1, y1, width;
};

// A wide pen covers the pixels within half its width of the line, its ends
// round, in every direction, at every width, and where the line leaves the
// image.
TEST_F(GdiTest, WideLinesCoverThePixelsWithinHalfTheirWidth) {
  const WideLineCase cases[] = {
      {"horizontal", 5, 20, 50, 20, 2},
      {"horizontal leftward", 50, 21, 5, 21, 3},
      {"vertical", 30, 4, 30, 44, 2},
      {"vertical upward, odd width", 31, 44, 31, 4, 5},
      {"diagonal", 4, 4, 44, 44, 2},
      {"diagonal up", 4, 44, 44, 4, 3},
      {"shallow", 3, 10, 60, 25, 2},
      {"shallow, wide", 3, 30, 60, 17, 6},
      {"steep", 20, 2, 33, 46, 2},
      {"steep, wide", 40, 46, 27, 2, 7},
      {"one pixel long", 20, 20, 21, 20, 2},
      {"one step diagonal", 20, 20, 21, 21, 4},
      {"short", 10, 10, 13, 11, 2},
      {"short, widest line choice", 30, 25, 33, 20, 6},
      {"wider than long", 30, 24, 32, 25, 15},
      {"off the left and top", -30, -20, 25, 30, 3},
      {"off the right and bottom", 40, 20, 100, 70, 4},
      {"along the top edge", -5, 0, 70, 1, 2},
      {"along the right edge", 63, -3, 62, 52, 3},
      {"far beyond the image", -30000, -21980, 30000, 22020, 2},
      {"ends beyond opposite sides", -10, 47, 75, 0, 5},
      {"wholly outside", 70, 5, 90, 30, 6},
  };
  constexpr int kW = 64, kH = 48;
  for (const WideLineCase& c : cases) {
    HDC hdc = CreateImageDC(kW, kH);
    HPEN pen = CreatePen(PS_SOLID, c.width, kBlack);
    HGDIOBJ previous = SelectObject(hdc, pen);
    MoveTo(hdc, c.x0, c.y0);
    LineTo(hdc, c.x1, c.y1);
    int wrong = 0, covered = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        bool expected = WithinHalfWidth(x, y, c.x0, c.y0, c.x1, c.y1, c.width);
        bool drawn = GetImagePixel(hdc, x, y) == kBlack;
        covered += drawn;
        if (drawn != expected && ++wrong <= 3) ADD_FAILURE() << c.what << ": pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
    if (std::string(c.what) != "wholly outside") {
      EXPECT_GT(covered, 0) << c.what;
    }
    SelectObject(hdc, previous);
    DeleteObject(pen);
    DeleteDC(hdc);
  }
}

// The joins of a wide outline are round: every corner of a triangle drawn
// with a wide pen is the union of its two sides.
TEST_F(GdiTest, WideOutlinesJoinTheirSidesRound) {
  constexpr int kW = 64, kH = 48;
  const POINT corners[3] = {{6, 40}, {58, 35}, {25, 5}};
  HDC hdc = CreateImageDC(kW, kH);
  HPEN pen = CreatePen(PS_SOLID, 6, kBlack);
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  HGDIOBJ previousBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Polygon(hdc, corners, 3);
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      bool expected = false;
      for (int i = 0; i < 3; ++i) {
        const POINT& a = corners[i];
        const POINT& b = corners[(i + 1) % 3];
        expected = expected || WithinHalfWidth(x, y, a.x, a.y, b.x, b.y, 6);
      }
      wrong += (GetImagePixel(hdc, x, y) == kBlack) != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  SelectObject(hdc, previousBrush);
  SelectObject(hdc, previousPen);
  DeleteObject(pen);
  DeleteDC(hdc);
}

TEST_F(GdiTest, RasterOperationsApplyToThePen) {
  HDC hdc = CreateImageDC(20, 5);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ previous = SelectObject(hdc, pen);
  SetROP2(hdc, R2_XORPEN);
  MoveTo(hdc, 0, 2);
  LineTo(hdc, 10, 2);
  EXPECT_EQ(GetImagePixel(hdc, 5, 2), RGB(0, 255, 255));
  MoveTo(hdc, 0, 2);
  LineTo(hdc, 10, 2);
  EXPECT_EQ(GetImagePixel(hdc, 5, 2), kWhite);
  SetROP2(hdc, R2_NOT);
  MoveTo(hdc, 0, 1);
  LineTo(hdc, 10, 1);
  EXPECT_EQ(GetImagePixel(hdc, 5, 1), kBlack);
  SelectObject(hdc, previous);
  DeleteObject(pen);
  DeleteDC(hdc);
}

TEST_F(GdiTest, PolygonFillsItsInsideAndOutlinesItsEdges) {
  HDC hdc = CreateImageDC(40, 40);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  HGDIOBJ previousPen = SelectObject(hdc, GetStockObject(NULL_PEN));
  const POINT square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  Polygon(hdc, square, 4);
  // Without a pen: the pixels from the top left corner up to, not
  // including, the right and bottom edges.
  EXPECT_EQ(Ink(hdc), QRect(10, 10, 10, 10));
  EXPECT_EQ(CountPixels(hdc, RGB(255, 0, 0)), 100);
  // With a one-pixel pen the outline covers the right and bottom edges too.
  SelectObject(hdc, GetStockObject(BLACK_PEN));
  const POINT second[] = {{25, 25}, {35, 25}, {35, 35}, {25, 35}};
  Polygon(hdc, second, 4);
  EXPECT_EQ(GetImagePixel(hdc, 25, 25), kBlack);
  EXPECT_EQ(GetImagePixel(hdc, 35, 35), kBlack);
  EXPECT_EQ(GetImagePixel(hdc, 30, 30), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(hdc, 36, 30), kWhite);
  SelectObject(hdc, previousPen);
  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
  DeleteDC(hdc);
}

TEST_F(GdiTest, PolygonFillAlternates) {
  // A five-pointed star drawn in one stroke: with the alternate rule its
  // middle, crossed twice, stays unfilled while its points are filled.
  HDC hdc = CreateImageDC(100, 100);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  HGDIOBJ previousPen = SelectObject(hdc, GetStockObject(NULL_PEN));
  const POINT star[] = {{50, 5}, {78, 90}, {5, 37}, {95, 37}, {22, 90}};
  Polygon(hdc, star, 5);
  EXPECT_EQ(GetImagePixel(hdc, 50, 52), kWhite);
  EXPECT_EQ(GetImagePixel(hdc, 50, 20), RGB(0, 0, 255));
  EXPECT_EQ(GetImagePixel(hdc, 15, 40), RGB(0, 0, 255));
  SelectObject(hdc, previousPen);
  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
  DeleteDC(hdc);
}

TEST_F(GdiTest, PolygonOfOnePointDrawsNothing) {
  HDC hdc = CreateImageDC(10, 10);
  const POINT one[] = {{5, 5}};
  EXPECT_FALSE(Polygon(hdc, one, 1));
  EXPECT_TRUE(Ink(hdc).isEmpty());
  DeleteDC(hdc);
}

TEST_F(GdiTest, EllipseFitsItsBoxLeavingOutTheRightAndBottomEdges) {
  HDC hdc = CreateImageDC(60, 40);
  Ellipse(hdc, 10, 10, 51, 31);
  EXPECT_EQ(Ink(hdc), QRect(QPoint(10, 10), QPoint(50, 30)));
  // The white stock brush paints its inside.
  EXPECT_EQ(GetImagePixel(hdc, 30, 20), kWhite);
  EXPECT_EQ(GetImagePixel(hdc, 10, 20), kBlack);
  EXPECT_EQ(GetImagePixel(hdc, 50, 20), kBlack);
  EXPECT_EQ(GetImagePixel(hdc, 30, 10), kBlack);
  EXPECT_EQ(GetImagePixel(hdc, 30, 30), kBlack);
  // The corners of the box stay free.
  EXPECT_EQ(GetImagePixel(hdc, 11, 11), kWhite);
  DeleteDC(hdc);

  hdc = CreateImageDC(60, 40);
  HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
  HGDIOBJ previous = SelectObject(hdc, brush);
  Ellipse(hdc, 30, 30, 10, 10);  // corners in any order
  EXPECT_EQ(GetImagePixel(hdc, 20, 20), RGB(0, 128, 0));
  EXPECT_EQ(Ink(hdc), QRect(QPoint(10, 10), QPoint(29, 29)));
  SelectObject(hdc, previous);
  DeleteObject(brush);
  DeleteDC(hdc);
}

// ---- Text -----------------------------------------------------------------

LOGFONT SerifFont(int height) {
  LOGFONT font{};
  font.lfHeight = static_cast<std::int16_t>(height);
  font.lfWeight = FW_BOLD;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Times New Roman");
  return font;
}

struct Extent {
  int width, height;
};

Extent TextExtent(HDC hdc, const LOGFONT& logFont, const char* text) {
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  DWORD extent = GetTextExtent(hdc, text, static_cast<int>(std::strlen(text)));
  SelectObject(hdc, previous);
  DeleteObject(font);
  return {LOWORD(extent), HIWORD(extent)};
}

TEST_F(GdiTest, FontHeightsFollowTheSignRule) {
  HDC hdc = CreateImageDC(10, 10);
  // A positive height is the cell height, a negative one the character
  // height, which leaves the cell taller by the internal leading.
  for (int height : {12, 21, 40, 100}) {
    EXPECT_NEAR(TextExtent(hdc, SerifFont(height), "Ag").height, height, 1) << height;
    Extent character = TextExtent(hdc, SerifFont(-height), "Ag");
    EXPECT_GT(character.height, height) << height;
    EXPECT_LT(character.height, height * 13 / 10 + 1) << height;
  }
  DeleteDC(hdc);
}

TEST_F(GdiTest, FontWidthIsTheAverageCharacterWidth) {
  HDC hdc = CreateImageDC(10, 10);
  const char text[] = "average character width";
  LOGFONT font = SerifFont(40);
  int natural = TextExtent(hdc, font, text).width;
  font.lfWidth = 10;
  int narrow = TextExtent(hdc, font, text).width;
  font.lfWidth = 30;
  int wide = TextExtent(hdc, font, text).width;
  EXPECT_NEAR(static_cast<double>(wide) / narrow, 3.0, 0.3);
  EXPECT_LT(narrow, natural);
  EXPECT_GT(wide, natural);
  // The height stays what lfHeight says.
  EXPECT_NEAR(TextExtent(hdc, font, text).height, 40, 1);
  DeleteDC(hdc);
}

TEST_F(GdiTest, FaceNamesGoThroughFontconfig) {
  HDC hdc = CreateImageDC(10, 10);
  const char text[] = "Metric twins measure alike";
  LOGFONT times = SerifFont(30);
  LOGFONT twin = times;
  std::snprintf(twin.lfFaceName, sizeof twin.lfFaceName, "Liberation Serif");
  LOGFONT sans = times;
  std::snprintf(sans.lfFaceName, sizeof sans.lfFaceName, "Liberation Sans");
  EXPECT_EQ(TextExtent(hdc, times, text).width, TextExtent(hdc, twin, text).width);
  EXPECT_NE(TextExtent(hdc, times, text).width, TextExtent(hdc, sans, text).width);
  DeleteDC(hdc);
}

// The pixels of a text drawn in a serif font.
QImage TextImage(const char* text) {
  HDC hdc = CreateImageDC(200, 60);
  LOGFONT logFont = SerifFont(30);
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  TextOut(hdc, 5, 5, text, static_cast<int>(std::strlen(text)));
  QImage image = ImageOfDC(hdc)->copy();
  SelectObject(hdc, previous);
  DeleteObject(font);
  DeleteDC(hdc);
  return image;
}

// A file name in UTF-8 (a print header) draws as its letters; text of the
// Windows code page (a graph made on Windows) as ever.
TEST_F(GdiTest, TextIsUtf8WhereItIsElseTheWindowsCodePage) {
  const QImage windows = TextImage("\xe9t\xe9 \x80");               // "été €" in code page 1252
  const QImage utf8 = TextImage("\xc3\xa9t\xc3\xa9 \xe2\x82\xac");  // the same in UTF-8
  EXPECT_EQ(windows, utf8);
  EXPECT_NE(windows, TextImage("ete E"));
  // A byte that starts no whole UTF-8 character keeps the whole text in the
  // code page: "Ã" and "©" there, not "é".
  EXPECT_NE(TextImage("\xc3\xa9 \xe9"), TextImage("\xe9 \xe9"));
}

// Draws "Hg" at (x, y) with the alignment and escapement; gives the ink's box.
QRect DrawnText(UINT align, int escapement, int bkMode = TRANSPARENT) {
  HDC hdc = CreateImageDC(300, 300);
  LOGFONT logFont = SerifFont(40);
  logFont.lfEscapement = static_cast<std::int16_t>(escapement);
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  SetTextAlign(hdc, align);
  SetBkMode(hdc, bkMode);
  SetBkColor(hdc, RGB(255, 255, 0));
  TextOut(hdc, 150, 150, "Hg", 2);
  QRect box = Ink(hdc);
  SelectObject(hdc, previous);
  DeleteObject(font);
  DeleteDC(hdc);
  return box;
}

TEST_F(GdiTest, TextStandsWhereItsAlignmentPutsIt) {
  QRect leftTop = DrawnText(TA_LEFT | TA_TOP, 0);
  EXPECT_GE(leftTop.left(), 150);
  EXPECT_LE(leftTop.left(), 153);
  EXPECT_GE(leftTop.top(), 150);
  EXPECT_LE(leftTop.top(), 165);

  QRect rightBaseline = DrawnText(TA_RIGHT | TA_BASELINE, 0);
  EXPECT_LE(rightBaseline.right(), 150);
  EXPECT_GE(rightBaseline.right(), 146);
  // Only the descender of "g" goes below the baseline.
  EXPECT_LT(rightBaseline.top(), 130);
  EXPECT_GT(rightBaseline.bottom(), 150);
  EXPECT_LT(rightBaseline.bottom(), 162);

  QRect centreBottom = DrawnText(TA_CENTER | TA_BOTTOM, 0);
  EXPECT_LE(centreBottom.bottom(), 150);
  EXPECT_NEAR(centreBottom.center().x(), 150, 3);
}

TEST_F(GdiTest, TextTurnsCounterClockwiseAroundTheReferencePoint) {
  QRect flat = DrawnText(TA_LEFT | TA_BASELINE, 0);
  QRect up = DrawnText(TA_LEFT | TA_BASELINE, 900);
  // Turned by 90 degrees the text runs upward from the reference point and
  // stands to its left.
  EXPECT_NEAR(up.width(), flat.height(), 2);
  EXPECT_NEAR(up.height(), flat.width(), 2);
  EXPECT_LE(up.bottom(), 153);
  EXPECT_LT(up.top(), 150 - flat.width() + 5);
  EXPECT_LE(up.left(), 150 - 20);
  EXPECT_GT(up.right(), 150);  // the descender
  QRect down = DrawnText(TA_LEFT | TA_BASELINE, 2700);
  EXPECT_GE(down.top(), 147);
  EXPECT_GE(down.right(), 150 + 20);
}

// TextOut on an image draws the glyphs of a text one by one where the
// face allows it; the pixels are those of Qt's own drawing of the text, in
// every face, size, width, weight and turn, with every letter of the code
// page, and the text stands where its width, as Qt measures it, puts it.
TEST_F(GdiTest, TextOnAnImageHasThePixelsOfQtsOwnTextDrawing) {
  struct Case {
    const char* face;
    int height, width, weight, escapement;
    const char* text;
  };
  const Case cases[] = {
      {"Times New Roman", 21, 0, FW_BOLD, 0, "Multi-linear regression curve-fit"},
      {"Times New Roman", 40, 18, FW_BOLD, 900, "(Thousands) 1988"},
      {"Times New Roman", -15, 0, FW_NORMAL, 2700, "fi fl ffi AV To Wa"},
      {"Arial", 33, 9, FW_NORMAL, 450, "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e"},
      {"Courier New", 25, 30, 900, 330, "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9e\x9f"},
      {"Tms Rmn", 60, 0, FW_BOLD, 1800, "\xa0\xa1\xbf\xc0\xc9\xd6\xdf\xe0\xe9\xf1\xf6\xfc\xff"},
      {"DejaVu Sans", 30, 0, FW_NORMAL, 0, "fi ffl office"},  // a face with ligatures
      {"Times New Roman", 30, 0, FW_NORMAL, 0, "soft\xadhyphen\ttab"},
  };
  for (const Case& c : cases) {
    LOGFONT logFont{};
    logFont.lfHeight = static_cast<std::int16_t>(c.height);
    logFont.lfWidth = static_cast<std::int16_t>(c.width);
    logFont.lfWeight = static_cast<std::int16_t>(c.weight);
    logFont.lfEscapement = static_cast<std::int16_t>(c.escapement);
    std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "%s", c.face);
    HDC hdc = CreateImageDC(700, 700);
    HFONT font = CreateFontIndirect(&logFont);
    HGDIOBJ previous = SelectObject(hdc, font);
    SetTextAlign(hdc, TA_CENTER | TA_BASELINE);  // which puts the text by its width
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 128));
    const int length = static_cast<int>(std::strlen(c.text));
    TextOut(hdc, 350, 350, c.text, length);

    QImage expected(700, 700, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
      QPainter painter(&expected);
      gdi::PreparePainter(painter);
      painter.translate(350, 350);
      painter.rotate(-c.escapement / 10.0);
      const QFont font = gdi::RealizeFont(logFont, 1, 1, 96);
      const QString text = gdi::AnsiToUnicode(c.text, length);
      painter.setFont(font);
      painter.setPen(QColor(0, 0, 128));
      painter.drawText(QPoint(-QFontMetrics(font).horizontalAdvance(text) / 2, 0), text);
    }
    const QImage& drawn = *ImageOfDC(hdc);
    int different = 0, ink = 0;
    for (int y = 0; y < 700; ++y) {
      for (int x = 0; x < 700; ++x) {
        different += drawn.pixel(x, y) != expected.pixel(x, y);
        ink += expected.pixel(x, y) != qRgb(255, 255, 255);
      }
    }
    EXPECT_GT(ink, 100) << c.face << " " << c.text;
    EXPECT_EQ(different, 0) << c.face << " " << c.text;
    SelectObject(hdc, previous);
    DeleteObject(font);
    DeleteDC(hdc);
  }
}

TEST_F(GdiTest, AFreshDeviceContextPutsTextOnAnOpaqueBox) {
  HDC hdc = CreateImageDC(200, 100);
  LOGFONT logFont = SerifFont(30);
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  HGDIOBJ previousBrush = SelectObject(hdc, grey);
  SelectObject(hdc, GetStockObject(NULL_PEN));
  Rectangle(hdc, 0, 0, 201, 101);
  SelectObject(hdc, previousBrush);
  DWORD extent = GetTextExtent(hdc, "Box", 3);
  TextOut(hdc, 20, 20, "Box", 3);
  // The cell of the text is white, the grey around it untouched.
  EXPECT_EQ(GetImagePixel(hdc, 21, 21), kWhite);
  EXPECT_EQ(GetImagePixel(hdc, 20 + LOWORD(extent) - 1, 20 + HIWORD(extent) - 1), kWhite);
  EXPECT_EQ(GetImagePixel(hdc, 20 + LOWORD(extent) + 1, 21), RGB(128, 128, 128));
  EXPECT_EQ(GetImagePixel(hdc, 21, 20 + HIWORD(extent) + 1), RGB(128, 128, 128));
  SelectObject(hdc, previous);
  DeleteObject(font);
  DeleteObject(grey);
  DeleteDC(hdc);
}

TEST_F(GdiTest, FontsFollowTheMapping) {
  HDC hdc = CreateImageDC(400, 200);
  SetMapMode(hdc, MM_ANISOTROPIC);
  SetWindowExt(hdc, 200, 100);
  SetViewportExt(hdc, 400, 200);
  LOGFONT logFont = SerifFont(40);
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  SetBkMode(hdc, OPAQUE);
  SetBkColor(hdc, RGB(255, 255, 0));
  TextOut(hdc, 10, 10, "H", 1);
  // The opaque box is the cell: 40 logical units, 80 pixels.
  QRect box = Ink(hdc);
  EXPECT_EQ(box.top(), 20);
  EXPECT_NEAR(box.height(), 80, 2);
  EXPECT_NEAR(HIWORD(GetTextExtent(hdc, "H", 1)), 40, 1);
  SelectObject(hdc, previous);
  DeleteObject(font);
  DeleteDC(hdc);
}

// ---- The recording log ----------------------------------------------------

TEST_F(GdiTest, RecordingLogWritesEveryCallAsOneLine) {
  HDC hdc = CreateRecordingDC(640, 480);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 640);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 480);
  SetMapMode(hdc, MM_ANISOTROPIC);
  SetWindowExt(hdc, 640, -480);
  SetViewportExt(hdc, 640, -480);
  SetViewportOrg(hdc, 10, 20);
  SetROP2(hdc, R2_COPYPEN);
  SetTextAlign(hdc, TA_CENTER | TA_BASELINE);
  SetTextColor(hdc, RGB(0x12, 0xAB, 0xEF));
  const POINT triangle[] = {{1, 2}, {3, 4}, {5, -6}};
  Polygon(hdc, triangle, 3);
  MoveTo(hdc, 7, 8);
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  LineTo(hdc, 9, 10);
  Ellipse(hdc, 1, 2, 30, 40);
  SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Ellipse(hdc, 1, 2, 30, 40);
  SelectObject(hdc, previousPen);
  SelectObject(hdc, previousBrush);
  LOGFONT logFont = SerifFont(21);
  logFont.lfEscapement = 900;
  std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "A \"B\"\\C");
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previousFont = SelectObject(hdc, font);
  TextOut(hdc, 100, 200, "say \"hi\"\\\x01\xe9", 11);
  SelectObject(hdc, previousFont);
  SetStretchBltMode(hdc, COLORONCOLOR);
  GdiStretchImage(hdc, 1, 2, 30, 40, 0, 0, 5, 6, QImage(5, 6, QImage::Format_RGB32));
  Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  // Calls that are not drawing or state of the log leave no line.
  SetBkMode(hdc, TRANSPARENT);
  SetWindowOrg(hdc, 1, 1);
  GetTextExtent(hdc, "x", 1);
  EXPECT_EQ(RecordingLog(hdc),
            "setmapmode 8\n"
            "setwindowext 640 -480\n"
            "setviewportext 640 -480\n"
            "setviewportorg 10 20\n"
            "setrop2 13\n"
            "settextalign 30\n"
            "settextcolor 12ABEF\n"
            "polygon 3 1 2 3 4 5 -6 pen 0 000000 brush FFFFFF\n"
            "moveto 7 8\n"
            "lineto 9 10 pen 4 FF0000\n"
            "ellipse 1 2 30 40 pen 4 FF0000 brush 000080\n"
            "ellipse 1 2 30 40 pen 4 FF0000 brush NULL\n"
            "textout 100 200 \"say \\\"hi\\\"\\\\\\x01\\xe9\" font 21 0 900 700 \"A \\\"B\\\"\\\\C\"\n"
            "setstretchbltmode 3\n"
            "stretchdibits 1 2 30 40 0 0 5 6\n"
            "escape STARTDOC \"KORVELT JOB\"\n"
            "escape NEWFRAME\n"
            "escape ENDDOC\n");
  ClearRecordingLog(hdc);
  EXPECT_EQ(RecordingLog(hdc), "");
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
  DeleteDC(hdc);
}

// ---- Paged, SVG and bitmap devices ----------------------------------------

int PdfPages(const std::string& path) {
  std::string pdf = ReadAll(path);
  int pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

void DrawSomething(HDC hdc) {
  MoveTo(hdc, 100, 100);
  LineTo(hdc, 1000, 1000);
  TextOut(hdc, 200, 200, "page", 4);
}

TEST_F(GdiTest, PdfPagesGoOutAtNewFrame) {
  std::string path = TempPath("pages.pdf");
  std::filesystem::remove(path);
  HDC hdc = CreatePdfDC(path.c_str(), 2400, 3150);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 2400);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 3150);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 300);
  EXPECT_GT(Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr), 0);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  // Drawn after the last page was sent out: the printer never got it.
  DrawSomething(hdc);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(path), 2);
  // The job's name is the document's title, in UTF-16.
  std::string title;
  for (char c : std::string("KORVELT JOB")) title += std::string(1, '\0') + c;
  EXPECT_NE(ReadAll(path).find(title), std::string::npos);
}

TEST_F(GdiTest, PdfDrawnWithoutAJobIsOnePage) {
  std::string path = TempPath("single.pdf");
  std::filesystem::remove(path);
  HDC hdc = CreatePdfDC(path.c_str(), 0, 0);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 2480);  // A4 at 300 dots per inch
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 3508);
  DrawSomething(hdc);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(path), 1);
  // A job that sends out no page still leaves a document of one page.
  std::string empty = TempPath("empty_job.pdf");
  hdc = CreatePdfDC(empty.c_str(), 0, 0);
  Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
  DrawSomething(hdc);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(empty), 1);
}

// A page is kept until NEWFRAME only while it is small: past its first 256
// calls it goes out as it is drawn, so that memory does not grow with it,
// and then it can no longer be dropped at ENDDOC.
TEST_F(GdiTest, ALargePdfPageGoesOutAsItIsDrawn) {
  struct Case {
    int callsOnTheFirstPage, callsAfterTheLastNewFrame, pages;
  } cases[] = {{300, 10, 1}, {10, 10, 1}, {300, 300, 2}, {2000, 0, 1}};
  for (const Case& c : cases) {
    std::string path = TempPath("large.pdf");
    std::filesystem::remove(path);
    HDC hdc = CreatePdfDC(path.c_str(), 2400, 3150);
    Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
    for (int i = 0; i < c.callsOnTheFirstPage; ++i) LineTo(hdc, i, 3000 - i);
    Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
    for (int i = 0; i < c.callsAfterTheLastNewFrame; ++i) LineTo(hdc, 3000 - i, i);
    Escape(hdc, ENDDOC, 0, nullptr, nullptr);
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(PdfPages(path), c.pages) << c.callsOnTheFirstPage << " " << c.callsAfterTheLastNewFrame;
  }
}

// A file that cannot be written whole is a failure of DeleteDC, which
// completes it: a folder that does not exist, or a full disk.
TEST_F(GdiTest, VectorFilesThatCannotBeWrittenFailAtDeleteDC) {
  for (const char* path : {"/nonexistent-folder/out", "/dev/full"}) {
    HDC svg = CreateSvgDC(path, 320, 230);
    ASSERT_NE(svg, nullptr);
    DrawSomething(svg);
    EXPECT_FALSE(DeleteDC(svg)) << path;
    HDC pdf = CreatePdfDC(path, 0, 0);
    ASSERT_NE(pdf, nullptr);
    DrawSomething(pdf);
    EXPECT_FALSE(DeleteDC(pdf)) << path;
  }
  std::string path = TempPath("written.svg");
  HDC svg = CreateSvgDC(path.c_str(), 320, 230);
  DrawSomething(svg);
  EXPECT_TRUE(DeleteDC(svg));
}

TEST_F(GdiTest, APrinterPageIsItsPrintableAreaAt300DotsPerInch) {
  std::string path = TempPath("printer.pdf");
  std::filesystem::remove(path);
  auto* printer = new QPrinter(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(path));
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  printer->setPageOrientation(QPageLayout::Landscape);
  HDC hdc = CreatePrinterDC(printer);
  // A4 less 20 mm each way, turned: 277 x 190 mm.
  EXPECT_NEAR(GetDeviceCaps(hdc, HORZRES), 3272, 2);
  EXPECT_NEAR(GetDeviceCaps(hdc, VERTRES), 2244, 2);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 300);
  Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(path), 2);
}

TEST_F(GdiTest, SvgIsWrittenWhenTheDeviceContextIsDeleted) {
  std::string path = TempPath("drawing.svg");
  std::filesystem::remove(path);
  HDC hdc = CreateSvgDC(path.c_str(), 320, 230);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 320);
  LOGFONT logFont = SerifFont(21);
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  DrawSomething(hdc);
  SelectObject(hdc, previous);
  DeleteObject(font);
  DeleteDC(hdc);
  std::string svg = ReadAll(path);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("320"), std::string::npos);
  EXPECT_NE(svg.find("Liberation Serif"), std::string::npos);
  EXPECT_NE(svg.find("page"), std::string::npos);
}

// The image device context saved as the PNG file name holds every pixel
// of its image.
void ExpectSavedPngHoldsTheImage(HDC hdc, const std::string& name) {
  SCOPED_TRACE(name);
  const QImage& image = *ImageOfDC(hdc);
  const std::string path = TempPath(name);
  std::filesystem::remove(path);
  ASSERT_TRUE(SaveImageDC(hdc, path.c_str()));
  QImage saved = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), image.size());
  int different = 0;
  for (int y = 0; y < saved.height(); ++y) {
    for (int x = 0; x < saved.width(); ++x) different += saved.pixel(x, y) != image.pixel(x, y);
  }
  EXPECT_EQ(different, 0);
}

// Whatever number of colours the picture holds, the PNG file holds its
// pixels: up to 256 are written through a palette of 1, 2, 4 or 8 bits a
// pixel (the odd width leaves the last byte of each row part filled), more
// as they are.
TEST_F(GdiTest, SavedPngHoldsThePixelsOfTheImage) {
  for (int colours : {1, 2, 3, 4, 5, 16, 17, 256, 257, 70000}) {
    HDC hdc = CreateImageDC(301, 240);
    QImage* image = ImageOfDC(hdc);
    for (int y = 0; y < image->height(); ++y) {
      for (int x = 0; x < image->width(); ++x) {
        int n = (y * image->width() + x) % colours;
        image->setPixel(x, y, qRgb(n & 0xFF, (n >> 8) & 0xFF, 255 - (n & 0x7F)));
      }
    }
    ExpectSavedPngHoldsTheImage(hdc, "colours_" + std::to_string(colours) + ".png");
    DeleteDC(hdc);
  }
}

// Colours that first appear further down the picture widen the rows
// written before them, from 1 bit a pixel up to 8: the file still holds
// every pixel.
TEST_F(GdiTest, SavedPngHoldsColoursMetLate) {
  for (int colours : {3, 4, 5, 16, 17, 256}) {
    HDC hdc = CreateImageDC(301, 240);
    QImage* image = ImageOfDC(hdc);
    for (int y = 0; y < image->height(); ++y) {
      // Row y may use the first 2 + y * (colours - 2) / 200 colours, all of
      // them from row 200 on.
      const int allowed = std::min(colours, 2 + y * (colours - 2) / 200);
      for (int x = 0; x < image->width(); ++x) {
        const int n = (x * 7 + y * 3) % allowed;
        image->setPixel(x, y, qRgb(n, 255 - n, (n * 37) & 0xFF));
      }
    }
    ExpectSavedPngHoldsTheImage(hdc, "late_" + std::to_string(colours) + ".png");
    DeleteDC(hdc);
  }
}

// The pixels of a large image go back to a pool when it is let go, for the
// next image of about its size, which is white however the one before was
// left: saved and let go (its drawing made white again), drawn on after it
// was saved, never saved, written through ImageOfDC, or covered by so many
// spans of other colours that they are not kept.
TEST_F(GdiTest, AnImageMadeAfterAnotherIsWhite) {
  enum class Then { Saved, DrawnAfterSaving, NotSaved, Noise };
  struct Case {
    const char* what;
    Then then;
    int width, height;  // of the image after
  };
  const Case cases[] = {
      {"saved", Then::Saved, 1600, 1150},
      {"saved, then a smaller one", Then::Saved, 1500, 1200},
      {"saved, then a larger one", Then::Saved, 1601, 1150},
      {"drawn on after it was saved", Then::DrawnAfterSaving, 1600, 1150},
      {"not saved", Then::NotSaved, 1600, 1150},
      {"noise", Then::Noise, 1600, 1150},
  };
  const std::string path = TempPath("pool.png");
  for (const Case& c : cases) {
    HDC first = CreateImageDC(1600, 1150);
    HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
    HGDIOBJ previousBrush = SelectObject(first, brush);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HGDIOBJ previousPen = SelectObject(first, pen);
    Rectangle(first, 100, 100, 900, 700);
    MoveTo(first, 0, 1149);
    LineTo(first, 1599, 0);
    if (c.then == Then::Noise) {
      QImage* image = ImageOfDC(first);
      for (int y = 0; y < image->height(); ++y) {
        for (int x = y % 2; x < image->width(); x += 2) image->setPixel(x, y, qRgb(0, 0, 0));
      }
    }
    if (c.then != Then::NotSaved) {
      std::filesystem::remove(path);
      ASSERT_TRUE(SaveImageDC(first, path.c_str())) << c.what;
    }
    if (c.then == Then::DrawnAfterSaving) Rectangle(first, 1000, 800, 1500, 1100);
    SelectObject(first, previousBrush);
    SelectObject(first, previousPen);
    DeleteObject(brush);
    DeleteObject(pen);
    DeleteDC(first);

    HDC next = CreateImageDC(c.width, c.height);
    const QImage& image = *ImageOfDC(next);
    int notWhite = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) notWhite += row[x] != 0xFFFFFFFFu;
    }
    EXPECT_EQ(notWhite, 0) << c.what;
    DeleteDC(next);
  }
}

// A PNG file that cannot be written in full is a failure: a folder that is
// not there, and a device that takes no byte.
TEST_F(GdiTest, SavingAPngThatCannotBeWrittenFails) {
  HDC hdc = CreateImageDC(64, 48);
  EXPECT_FALSE(SaveImageDC(hdc, "/nonexistent/korvelt/out.png"));
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(SaveImageDC(hdc, "/dev/full"));
  }
  DeleteDC(hdc);
}

QImage TwoByTwo() {
  QImage image(2, 2, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(1, 0, qRgb(0, 255, 0));
  image.setPixel(0, 1, qRgb(0, 0, 255));
  image.setPixel(1, 1, qRgb(0, 0, 0));
  return image;
}

TEST_F(GdiTest, StretchBltCopiesFromAMemoryDeviceContext) {
  HBITMAP bitmap = CreateBitmapFromImage(TwoByTwo());
  BITMAP info{};
  EXPECT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmBitsPixel, 32);

  HDC screen = CreateImageDC(20, 20);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  EXPECT_NE(previous, nullptr);
  EXPECT_TRUE(StretchBlt(screen, 4, 4, 8, 8, memory, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(GetImagePixel(screen, 4, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 7, 7), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 8, 4), RGB(0, 255, 0));
  EXPECT_EQ(GetImagePixel(screen, 4, 8), RGB(0, 0, 255));
  EXPECT_EQ(GetImagePixel(screen, 11, 11), RGB(0, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 12, 12), kWhite);
  EXPECT_EQ(SelectObject(memory, previous), bitmap);
  DeleteDC(memory);
  DeleteDC(screen);
  DeleteObject(bitmap);
}

TEST_F(GdiTest, LoadBitmapFindsTheInstancesBitmapWithoutRegardToCase) {
  QImage picture(3, 2, QImage::Format_Indexed8);
  picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  picture.fill(0);
  picture.setPixel(2, 1, 1);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "BMP"));
  const BinaryResource bitmaps[] = {
      {"Splash", reinterpret_cast<const unsigned char*>(bmp.constData()), static_cast<unsigned>(bmp.size())}};
  static ResourceTable table{};
  table.bitmaps = bitmaps;
  table.bitmapCount = 1;
  HINSTANCE instance = MakeInstance(table);

  EXPECT_EQ(LoadBitmap(instance, "NOSUCH"), nullptr);
  HBITMAP bitmap = LoadBitmap(instance, "SPLASH");
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmBitsPixel, 8);
  HDC screen = CreateImageDC(6, 4);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  StretchBlt(screen, 0, 0, 6, 4, memory, 0, 0, 3, 2, SRCCOPY);
  EXPECT_EQ(GetImagePixel(screen, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 5, 3), RGB(0, 0, 255));
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteDC(screen);
  DeleteObject(bitmap);

  // The program's own splash picture.
  HBITMAP splash = LoadBitmap(MakeInstance(ProgramResources()), "PLEXOBMP");
  ASSERT_NE(splash, nullptr);
  GetObject(splash, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 540);
  EXPECT_EQ(info.bmHeight, 426);
  EXPECT_EQ(info.bmBitsPixel, 8);
  DeleteObject(splash);
}

TEST_F(GdiTest, ShrinkingKeepsDarkLinesInTheDefaultStretchMode) {
  // A white picture of 8 x 8 with one black column at x 3: halved, the
  // default mode keeps the line, COLORONCOLOR may drop it.
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < 8; ++y) picture.setPixel(3, y, qRgb(0, 0, 0));
  HBITMAP bitmap = CreateBitmapFromImage(picture);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  HDC screen = CreateImageDC(4, 4);
  StretchBlt(screen, 0, 0, 4, 4, memory, 0, 0, 8, 8, SRCCOPY);
  EXPECT_EQ(GetImagePixel(screen, 1, 2), kBlack);
  EXPECT_EQ(GetImagePixel(screen, 0, 2), kWhite);
  EXPECT_EQ(SetStretchBltMode(screen, WHITEONBLACK), BLACKONWHITE);
  StretchBlt(screen, 0, 0, 4, 4, memory, 0, 0, 8, 8, SRCCOPY);
  EXPECT_EQ(GetImagePixel(screen, 1, 2), kWhite);
  // Mirrored: a destination that runs right to left.
  HDC wide = CreateImageDC(8, 8);
  StretchBlt(wide, 7, 0, -8, 8, memory, 0, 0, 8, 8, SRCCOPY);
  EXPECT_EQ(GetImagePixel(wide, 4, 0), kBlack);
  EXPECT_EQ(GetImagePixel(wide, 3, 0), kWhite);
  SelectObject(memory, previous);
  DeleteDC(wide);
  DeleteDC(screen);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

TEST_F(GdiTest, StretchImageTakesItsSourceRectangleFromTheBottom) {
  HDC hdc = CreateImageDC(10, 10);
  // Source (0, 0, 1, 1) of a bottom-up bitmap is its bottom left pixel.
  GdiStretchImage(hdc, 0, 0, 4, 4, 0, 0, 1, 1, TwoByTwo());
  EXPECT_EQ(GetImagePixel(hdc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetImagePixel(hdc, 3, 3), RGB(0, 0, 255));
  EXPECT_EQ(GetImagePixel(hdc, 4, 4), kWhite);
  // The whole bitmap, stretched, stands the right way up.
  GdiStretchImage(hdc, 0, 0, 10, 10, 0, 0, 2, 2, TwoByTwo());
  EXPECT_EQ(GetImagePixel(hdc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(hdc, 8, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetImagePixel(hdc, 1, 8), RGB(0, 0, 255));
  DeleteDC(hdc);
}

TEST_F(GdiTest, DrawingIntoAWindowsImage) {
  QImage window(30, 30, QImage::Format_RGB32);
  window.fill(Qt::white);
  HDC hdc = CreateImageTargetDC(&window);
  EXPECT_EQ(ImageOfDC(hdc), &window);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ previous = SelectObject(hdc, brush);
  Ellipse(hdc, 5, 5, 25, 25);
  MoveTo(hdc, 0, 0);
  LineTo(hdc, 29, 0);
  SelectObject(hdc, previous);
  DeleteObject(brush);
  // Another device context on the same image draws after the first.
  HDC second = CreateImageTargetDC(&window);
  MoveTo(second, 0, 29);
  LineTo(second, 29, 29);
  Ellipse(second, 0, 0, 4, 4);
  DeleteDC(second);
  DeleteDC(hdc);
  EXPECT_EQ(window.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(window.pixel(10, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(window.pixel(10, 29) & 0xFFFFFF, 0u);
}

// A window's image on a screen of twice the pixels: the program draws in its
// units as on any window, and every shape covers the pixels that its units
// become, as if the picture at 1 were doubled; what the program reads back
// (the device's size, LPtoDP, text extents) is in its units.
TEST_F(GdiTest, AnImageOfTwiceThePixelsIsDrawnInTheProgramsUnits) {
  struct Shape {
    const char* what;
    std::function<void(HDC)> draw;
    int roundedPixels;  // where a wide pen's round joins fall otherwise on finer pixels
  };
  auto withPen = [](HDC hdc, int style, int width, const std::function<void()>& draw) {
    HPEN pen = CreatePen(style, width, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(hdc, pen), oldBrush = SelectObject(hdc, brush);
    draw();
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  };
  const Shape shapes[] = {
      {"rectangle", [&](HDC h) { withPen(h, PS_SOLID, 1, [h] { Rectangle(h, 5, 4, 30, 20); }); }, 0},
      {"rectangle of a wide pen",
       [&](HDC h) { withPen(h, PS_SOLID, 3, [h] { Rectangle(h, 5, 4, 30, 20); }); }, 4},
      {"rectangle without a pen", [&](HDC h) { withPen(h, PS_NULL, 1, [h] { Rectangle(h, 5, 4, 30, 20); }); },
       0},
      {"polygon",
       [&](HDC h) {
         POINT points[] = {{3, 3}, {33, 3}, {33, 25}, {3, 25}};
         withPen(h, PS_SOLID, 1, [h, &points] { Polygon(h, points, 4); });
       },
       0},
  };
  for (const Shape& shape : shapes) {
    QImage atOne(40, 30, QImage::Format_RGB32), atTwo(80, 60, QImage::Format_RGB32);
    atOne.fill(Qt::white);
    atTwo.fill(Qt::white);
    HDC one = CreateImageTargetDC(&atOne), two = CreateImageTargetDC(&atTwo, 2.0);
    shape.draw(one);
    shape.draw(two);
    DeleteDC(one);
    DeleteDC(two);
    int wrong = 0;
    for (int y = 0; y < atTwo.height(); ++y)
      for (int x = 0; x < atTwo.width(); ++x) wrong += atTwo.pixel(x, y) != atOne.pixel(x / 2, y / 2);
    EXPECT_LE(wrong, shape.roundedPixels) << shape.what;
  }

  // A line: the middle of it, whatever its round ends do.
  for (int width : {1, 3}) {
    QImage atOne(40, 30, QImage::Format_RGB32), atTwo(80, 60, QImage::Format_RGB32);
    atOne.fill(Qt::white);
    atTwo.fill(Qt::white);
    HDC one = CreateImageTargetDC(&atOne), two = CreateImageTargetDC(&atTwo, 2.0);
    for (HDC h : {one, two}) {
      withPen(h, PS_SOLID, width, [h] {
        MoveTo(h, 2, 10);
        LineTo(h, 38, 10);
      });
    }
    DeleteDC(one);
    DeleteDC(two);
    int wrong = 0;
    for (int y = 0; y < atTwo.height(); ++y)
      for (int x = 20; x < 60; ++x) wrong += atTwo.pixel(x, y) != atOne.pixel(x / 2, y / 2);
    EXPECT_EQ(wrong, 0) << "line of width " << width;
  }

  QImage atOne(40, 30, QImage::Format_RGB32), atTwo(80, 60, QImage::Format_RGB32);
  HDC one = CreateImageTargetDC(&atOne), two = CreateImageTargetDC(&atTwo, 2.0);
  EXPECT_EQ(GetDeviceCaps(two, HORZRES), 40);
  EXPECT_EQ(GetDeviceCaps(two, VERTRES), 30);
  for (HDC h : {one, two}) {
    SetMapMode(h, MM_ANISOTROPIC);
    SetWindowExt(h, 3200, 2300);
    SetViewportExt(h, 40, -30);
    SetViewportOrg(h, 0, 30);
  }
  POINT atOnePoint{1600, 1150}, atTwoPoint{1600, 1150};
  LPtoDP(one, &atOnePoint, 1);
  LPtoDP(two, &atTwoPoint, 1);
  EXPECT_EQ(atTwoPoint.x, atOnePoint.x);
  EXPECT_EQ(atTwoPoint.y, atOnePoint.y);
  // Text measured as the viewer draws it, one logical unit to a device unit.
  for (HDC h : {one, two}) SetWindowExt(h, 40, -30);
  DWORD extentAtOne = GetTextExtent(one, "Revenues", 8), extentAtTwo = GetTextExtent(two, "Revenues", 8);
  EXPECT_GT(LOWORD(extentAtOne), 20);
  EXPECT_EQ(extentAtTwo, extentAtOne);
  DeleteDC(one);
  DeleteDC(two);
}

}  // namespace
