// GDI's image devices: PNG files saved from them, and fresh images.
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

}  // namespace
