// GDI: the mapping modes, the state calls and their previous values, saved
// states, and the attributes a printer page starts from.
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

// Checks a device context's state from outside: points go through LPtoDP or a drawn line, and
// stored values are read from what the setters return, which is the value they replace. A row of
// the table holds a mode, extents, a viewport origin, one logical point and the device point it
// must give. The mode is set before the extents, because text mode ignores them. The last test
// relies on the setters' results to compare a printer context after NEWFRAME with an image
// context, which has no pages.
struct MappingCase {
  const char* what;
  int mode;
  int windowExtX, windowExtY, viewportExtX, viewportExtY, viewportOrgX, viewportOrgY;
  int x, y;
  int deviceX, deviceY;
};

TEST_F(GdiTest, MapsLogicalToDevicePoints) {
  // Device = logical * viewport extent / window extent + viewport origin, with the window origin
  // left at 0. In the row turned over, x is 50 * 200 / 100 + 10 = 110 and y is 50 * -50 / 100 + 20
  // = -5. The stretched text lines give 3150 * 3150 / 3213, about 3088.2, hence 3088.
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
    // The inputs themselves must fit 16 bits; only the mapped value may leave the range, as 100 *
    // 1000 does before it becomes 32767.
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
  // The clamped end, 32767, lies far beyond the image's 200 pixels, so even the last column is
  // covered, though LineTo leaves out its end point.
  EXPECT_EQ(GetImagePixel(hdc, 199, 5), kBlack);
  DeleteDC(hdc);
}

TEST_F(GdiTest, StateCallsGiveBackThePreviousValue) {
  HDC hdc = CreateImageDC(10, 10);
  EXPECT_EQ(SetMapMode(hdc, MM_ANISOTROPIC), MM_TEXT);
  EXPECT_EQ(SetViewportOrg(hdc, 3, -4), MAKELPARAM(0, 0));
  // The previous pair comes back packed, x in the low word and y in the high one. The cast turns
  // -4 into 0xFFFC, so the value expected is 0xFFFC0003.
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
  // Each value set here differs from a new context's, so that a reset can be told from a value
  // kept.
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
  // Drops the lines of the setup, so that the comparison below also shows the reset writing no
  // lines of its own.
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
    // Each setter stores the default and returns the old value, so the comparisons hold on the
    // printer and fail on the image. Here the printer gives back 1 and 1, the image its 20 and 30.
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
  // Both contexts have let go by now: the printer at NEWFRAME, the image when the stock pen and
  // font were selected above.
  EXPECT_FALSE(gdi::IsLive(pen));
  EXPECT_FALSE(gdi::IsLive(font));
  DeleteDC(image);
  DeleteDC(printer);
}

}  // namespace
