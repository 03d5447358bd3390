// The PNG file of a drawing. A graph holds a handful of colours, so it is
// written as a palette image at the smallest depth that holds them (1, 2, 4
// or 8 bits a pixel), unfiltered, with libdeflate, which packs the same
// stream as zlib at several times its speed: the encoding no longer
// outweighs the drawing. Pictures of more than 256 colours are left to Qt's
// PNG writer.
#include <libdeflate.h>

#include <QImage>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi_internal.h"

namespace gdi {

namespace {

void PutWord(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

void PutChunk(std::string& out, const char* type, const void* data, std::size_t size) {
  PutWord(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(static_cast<const char*>(data), size);
  PutWord(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Deflate's work grows with its level faster than the file shrinks: level
// 6 (zlib's default, the size of the files before) up to a million bytes of
// rows, which a graph at the viewer's size at 4 bits a pixel or fewer stays
// under; level 4 beyond, which costs half the time for a file some 8 % larger.
int LevelFor(std::size_t rowBytes) { return rowBytes <= 1000000 ? 6 : 4; }

}  // namespace

bool EncodePalettePng(const QImage& image, std::string* png) {
  if (image.format() != QImage::Format_RGB32 || image.isNull()) return false;
  const int width = image.width(), height = image.height();

  // Each pixel's index in the palette, the colours in the order met.
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
  std::vector<QRgb> colors;
  std::unordered_map<QRgb, int> known;
  QRgb last = 0;
  int lastIndex = -1;
  for (int y = 0; y < height; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const QRgb color = in[x] | 0xFF000000u;
      if (color != last || lastIndex < 0) {
        auto [found, added] = known.try_emplace(color, static_cast<int>(colors.size()));
        if (added) {
          if (colors.size() == 256) return false;
          colors.push_back(color);
        }
        last = color;
        lastIndex = found->second;
      }
      out[x] = static_cast<std::uint8_t>(lastIndex);
    }
  }

  const int depth = colors.size() <= 2 ? 1 : colors.size() <= 4 ? 2 : colors.size() <= 16 ? 4 : 8;
  const std::size_t rowSize = (static_cast<std::size_t>(width) * depth + 7) / 8;
  // Each row: filter type 0 (none), then the indices packed from the high bits.
  std::vector<std::uint8_t> rows((rowSize + 1) * height, 0);
  const int perByte = 8 / depth;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* out = rows.data() + (rowSize + 1) * y + 1;
    if (depth == 8) {
      std::copy(in, in + width, out);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      out[x / perByte] |= static_cast<std::uint8_t>(in[x] << (8 - depth * (x % perByte + 1)));
    }
  }

  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(LevelFor(rows.size())));
  if (!compressor) return false;
  std::vector<std::uint8_t> packed(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
  const std::size_t packedSize =
      libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), packed.data(), packed.size());
  if (packedSize == 0) return false;

  png->clear();
  png->reserve(packedSize + 3 * colors.size() + 64);
  png->append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutWord(header, static_cast<std::uint32_t>(width));
  PutWord(header, static_cast<std::uint32_t>(height));
  // Bit depth, colour type 3 (palette), deflate, filtering method 0, no interlace.
  const char rest[5] = {static_cast<char>(depth), 3, 0, 0, 0};
  header.append(rest, 5);
  PutChunk(*png, "IHDR", header.data(), header.size());
  std::string palette;
  for (QRgb color : colors) {
    const char rgb[3] = {static_cast<char>(qRed(color)), static_cast<char>(qGreen(color)),
                         static_cast<char>(qBlue(color))};
    palette.append(rgb, 3);
  }
  PutChunk(*png, "PLTE", palette.data(), palette.size());
  PutChunk(*png, "IDAT", packed.data(), packedSize);
  PutChunk(*png, "IEND", "", 0);
  return true;
}

}  // namespace gdi
