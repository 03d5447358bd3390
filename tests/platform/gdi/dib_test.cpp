// The decoder behind StretchDIBits: every depth and both run-length codes
// give the pixels their bytes describe, and codes that leave the picture or
// end early draw nothing outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/bitmap/bitmap_fixtures.h"

using bitmap_fixtures::DecodeFile;
using bitmap_fixtures::FixturePath;
using bitmap_fixtures::PaletteRows;

namespace {

struct PictureCase {
  const char* file;
  std::vector<std::string> rows;  // top row first, palette indices
};

class DecodeFixture : public testing::TestWithParam<PictureCase> {};

TEST_P(DecodeFixture, GivesThePixelsItsBytesDescribe) {
  const PictureCase& c = GetParam();
  QImage image = DecodeFile(FixturePath(c.file));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(PaletteRows(image), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, DecodeFixture,
    testing::Values(PictureCase{"rle8_6x4_run_literal_delta_clip.rle",
                                {"777777", "000066", "550000", "111234"}},
                    PictureCase{"rle4_8x3_run_literal_delta.rle", {"000CDCD0", "6789ABB0", "12121345"}},
                    PictureCase{"bmp4_3x2_nibbles.bmp", {"F09", "123"}},
                    PictureCase{"bmp1_10x2_stripes.bmp", {"7700770077", "7070707070"}},
                    PictureCase{"bmp8_4x4_red_blue.bmp", {"1133", "1133", "1133", "1133"}},
                    // Run-length codes that leave the picture or stop short.
                    PictureCase{"malformed/rle8_delta_off_picture.rle", {"0000", "0000", "0000", "1100"}},
                    PictureCase{"malformed/rle8_literal_cut_short.rle", {"0000", "0000", "0000", "1230"}},
                    PictureCase{"malformed/rle8_no_end_of_picture.rle", {"0000", "0000", "0000", "1111"}},
                    PictureCase{"malformed/rle4_literal_past_row_end.rle", {"0000", "1234"}}),
    [](const testing::TestParamInfo<PictureCase>& info) {
      std::string name;
      for (const char* c = info.param.file; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace

TEST(DecodeDib, TwentyFourBitPixelsAreBlueGreenRedFromTheBottomRowUp) {
  QImage image = DecodeFile(FixturePath("bmp24_5x3_offbits_zero.bmp"));
  ASSERT_EQ(image.size(), QSize(5, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Pixel (x, y) counted from the bottom is red 40 x, green 80 y, blue 200.
      EXPECT_EQ(image.pixel(x, 2 - y), qRgb(40 * x, 80 * y, 200)) << x << "," << y;
    }
  }
}

TEST(DecodeDib, EightBitRowsArePaddedToWholeWords) {
  // 101 pixels a row take 104 bytes; index (x + y) & 255 at (x, y) from the bottom.
  QImage image = DecodeFile(FixturePath("bmp8_101x10_sizes_zero.bmp"));
  ASSERT_EQ(image.size(), QSize(101, 10));
  for (int y : {0, 9}) {
    for (int x : {0, 1, 100}) {
      int index = (x + y) & 255;
      EXPECT_EQ(image.pixel(x, 9 - y), qRgb(index, 255 - index, (index * 7) & 255)) << x << "," << y;
    }
  }
}

namespace {

// A DIB in memory: header, colour table and bits apart, as StretchDIBits
// takes them.
struct MemoryDib {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;

  MemoryDib(int width, int height, int bitCount, DWORD compression, std::vector<std::uint32_t> colours,
            std::vector<std::uint8_t> pixelBits, DWORD sizeImage = 0) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = compression;
    header.biSizeImage = sizeImage;
    header.biClrUsed = static_cast<DWORD>(colours.size());
    info.resize(40 + 4 * colours.size());
    std::memcpy(info.data(), &header, 40);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      info[40 + 4 * i] = colours[i] & 0xFF;
      info[40 + 4 * i + 1] = (colours[i] >> 8) & 0xFF;
      info[40 + 4 * i + 2] = (colours[i] >> 16) & 0xFF;
    }
    bits = std::move(pixelBits);
  }
  QImage Decode() const { return DecodeDib(reinterpret_cast<const BITMAPINFO*>(info.data()), bits.data()); }
};

}  // namespace

TEST(DecodeDib, AnIndexPastTheColourTableIsBlack) {
  // Two colours, blue and green (0xRRGGBB), and the pixels 0 1 5 1.
  MemoryDib dib(4, 1, 8, BI_RGB, {0x0000FF, 0x00FF00}, {0, 1, 5, 1});
  QImage image = dib.Decode();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0xFF));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0xFF, 0));
  EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0xFF, 0));
}

