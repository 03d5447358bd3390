// GDI: objects selected into device contexts, and deleted while selected.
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

// Checks what selecting and deleting GDI objects gives back, then draws with an already deleted
// pen on an image device context and reads a pixel to show that the pen still works.
TEST_F(GdiTest, SelectObjectGivesBackThePreviousObject) {
  HDC hdc = CreateImageDC(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  LOGFONT logFont{};
  logFont.lfHeight = 20;
  HFONT font = CreateFontIndirect(&logFont);

  // Pen, brush and font are held separately, so each call returns the stock object of its own
  // kind, not the object selected just before.
  EXPECT_EQ(SelectObject(hdc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(hdc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(hdc, font), GetStockObject(SYSTEM_FONT));
  // Reselecting the stock objects also releases the created ones, so the deletions below act on
  // objects no longer in use.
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
  // The null result means nothing was selected, so the bitmap can be deleted without first being
  // swapped out.
  EXPECT_EQ(SelectObject(hdc, bitmap), nullptr);
  DeleteObject(bitmap);
  DeleteDC(hdc);
}

// Deletion succeeds at once but takes effect only when the pen is deselected.
TEST_F(GdiTest, AnObjectDeletedWhileSelectedStaysUntilLetGo) {
  HDC hdc = CreateImageDC(20, 5);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ previous = SelectObject(hdc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  MoveTo(hdc, 0, 2);
  LineTo(hdc, 10, 2);
  // The line covers x 0 to 9 on row 2; red at x 5 rules out the default black pen.
  EXPECT_EQ(GetImagePixel(hdc, 5, 2), RGB(255, 0, 0));
  // This releases the deleted pen, so its handle must not be used afterwards.
  SelectObject(hdc, previous);
  DeleteDC(hdc);
}

}  // namespace
