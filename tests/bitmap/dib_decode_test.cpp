// The decoder behind StretchDIBits: every depth and both run-length codes
// give the pixels their bytes describe, and codes that leave the picture or
// end early draw nothing outside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_dib.h"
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
      {"16 bits", MemoryDib(2, 2, 16, BI_RGB, {}, std::vector<std::uint8_t>(8))},
      {"RLE8 with 4 bits", MemoryDib(2, 2, 4, BI_RLE8, {0}, {0, 1}, 2)},
      {"RLE4 with 8 bits", MemoryDib(2, 2, 8, BI_RLE4, {0}, {0, 1}, 2)},
      {"unknown compression", MemoryDib(2, 2, 8, 3, {0}, std::vector<std::uint8_t>(8))},
      {"no width", MemoryDib(0, 2, 8, BI_RGB, {0}, std::vector<std::uint8_t>(8))},
      {"negative height", MemoryDib(2, -2, 8, BI_RGB, {0}, std::vector<std::uint8_t>(8))},
      {"wider than 16 bits", MemoryDib(40000, 1, 8, BI_RLE8, {0}, {0, 1}, 2)},
      // A few bytes of code for a picture of a thousand million pixels.
      {"too many pixels", MemoryDib(32767, 32767, 8, BI_RLE8, {0}, {0, 1}, 2)},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.dib.Decode().isNull()) << c.what;
  EXPECT_TRUE(DecodeDib(nullptr, cases[0].dib.bits.data()).isNull());
}
