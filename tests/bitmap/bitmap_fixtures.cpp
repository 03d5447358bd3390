/*
 * Loads bitmap files for the tests and turns the decoded pictures into text that can be compared.
 * A file is read whole, its headers tell where the bits start, and header and bits go to DecodeDib
 * separately. A file too short for its headers, or whose bits would start past its end, gives a
 * null image.
 */
#include "tests/bitmap/bitmap_fixtures.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/dib.h"

namespace bitmap_fixtures {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QImage DecodeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < 54) return QImage();
  BITMAPFILEHEADER file;
  std::memcpy(&file, bytes.data(), sizeof file);
  BITMAPINFOHEADER info;
  std::memcpy(&info, bytes.data() + 14, sizeof info);
  std::size_t offset = file.bfOffBits;
  if (offset == 0) {
    // A colour count of 0 means the full table of the depth: 4 bits give 16 colours, so the bits
    // start at 14 + 40 + 64 = 118.
    std::size_t colours = info.biClrUsed != 0    ? info.biClrUsed
                          : info.biBitCount <= 8 ? 1u << info.biBitCount
                                                 : 0;
    offset = 14 + 40 + 4 * colours;
  }
  if (offset > bytes.size()) return QImage();
  // The decoder reads exactly the bits that the header describes; a copy of
  // just those lets the sanitizers see any read past them.
  std::vector<std::uint8_t> bits(bytes.begin() + static_cast<long>(offset), bytes.end());
  return DecodeDib(reinterpret_cast<const BITMAPINFO*>(bytes.data() + 14), bits.data());
}

std::vector<std::string> PaletteRows(const QImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      // The mask drops the alpha byte, which the palette's values do not have.
      std::uint32_t rgb = image.pixel(x, y) & 0xFFFFFF;
      char c = '?';
      for (int i = 0; i < 16; ++i) {
        if (kPalette16[i] == rgb) {
          c = "0123456789ABCDEF"[i];
          break;
        }
      }
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace bitmap_fixtures
