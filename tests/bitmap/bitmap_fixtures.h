// What the tests of bitmaps share: the fixture files of tests/data/bitmap
// (written by make_bitmaps.py there) and the colours they use.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace bitmap_fixtures {

// The 16-colour table of the small fixtures, index -> 0xRRGGBB.
inline constexpr std::uint32_t kPalette16[16] = {
    0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080,
};

inline std::string FixturePath(const std::string& name) {
  return std::string(KORVELT_TEST_DATA) + "/bitmap/" + name;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path);

// The picture of a bitmap file as the decoder draws it; the bits are found
// through bfOffBits, or right after the colour table when it is 0.
QImage DecodeFile(const std::string& path);

// The image's pixels, top row first, one character per pixel: the hex digit
// of its index in kPalette16, or '?' for a colour outside it.
std::vector<std::string> PaletteRows(const QImage& image);

}  // namespace bitmap_fixtures
