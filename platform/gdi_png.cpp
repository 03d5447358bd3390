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

// The end of the run of pixels of colour (alpha aside) from x on, eight at
// a time where they can be.
int RunEnd(const QRgb* row, int x, int width, QRgb color) {
  constexpr std::uint64_t kOpaque = 0xFF000000FF000000ull;
  const std::uint64_t pair = (static_cast<std::uint64_t>(color) << 32) | color;
  while (x + 8 <= width) {
    std::uint64_t eight[4];
    std::memcpy(eight, row + x, sizeof eight);
    const std::uint64_t differ = ((eight[0] | kOpaque) ^ pair) | ((eight[1] | kOpaque) ^ pair) |
                                 ((eight[2] | kOpaque) ^ pair) | ((eight[3] | kOpaque) ^ pair);
    if (differ != 0) break;
    x += 8;
  }
  while (x < width && (row[x] | 0xFF000000u) == color) ++x;
  return x;
}

// A run of pixels of one colour: where it ends in its row, and the colour's
// index in the palette.
struct Run {
  std::uint32_t end;
  std::uint32_t index;
};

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

// The rows of the PNG file from the runs of each row: each its filter type 0
// (none), then its pixels' indices at Depth bits a pixel.
template <int Depth>
void PackRows(const std::vector<Run>& runs, const std::vector<std::size_t>& rowEnds, std::uint8_t* rows,
              std::size_t rowSize) {
  std::size_t run = 0;
  for (std::size_t y = 0; y < rowEnds.size(); ++y) {
    std::uint8_t* out = rows + (rowSize + 1) * y + 1;
    int x = 0;
    for (; run < rowEnds[y]; ++run) {
      const int end = static_cast<int>(runs[run].end);
      if constexpr (Depth == 8) {
        std::memset(out + x, static_cast<int>(runs[run].index), static_cast<std::size_t>(end - x));
      } else {
        FillPacked<Depth>(out, x, end, runs[run].index);
      }
      x = end;
    }
  }
}

// What one thread keeps from one PNG file to the next: the compressor of
// each level and the buffers, so that pictool's batch render, which writes
// file after file on each thread, does not take fresh memory for every one.
struct Workspace {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressors[13];
  std::vector<Run> runs;
  std::vector<std::size_t> rowEnds;
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> packed;

  // A picture far larger than a graph at the viewer's size leaves no
  // buffers behind.
  void Trim() {
    constexpr std::size_t kKept = std::size_t(16) << 20;
    if (rows.capacity() > kKept) std::vector<std::uint8_t>().swap(rows);
    if (packed.capacity() > kKept) std::vector<std::uint8_t>().swap(packed);
    if (runs.capacity() * sizeof(Run) > kKept) std::vector<Run>().swap(runs);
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

  // One pass over the picture gathers its runs of one colour, which make up
  // most of a graph, and its palette, the colours in the order met; the rows
  // are then packed from the runs at the depth that holds the palette.
  Workspace& workspace = ThreadWorkspace();
  std::vector<QRgb> colors;
  std::unordered_map<QRgb, std::uint32_t> known;
  // The colours met lately, by a hash of their own, before the map: a busy
  // picture changes colour at every few pixels.
  struct Recent {
    QRgb color;
    std::uint32_t index;
  };
  Recent recent[256];
  for (Recent& entry : recent) entry = {0, 256};
  // The thread's list of runs, lent to a local for the loop and given back
  // on the way out.
  std::vector<Run> runs;
  runs.swap(workspace.runs);
  runs.clear();
  struct GiveBack {
    std::vector<Run>& from;
    std::vector<Run>& to;
    ~GiveBack() { to.swap(from); }
  } giveBack{runs, workspace.runs};
  std::vector<std::size_t>& rowEnds = workspace.rowEnds;
  rowEnds.assign(height, 0);
  QRgb last = 0;
  std::uint32_t lastIndex = 0;
  bool any = false;
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width;) {
      const QRgb color = row[x] | 0xFF000000u;
      if (!any || color != last) {
        Recent& entry = recent[(color * 0x9E3779B1u) >> 24];
        if (entry.color != color || entry.index == 256) {
          auto [found, added] = known.try_emplace(color, static_cast<std::uint32_t>(colors.size()));
          if (added) {
            if (colors.size() == 256) return false;
            colors.push_back(color);
          }
          entry = {color, found->second};
        }
        any = true;
        last = color;
        lastIndex = entry.index;
      }
      x = RunEnd(row, x + 1, width, color);
      runs.push_back({static_cast<std::uint32_t>(x), lastIndex});
    }
    rowEnds[y] = runs.size();
  }
  const int depth = colors.size() <= 2 ? 1 : colors.size() <= 4 ? 2 : colors.size() <= 16 ? 4 : 8;
  const std::size_t rowSize = (static_cast<std::size_t>(width) * depth + 7) / 8;
  // Zeroed, as the packing only sets bits.
  std::vector<std::uint8_t>& rows = workspace.rows;
  rows.assign((rowSize + 1) * height, 0);
  switch (depth) {
    case 1:
      PackRows<1>(runs, rowEnds, rows.data(), rowSize);
      break;
    case 2:
      PackRows<2>(runs, rowEnds, rows.data(), rowSize);
      break;
    case 4:
      PackRows<4>(runs, rowEnds, rows.data(), rowSize);
      break;
    default:
      PackRows<8>(runs, rowEnds, rows.data(), rowSize);
      break;
  }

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
