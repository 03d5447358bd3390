// GDI: fonts, their heights and widths, faces found through fontconfig, and
// where text stands and how it turns.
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

}  // namespace
