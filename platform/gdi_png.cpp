// The PNG file of a drawing. A graph holds a handful of colours, so it is
// written as a palette image at the smallest depth that holds them (1, 2, 4
// or 8 bits a pixel), unfiltered, with libdeflate, which packs the same
// stream as zlib at several times its speed: the encoding no longer
// outweighs the drawing. Pictures of more than 256 colours are left to Qt's
// PNG writer.
#include <libdeflate.h>

#include <QImage>
#include <cstdint>
#include <cstring>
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

// The end of the run of pixels of colour (alpha aside) from x on, two at a
// time where they can be.
int RunEnd(const QRgb* row, int x, int width, QRgb color) {
  constexpr std::uint64_t kOpaque = 0xFF000000FF000000ull;
  const std::uint64_t pair = (static_cast<std::uint64_t>(color) << 32) | color;
  while (x + 2 <= width) {
    std::uint64_t two;
    std::memcpy(&two, row + x, sizeof two);
    if ((two | kOpaque) != pair) break;
    x += 2;
  }
  while (x < width && (row[x] | 0xFF000000u) == color) ++x;
  return x;
}

// The palette of an image, the colours in the order met, and the index of
// each; false when it has more than 256.
class Palette {
 public:
  bool Add(QRgb color) {
    if (!known_.try_emplace(color, static_cast<int>(colors_.size())).second) return true;
    if (colors_.size() == 256) return false;
    colors_.push_back(color);
    return true;
  }
  int IndexOf(QRgb color) const { return known_.at(color); }
  const std::vector<QRgb>& Colors() const { return colors_; }

 private:
  std::vector<QRgb> colors_;
  std::unordered_map<QRgb, int> known_;
};

// Calls run(x, end, color) for each run of one colour of the row.
template <typename Run>
void ForEachRun(const QRgb* row, int width, Run run) {
  for (int x = 0; x < width;) {
    const QRgb color = row[x] | 0xFF000000u;
    const int end = RunEnd(row, x + 1, width, color);
    run(x, end, color);
    x = end;
  }
}

// Sets the pixels from x up to end of a zeroed row packed at Depth bits a
// pixel, from the high bits down, to index.
template <int Depth>
void FillPacked(std::uint8_t* row, int x, int end, unsigned index) {
  constexpr int kPerByte = 8 / Depth;
  auto set = [row, index](int at) {
    row[at / kPerByte] |= static_cast<std::uint8_t>(index << (8 - Depth * (at % kPerByte + 1)));
  };
  for (; x < end && x % kPerByte != 0; ++x) set(x);
  if (const int bytes = (end - x) / kPerByte; bytes > 0) {
    unsigned pattern = index;
    for (int bits = Depth; bits < 8; bits *= 2) pattern |= pattern << bits;
    std::memset(row + x / kPerByte, static_cast<int>(pattern & 0xFF), static_cast<std::size_t>(bytes));
    x += bytes * kPerByte;
  }
  for (; x < end; ++x) set(x);
}

// The rows of the PNG file: each its filter type 0 (none), then its pixels'
// indices at depth bits a pixel.
template <int Depth>
void PackRows(const QImage& image, const Palette& palette, std::uint8_t* rows, std::size_t rowSize) {
  const int width = image.width();
  QRgb last = image.pixel(0, 0) | 0xFF000000u;
  unsigned lastIndex = static_cast<unsigned>(palette.IndexOf(last));
  for (int y = 0; y < image.height(); ++y) {
    std::uint8_t* out = rows + (rowSize + 1) * y + 1;
    ForEachRun(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, [&](int x, int end, QRgb color) {
      if (color != last) {
        last = color;
        lastIndex = static_cast<unsigned>(palette.IndexOf(color));
      }
      if constexpr (Depth == 8) {
        std::memset(out + x, static_cast<int>(lastIndex), static_cast<std::size_t>(end - x));
      } else {
        FillPacked<Depth>(out, x, end, lastIndex);
      }
    });
  }
}

}  // namespace

bool EncodePalettePng(const QImage& image, std::string* png) {
  if (image.format() != QImage::Format_RGB32 || image.isNull()) return false;
  const int width = image.width(), height = image.height();

  // Two passes over the runs of one colour, which make up most of a graph:
  // the palette, then the packed rows at the depth that holds it.
  Palette palette;
  QRgb last = 0;
  bool any = false;
  for (int y = 0; y < height; ++y) {
    bool full = false;
    ForEachRun(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, [&](int, int, QRgb color) {
      if (any && color == last) return;
      any = true;
      last = color;
      full = full || !palette.Add(color);
    });
    if (full) return false;
  }
  const std::size_t colors = palette.Colors().size();
  const int depth = colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8;
  const std::size_t rowSize = (static_cast<std::size_t>(width) * depth + 7) / 8;
  // Zeroed, as the packing only sets bits.
  std::vector<std::uint8_t> rows((rowSize + 1) * height, 0);
  switch (depth) {
    case 1:
      PackRows<1>(image, palette, rows.data(), rowSize);
      break;
    case 2:
      PackRows<2>(image, palette, rows.data(), rowSize);
      break;
    case 4:
      PackRows<4>(image, palette, rows.data(), rowSize);
      break;
    default:
      PackRows<8>(image, palette, rows.data(), rowSize);
      break;
  }

  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(LevelFor(rows.size())));
  if (!compressor) return false;
  std::vector<std::uint8_t> packed(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
  const std::size_t packedSize =
      libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), packed.data(), packed.size());
  if (packedSize == 0) return false;

  png->clear();
  png->reserve(packedSize + 3 * colors + 64);
  png->append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutWord(header, static_cast<std::uint32_t>(width));
  PutWord(header, static_cast<std::uint32_t>(height));
  // Bit depth, colour type 3 (palette), deflate, filtering method 0, no interlace.
  const char rest[5] = {static_cast<char>(depth), 3, 0, 0, 0};
  header.append(rest, 5);
  PutChunk(*png, "IHDR", header.data(), header.size());
  std::string plte;
  for (QRgb color : palette.Colors()) {
    const char rgb[3] = {static_cast<char>(qRed(color)), static_cast<char>(qGreen(color)),
                         static_cast<char>(qBlue(color))};
    plte.append(rgb, 3);
  }
  PutChunk(*png, "PLTE", plte.data(), plte.size());
  PutChunk(*png, "IDAT", packed.data(), packedSize);
  PutChunk(*png, "IEND", "", 0);
  return true;
}

}  // namespace gdi
