// GDI: bitmaps copied and stretched between device contexts, bitmaps loaded
// from an instance, and images of windows.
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

// Draws small pictures whose pixels are known through the GDI calls and reads single pixels back
// to see where each one landed. TwoByTwo is the common source: red and green above, blue and black
// below, so that a flip or a shift shows in the colours. Bitmaps pass through a memory device
// context into an image device context, while window images are drawn on directly. Selected
// objects are swapped out again before they are deleted, an order GDI requires.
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
  // Each source pixel becomes a block of 4 x 4. Red covers 4 to 7 both ways, green starts at x 8,
  // blue at y 8, black ends at 11, and 12 is the first pixel outside, still white.
  EXPECT_TRUE(StretchBlt(screen, 4, 4, 8, 8, memory, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(GetImagePixel(screen, 4, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 7, 7), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 8, 4), RGB(0, 255, 0));
  EXPECT_EQ(GetImagePixel(screen, 4, 8), RGB(0, 0, 255));
  EXPECT_EQ(GetImagePixel(screen, 11, 11), RGB(0, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 12, 12), kWhite);
  // SelectObject returns the object it replaces, which shows that the bitmap was still selected;
  // only now may it be deleted.
  EXPECT_EQ(SelectObject(memory, previous), bitmap);
  DeleteDC(memory);
  DeleteDC(screen);
  DeleteObject(bitmap);
}

TEST_F(GdiTest, LoadBitmapFindsTheInstancesBitmapWithoutRegardToCase) {
  // Two colours in a palette of 8 bits, so that the loaded bitmap can be seen to keep its depth.
  // Only the bottom right pixel is blue, which also shows up a picture loaded upside down.
  QImage picture(3, 2, QImage::Format_Indexed8);
  picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  picture.fill(0);
  picture.setPixel(2, 1, 1);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  // The resource's bytes are a complete BMP written to memory, so the test needs no picture file.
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
  // Doubled in both directions, source pixel (2, 1) covers x 4 to 5 and y 2 to 3, so the far
  // corner (5, 3) is blue.
  StretchBlt(screen, 0, 0, 6, 4, memory, 0, 0, 3, 2, SRCCOPY);
  EXPECT_EQ(GetImagePixel(screen, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(screen, 5, 3), RGB(0, 0, 255));
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteDC(screen);
  DeleteObject(bitmap);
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
  // Each target pixel stands for two source columns: x 1 takes columns 2 and 3 and so holds the
  // black line, while x 0 takes columns 0 and 1, both white.
  EXPECT_EQ(GetImagePixel(screen, 1, 2), kBlack);
  EXPECT_EQ(GetImagePixel(screen, 0, 2), kWhite);
  // The call returns the mode that was in force, which proves that BLACKONWHITE is the default.
  // Under WHITEONBLACK the white of column 2 wins over the black of column 3, and the line is
  // gone.
  EXPECT_EQ(SetStretchBltMode(screen, WHITEONBLACK), BLACKONWHITE);
  StretchBlt(screen, 0, 0, 4, 4, memory, 0, 0, 8, 8, SRCCOPY);
  EXPECT_EQ(GetImagePixel(screen, 1, 2), kWhite);
  // Mirrored: a destination that runs right to left.
  HDC wide = CreateImageDC(8, 8);
  StretchBlt(wide, 7, 0, -8, 8, memory, 0, 0, 8, 8, SRCCOPY);
  // With the target starting at 7 and a width of -8, source column s lands on 7 - s: the black
  // column 3 on 4, and the white column 4 on 3.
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
  // Each source pixel now covers 5 x 5, so the three points read lie well inside the red, green
  // and blue blocks.
  EXPECT_EQ(GetImagePixel(hdc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetImagePixel(hdc, 8, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetImagePixel(hdc, 1, 8), RGB(0, 0, 255));
  DeleteDC(hdc);
}

TEST_F(GdiTest, DrawingIntoAWindowsImage) {
  QImage window(30, 30, QImage::Format_RGB32);
  window.fill(Qt::white);
  HDC hdc = CreateImageTargetDC(&window);
  // The device context draws into the caller's image itself and not into a copy, so the image must
  // outlive it.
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
  // The mask drops the top byte, which is no part of the colour in an RGB32 image.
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
  // Runs draw with a blue pen and a red brush, so that outline and filling can be told apart, then
  // restores the old objects before it deletes its own. With PS_NULL only the filling is drawn.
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
    // The same calls go to both images; the factor 2.0 alone makes the second one cover 80 x 60
    // pixels with 40 x 30 units.
    HDC one = CreateImageTargetDC(&atOne), two = CreateImageTargetDC(&atTwo, 2.0);
    shape.draw(one);
    shape.draw(two);
    DeleteDC(one);
    DeleteDC(two);
    // Counts the pixels of the large image that differ from the small one's pixel at half their
    // coordinates: (11, 9) is held against (5, 4). Only the wide pen is allowed any, four at most.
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
    // The line runs from pixel 4 to 76 in the large image; columns 20 to 59 keep well clear of
    // both ends. All rows are compared, so a line too thick or too thin is counted too.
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
    // The mapping mode comes first, because the extents can be set freely only in a mode such as
    // MM_ANISOTROPIC. The negative viewport height with its origin at 30 makes y run upwards.
    SetMapMode(h, MM_ANISOTROPIC);
    SetWindowExt(h, 3200, 2300);
    SetViewportExt(h, 40, -30);
    SetViewportOrg(h, 0, 30);
  }
  // The middle of the logical window: 1600 * 40 / 3200 gives x 20, and 30 - 1150 * 30 / 2300 gives
  // y 15. Doubled pixels must not show in either.
  POINT atOnePoint{1600, 1150}, atTwoPoint{1600, 1150};
  LPtoDP(one, &atOnePoint, 1);
  LPtoDP(two, &atTwoPoint, 1);
  EXPECT_EQ(atTwoPoint.x, atOnePoint.x);
  EXPECT_EQ(atTwoPoint.y, atOnePoint.y);
  // Text measured as the viewer draws it, one logical unit to a device unit.
  for (HDC h : {one, two}) SetWindowExt(h, 40, -30);
  DWORD extentAtOne = GetTextExtent(one, "Revenues", 8), extentAtTwo = GetTextExtent(two, "Revenues", 8);
  // Two empty extents would be equal as well, so the width in the low word is checked first. The
  // comparison of the whole values then covers the height in the high word too.
  EXPECT_GT(LOWORD(extentAtOne), 20);
  EXPECT_EQ(extentAtTwo, extentAtOne);
  DeleteDC(one);
  DeleteDC(two);
}

}  // namespace
