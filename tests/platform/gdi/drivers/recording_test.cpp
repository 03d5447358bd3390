// GDI's recording device: every call as one line of the log.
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

// Drives one recording context through mapping, drawing, text, image and job calls, then compares
// the whole log with one expected string, so a missing, extra or reordered line fails. Selecting
// an object writes no line; the pen, brush or font in force is written at the end of the drawing
// lines that use it. Coordinates are logged as passed in, not mapped: MoveTo stays 7 8 although
// the viewport origin is 10 20.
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
  // Logged red first, as 12ABEF, although a COLORREF keeps red in its low byte.
  SetTextColor(hdc, RGB(0x12, 0xAB, 0xEF));
  const POINT triangle[] = {{1, 2}, {3, 4}, {5, -6}};
  // Nothing has been selected yet, so this line shows the defaults: a black pen of width 0 and a
  // white brush.
  Polygon(hdc, triangle, 3);
  MoveTo(hdc, 7, 8);
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  LineTo(hdc, 9, 10);
  Ellipse(hdc, 1, 2, 30, 40);
  // previousBrush already holds the context's first brush, so the one returned here can be
  // dropped.
  SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Ellipse(hdc, 1, 2, 30, 40);
  SelectObject(hdc, previousPen);
  SelectObject(hdc, previousBrush);
  LOGFONT logFont = SerifFont(21);
  logFont.lfEscapement = 900;
  std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "A \"B\"\\C");
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previousFont = SelectObject(hdc, font);
  // The length counts bytes: nine up to the backslash, then 0x01 and 0xE9. The log puts a
  // backslash before quotes and backslashes and writes the last two bytes as hex escapes.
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

}  // namespace
