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

// Deflate's work grows with its level faster than the file shrinks. Up to
// a million bytes of rows (a graph of 16 colours or fewer at the viewer's
// size, 4 bits a pixel at most) level 6, zlib's default, costs a few
// milliseconds; beyond (a picture of 17 to 256 colours, 8 bits a pixel)
// level 2 packs the rows in a third of level 6's time, the file some 11 %
// larger than level 6 makes it.
int LevelFor(std::size_t rowBytes) { return rowBytes <= 1000000 ? 6 : 2; }

// Whether the eight pixels from row on are all of colour (alpha aside).
bool EightOf(const QRgb* row, QRgb color) {
  constexpr std::uint64_t kOpaque = 0xFF000000FF000000ull;
  const std::uint64_t pair = (static_cast<std::uint64_t>(color) << 32) | color;
  std::uint64_t eight[4];
  std::memcpy(eight, row, sizeof eight);
  return (((eight[0] | kOpaque) ^ pair) | ((eight[1] | kOpaque) ^ pair) | ((eight[2] | kOpaque) ^ pair) |
          ((eight[3] | kOpaque) ^ pair)) == 0;
}

// The palette of a picture as it is met: each colour's index, the colours
// in the order met, up to 256 of them, in a table open to probing that is
// never more than a quarter full.
class Palette {
 public:
  Palette() {
    for (Slot& slot : slots_) slot.index = -1;
  }

  // The index of color, added when new; -1 when it would be the 257th.
  int IndexOf(QRgb color) {
    for (unsigned at = (color * 0x9E3779B1u) >> (32 - kBits);; at = (at + 1) & (kSlots - 1)) {
      Slot& slot = slots_[at];
      if (slot.index >= 0 && slot.color == color) return slot.index;
      if (slot.index < 0) {
        if (colors_.size() == 256) return -1;
        slot = {color, static_cast<int>(colors_.size())};
        colors_.push_back(color);
        return slot.index;
      }
    }
  }
  const std::vector<QRgb>& Colors() const { return colors_; }

 private:
  static constexpr int kBits = 10;
  static constexpr unsigned kSlots = 1u << kBits;
  struct Slot {
    QRgb color;
    int index;
  };
  Slot slots_[kSlots];
  std::vector<QRgb> colors_;
};

// Packs each row of 8-bit indices, after its filter byte, to Depth bits a
// pixel from the high bits down, in place: a packed row is never longer
// than the indices it is made of, and is written no further on than the
// indices still to be read.
template <int Depth>
void PackRows(std::uint8_t* rows, int width, int height, std::size_t rowSize) {
  constexpr int kPerByte = 8 / Depth;
  const int whole = width / kPerByte, rest = width - whole * kPerByte;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = rows + (static_cast<std::size_t>(width) + 1) * y + 1;
    std::uint8_t* out = rows + (rowSize + 1) * y;
    *out++ = 0;
    for (int i = 0; i < whole; ++i, in += kPerByte) {
      unsigned byte = 0;
      for (int j = 0; j < kPerByte; ++j) byte = byte << Depth | in[j];
      out[i] = static_cast<std::uint8_t>(byte);
    }
    if (rest > 0) {
      unsigned byte = 0;
      for (int j = 0; j < rest; ++j) byte = byte << Depth | in[j];
      out[whole] = static_cast<std::uint8_t>(byte << Depth * (kPerByte - rest));
    }
  }
}

// What one thread keeps from one PNG file to the next: the compressor of
// each level and the buffers, so that pictool's batch render, which writes
// file after file on each thread, does not take fresh memory for every one.
struct Workspace {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressors[13];
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> packed;

  // A picture far larger than a graph at the viewer's size leaves no
  // buffers behind.
  void Trim() {
    constexpr std::size_t kKept = std::size_t(16) << 20;
    if (rows.capacity() > kKept) std::vector<std::uint8_t>().swap(rows);
    if (packed.capacity() > kKept) std::vector<std::uint8_t>().swap(packed);
  }

  libdeflate_compressor* Compressor(int level) {
    if (!compressors[level]) compressors[level].reset(libdeflate_alloc_compressor(level));
    return compressors[level].get();
  }
};

Workspace& ThreadWorkspace() {
  thread_local Workspace workspace;
  return workspace;
}

}  // namespace

bool EncodePalettePng(const QImage& image, std::string* png) {
  if (image.format() != QImage::Format_RGB32 || image.isNull()) return false;
  const int width = image.width(), height = image.height();

  // One pass over the picture gives each pixel its index in the palette,
  // eight pixels at a time where they are of one colour (most of a graph);
  // the rows are then packed in place to the depth that holds the palette.
  Workspace& workspace = ThreadWorkspace();
  Palette palette;
  std::vector<std::uint8_t>& rows = workspace.rows;
  rows.resize((static_cast<std::size_t>(width) + 1) * height);
  QRgb last = image.pixel(0, 0) | 0xFF000000u;
  int lastIndex = palette.IndexOf(last);
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint8_t* out = rows.data() + (static_cast<std::size_t>(width) + 1) * y;
    *out++ = 0;  // filter type 0, none
    for (int x = 0; x < width;) {
      if (x + 8 <= width && EightOf(row + x, last)) {
        std::memset(out + x, lastIndex, 8);
        x += 8;
        continue;
      }
      for (const int stop = std::min(width, x + 8); x < stop; ++x) {
        const QRgb color = row[x] | 0xFF000000u;
        if (color != last) {
          lastIndex = palette.IndexOf(color);
          if (lastIndex < 0) return false;
          last = color;
        }
        out[x] = static_cast<std::uint8_t>(lastIndex);
      }
    }
  }
  const std::vector<QRgb>& colors = palette.Colors();
  const int depth = colors.size() <= 2 ? 1 : colors.size() <= 4 ? 2 : colors.size() <= 16 ? 4 : 8;
  const std::size_t rowSize = (static_cast<std::size_t>(width) * depth + 7) / 8;
  switch (depth) {
    case 1:
      PackRows<1>(rows.data(), width, height, rowSize);
      break;
    case 2:
      PackRows<2>(rows.data(), width, height, rowSize);
      break;
    case 4:
      PackRows<4>(rows.data(), width, height, rowSize);
      break;
    default:
      break;
  }
  rows.resize((rowSize + 1) * height);

  libdeflate_compressor* compressor = workspace.Compressor(LevelFor(rows.size()));
  if (compressor == nullptr) return false;
  std::vector<std::uint8_t>& packed = workspace.packed;
  packed.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
  const std::size_t packedSize =
      libdeflate_zlib_compress(compressor, rows.data(), rows.size(), packed.data(), packed.size());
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
  std::string plte;
  for (QRgb color : colors) {
    const char rgb[3] = {static_cast<char>(qRed(color)), static_cast<char>(qGreen(color)),
                         static_cast<char>(qBlue(color))};
    plte.append(rgb, 3);
  }
  PutChunk(*png, "PLTE", plte.data(), plte.size());
  PutChunk(*png, "IDAT", packed.data(), packedSize);
  PutChunk(*png, "IEND", "", 0);
  workspace.Trim();
  return true;
}

}  // namespace gdi
