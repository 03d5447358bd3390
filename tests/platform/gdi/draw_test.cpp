// GDI: where the pixels of lines, wide pens, raster operations, polygons
// and ellipses land.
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

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user.h"
#include "platform/user/user_internal.h"
#include "tests/platform/gdi/gdi_test_support.h"

namespace {

using namespace gditest;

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

}  // namespace