TEST(DecodeDib, PlainRowsAreReadOnlyAsFarAsTheImageSizeReaches) {
  // Three rows of 4 bytes, but biSizeImage says 4: only the bottom row is read.
  MemoryDib dib(4, 3, 8, BI_RGB, {0x000000, 0xFF0000}, {1, 1, 1, 1}, 4);
  QImage image = dib.Decode();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 2), qRgb(0xFF, 0, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0, 0));
}

TEST(DecodeDib, RunLengthCodeEndsWithTheImageSizeWithoutAnEndMark) {
  // A run of 3 and then bytes past biSizeImage that would draw a second row.
  MemoryDib dib(3, 2, 8, BI_RLE8, {0x000000, 0xFF0000, 0x00FF00}, {3, 1, 0, 0, 3, 2}, 2);
  QImage image = dib.Decode();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(2, 1), qRgb(0xFF, 0, 0));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(DecodeDib, RefusesWhatItCannotDraw) {
  struct Case {
    const char* what;
    MemoryDib dib;
  };
  const std::vector<Case> cases = {
      {"16 bits run-length compressed", MemoryDib(2, 2, 16, BI_RLE8, {}, {0, 1}, 2)},
      {"colour masks with 8 bits", MemoryDib(2, 2, 8, BI_BITFIELDS, {0, 0, 0}, std::vector<std::uint8_t>(8))},
      {"RLE8 with 4 bits", MemoryDib(2, 2, 4, BI_RLE8, {0}, {0, 1}, 2)},
      {"RLE4 with 8 bits", MemoryDib(2, 2, 8, BI_RLE4, {0}, {0, 1}, 2)},
      {"unknown compression", MemoryDib(2, 2, 8, 4, {0}, std::vector<std::uint8_t>(8))},
      {"no width", MemoryDib(0, 2, 8, BI_RGB, {0}, std::vector<std::uint8_t>(8))},
      {"top down and run-length compressed", MemoryDib(2, -2, 8, BI_RLE8, {0}, {0, 1}, 2)},
      {"wider than 16 bits", MemoryDib(40000, 1, 8, BI_RLE8, {0}, {0, 1}, 2)},
      // A few bytes of code for a picture of a thousand million pixels.
      {"too many pixels", MemoryDib(32767, 32767, 8, BI_RLE8, {0}, {0, 1}, 2)},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.dib.Decode().isNull()) << c.what;
  EXPECT_TRUE(DecodeDib(nullptr, cases[0].dib.bits.data()).isNull());
}

namespace {

// A picture of distinct colours: index (3x + 5y) & 255 at (x, y) from the
// bottom, with a grey ramp as its table, so that AND and OR of pixels give
// colours of their own.
MemoryDib Ramp(int width, int height, bool runLength) {
  std::vector<std::uint32_t> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<std::uint32_t>(i * 0x010101 ^ (i * 37 & 0xFF) << 16);
  std::vector<std::uint8_t> bits;
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) row.push_back(static_cast<std::uint8_t>((3 * x + 5 * y) & 255));
    if (!runLength) {
      row.resize((row.size() + 3) / 4 * 4);
      bits.insert(bits.end(), row.begin(), row.end());
      continue;
    }
    // Each row as literals of at most 200 pixels, every third row skipped
    // by a delta instead (colour 0).
    if (y % 3 == 2) {
      bits.insert(bits.end(), {0, 2, 0, 1});
      continue;
    }
    for (std::size_t at = 0; at < row.size(); at += 200) {
      const std::size_t n = std::min<std::size_t>(200, row.size() - at);
      if (n < 3) {
        for (std::size_t k = 0; k < n; ++k) bits.insert(bits.end(), {1, row[at + k]});
        continue;
      }
      bits.insert(bits.end(), {0, static_cast<std::uint8_t>(n)});
      bits.insert(bits.end(), row.begin() + at, row.begin() + at + n);
      if (n & 1) bits.push_back(0);
    }
    bits.insert(bits.end(), {0, 0});
  }
  if (runLength) bits.insert(bits.end(), {0, 1});
  return MemoryDib(width, height, 8, runLength ? BI_RLE8 : BI_RGB, colours, bits,
                   runLength ? static_cast<DWORD>(bits.size()) : 0);
}

// The picture drawn at a size that is smaller on some side, as GDI shrinks
// it: each pixel from the picture's pixel at its centre, on an image no
// larger than the picture; or, combining, from all the pixels that fall on
// it, on an image of the size drawn.
QImage ShrunkAsGdiShrinks(const QImage& picture, QSize drawn, int mode) {
  const int w = picture.width(), h = picture.height();
  if (mode == COLORONCOLOR) {
    QSize size(std::min(w, drawn.width()), std::min(h, drawn.height()));
    QImage out(size, QImage::Format_RGB32);
    for (int j = 0; j < size.height(); ++j) {
      for (int k = 0; k < size.width(); ++k) {
        out.setPixel(
            k, j, picture.pixel((2 * k + 1) * w / (2 * size.width()), (2 * j + 1) * h / (2 * size.height())));
      }
    }
    return out;
  }
  QImage out(drawn, QImage::Format_RGB32);
  for (int j = 0; j < drawn.height(); ++j) {
    const int y0 = j * h / drawn.height(), y1 = std::max(y0 + 1, (j + 1) * h / drawn.height());
    for (int k = 0; k < drawn.width(); ++k) {
      const int x0 = k * w / drawn.width(), x1 = std::max(x0 + 1, (k + 1) * w / drawn.width());
      unsigned combined = mode == BLACKONWHITE ? 0xFFFFFFu : 0u;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          combined = mode == BLACKONWHITE ? combined & picture.pixel(x, y) : combined | picture.pixel(x, y);
        }
      }
      out.setPixel(k, j, 0xFF000000u | (combined & 0xFFFFFFu));
    }
  }
  return out;
}

}  // namespace

TEST(DecodeDib, APictureDrawnSmallerHasThePixelsThatShrinkingGives) {
  for (bool runLength : {false, true}) {
    const MemoryDib dib = Ramp(437, 23, runLength);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.info.data());
    const QImage picture = dib.Decode();
    ASSERT_EQ(picture.size(), QSize(437, 23));
    for (QSize size : {QSize(5, 3), QSize(437, 4), QSize(10, 23), QSize(1, 1), QSize(436, 22), QSize(100, 40),
                       QSize(900, 7)}) {
      for (int mode : {COLORONCOLOR, BLACKONWHITE, WHITEONBLACK}) {
        const QImage made = DecodeDib(info, dib.bits.data(), size, mode);
        EXPECT_EQ(made, ShrunkAsGdiShrinks(picture, size, mode))
            << (runLength ? "RLE8 " : "plain ") << size.width() << "x" << size.height() << " mode " << mode;
      }
    }
    // Drawn as large as it is, or larger, the image is the picture; it is
    // never smaller than a pixel.
    for (int mode : {COLORONCOLOR, BLACKONWHITE}) {
      EXPECT_EQ(DecodeDib(info, dib.bits.data(), QSize(437, 23), mode), picture);
      EXPECT_EQ(DecodeDib(info, dib.bits.data(), QSize(2000, 900), mode), picture);
    }
    EXPECT_EQ(DecodeDib(info, dib.bits.data(), QSize(1000, 0), COLORONCOLOR).size(), QSize(437, 1));
  }
}

// StretchDIBits makes a picture no larger than its destination: what
// reaches the device is what shrinking the whole decoded picture gave.
TEST(DecodeDib, StretchDIBitsDrawsASmallerPictureAsShrinkingTheWholeOneDoes) {
  const MemoryDib dib = Ramp(437, 23, true);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.info.data());
  const QImage picture = dib.Decode();
  for (int mode : {COLORONCOLOR, BLACKONWHITE, WHITEONBLACK}) {
    for (QSize size : {QSize(40, 11), QSize(100, 40), QSize(437, 5), QSize(900, 7)}) {
      HDC made = CreateImageDC(size.width() + 4, size.height() + 4);
      HDC whole = CreateImageDC(size.width() + 4, size.height() + 4);
      SetStretchBltMode(made, mode);
      SetStretchBltMode(whole, mode);
      EXPECT_EQ(StretchDIBits(made, 2, 2, size.width(), size.height(), 0, 0, 437, 23, dib.bits.data(), info,
                              DIB_RGB_COLORS, SRCCOPY),
                23);
      GdiStretchImage(whole, 2, 2, size.width(), size.height(), 0, 0, 437, 23, picture);
      int differing = 0;
      for (int y = 0; y < size.height() + 4; ++y) {
        for (int x = 0; x < size.width() + 4; ++x)
          differing += GetImagePixel(made, x, y) != GetImagePixel(whole, x, y);
      }
      EXPECT_EQ(differing, 0) << size.width() << "x" << size.height() << " mode " << mode;
      DeleteDC(made);
      DeleteDC(whole);
    }
  }
}
