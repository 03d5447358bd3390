// The PNG file of a drawing. A graph holds a handful of colours, so it is
// written as a palette image at the smallest depth that holds them (1, 2, 4
// or 8 bits a pixel), unfiltered, with libdeflate, which packs the same
// stream as zlib at several times its speed: the encoding no longer
// outweighs the drawing. Pictures of more than 256 colours are left to Qt's
// PNG writer.
#include <libdeflate.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QImage>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_internal.h"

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

// Deflate's work grows with its level faster than the file shrinks. Rows
// of 16 colours or fewer (4 bits a pixel at most, the real graphs) are
// packed at level 6, zlib's default: a few milliseconds at the viewer's
// size, and at level 2 a large picture's file would be a third larger.
// Rows of 17 to 256 colours (8 bits a pixel: a graph that uses all sixteen
// of its colours besides the white ground) take level 2 past a million
// bytes, a third of level 6's time for a file some 12 % larger than zlib's.
int LevelFor(int depth, std::size_t rowBytes) { return depth < 8 || rowBytes <= 1000000 ? 6 : 2; }

// The first x from x on, before end, whose pixel is not pixel, byte for
// byte: eight pixels at a time where the processor compares four at once,
// so that a long run of one colour, most of a graph, costs a comparison per
// eight pixels and its end is found at once.
int FirstOther(const QRgb* row, int x, int end, QRgb pixel) {
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(pixel));
  auto same = [&](int at) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(pixels, wanted)));
  };
  for (; x + 8 <= end; x += 8) {
    const unsigned mask = same(x) | (same(x + 4) << 16);
    if (mask != 0xFFFFFFFFu) return x + __builtin_ctz(~mask) / 4;
  }
#endif
  for (; x < end; ++x) {
    if (row[x] != pixel) return x;
  }
  return end;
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

// The bits a pixel of a palette of colors colours: 1, 2, 4 or 8.
int DepthFor(std::size_t colors) { return colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8; }

std::size_t RowSize(int width, int depth) { return (static_cast<std::size_t>(width) * depth + 7) / 8; }

// A run of pixels of one colour in a row: where it ends, and the colour's
// index in the palette.
struct Run {
  int end;
  int index;
};

// Sets the pixels from x up to end of a zeroed row packed at Depth bits a
// pixel, from the high bits down, to index.
template <int Depth>
void FillPacked(std::uint8_t* row, int x, int end, unsigned index) {
  if constexpr (Depth == 8) {
    std::memset(row + x, static_cast<int>(index), static_cast<std::size_t>(end - x));
  } else {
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
}

// A row from its runs, packed at depth bits a pixel.
template <int Depth>
void PackRuns(const Run* runs, int count, std::uint8_t* out, std::size_t rowSize) {
  std::memset(out, 0, rowSize);
  for (int i = 0, x = 0; i < count; x = runs[i].end, ++i) {
    FillPacked<Depth>(out, x, runs[i].end, static_cast<unsigned>(runs[i].index));
  }
}

void PackRuns(const Run* runs, int count, int depth, std::uint8_t* out, std::size_t rowSize) {
  switch (depth) {
    case 1:
      return PackRuns<1>(runs, count, out, rowSize);
    case 2:
      return PackRuns<2>(runs, count, out, rowSize);
    case 4:
      return PackRuns<4>(runs, count, out, rowSize);
    default:
      return PackRuns<8>(runs, count, out, rowSize);
  }
}

// What each byte of pixels at from bits a pixel becomes at to bits: to /
// from bytes, in eight.
using Widening = std::uint8_t[256][8];

const Widening& Widened(int from, int to) {
  static Widening tables[4][4];
  static std::once_flag made[4][4];
  auto slot = [](int depth) { return depth == 1 ? 0 : depth == 2 ? 1 : depth == 4 ? 2 : 3; };
  Widening& table = tables[slot(from)][slot(to)];
  std::call_once(made[slot(from)][slot(to)], [&table, from, to] {
    const int perByte = 8 / from;
    for (int value = 0; value < 256; ++value) {
      std::uint8_t* out = table[value];
      for (int j = 0; j < perByte; ++j) {
        const int pixel = (value >> (8 - from * (j + 1))) & ((1 << from) - 1);
        const int bit = j * to;  // from the high bits of out[0] on
        out[bit / 8] |= static_cast<std::uint8_t>(pixel << (8 - to - bit % 8));
      }
    }
  });
  return table;
}

// The rows packed so far (each its filter byte, then its pixels), from
// depth bits a pixel to wider ones: from the last row to the first, as each
// row moves further on, through line (a row at the wider depth and a word
// to spare).
void WidenRows(std::uint8_t* rows, int count, int width, int from, int to, std::uint8_t* line) {
  const std::size_t oldSize = RowSize(width, from), newSize = RowSize(width, to);
  const int bytes = to / from;
  const Widening& table = Widened(from, to);
  for (int y = count - 1; y >= 0; --y) {
    const std::uint8_t* in = rows + (oldSize + 1) * y + 1;
    for (std::size_t i = 0; i < oldSize; ++i) std::memcpy(line + i * bytes, table[in[i]], 8);
    std::uint8_t* out = rows + (newSize + 1) * y;
    out[0] = 0;
    std::memcpy(out + 1, line, newSize);
  }
}

// Bytes that are not cleared when they are taken: the pages of a large
// buffer are paid for only where they are written (the rows of a graph of
// a few colours fill a quarter or less of the room that 8 bits a pixel
// would take).
class Bytes {
 public:
  std::uint8_t* Take(std::size_t size) {
    if (size > capacity_) {
      data_.reset();
      data_.reset(new std::uint8_t[size]);
      capacity_ = size;
    }
    return data_.get();
  }
  // A buffer far larger than a graph at the viewer's size is not kept.
  void Trim(std::size_t kept) {
    if (capacity_ > kept) {
      data_.reset();
      capacity_ = 0;
    }
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

// What one thread keeps from one PNG file to the next: the compressor of
// each level and the buffers, so that pictool's batch render, which writes
// file after file on each thread, does not take fresh memory for every one.
struct Workspace {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressors[13];
  Bytes rows;
  std::vector<Run> runs;
  Bytes packed;

  // A picture far larger than a graph at the viewer's size leaves no
  // buffers behind.
  void Trim() {
    constexpr std::size_t kKept = std::size_t(16) << 20;
    rows.Trim(kKept);
    packed.Trim(kKept);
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

bool EncodePalettePng(const QImage& image, std::string* png, DrawnPixels* drawn) {
  if (image.format() != QImage::Format_RGB32 || image.isNull()) return false;
  const int width = image.width(), height = image.height();

  // One pass over the picture cuts each row into runs of one colour (most
  // of a graph is long runs, taken eight pixels at a time), each with its
  // index in the palette, and packs the row at the depth that holds the
  // colours met so far; a colour that needs a wider depth widens the rows
  // before it.
  Workspace& workspace = ThreadWorkspace();
  // However the encoding ends, a huge picture's buffers are not kept.
  struct Trimmed {
    Workspace& workspace;
    ~Trimmed() { workspace.Trim(); }
  } trimmed{workspace};
  Palette palette;
  // Room for 8 bits a pixel; every row is cleared as it is packed.
  std::uint8_t* const rows = workspace.rows.Take((static_cast<std::size_t>(width) + 1) * height);
  std::vector<Run>& runs = workspace.runs;
  runs.resize(static_cast<std::size_t>(width));
  // A run is of one pixel value; its colour is the value made opaque.
  QRgb last = reinterpret_cast<const QRgb*>(image.constScanLine(0))[0];
  int lastIndex = palette.IndexOf(last | 0xFF000000u);
  int depth = 1;
  // So many spans not white that keeping them would cost more than
  // filling the picture anew.
  const std::size_t spanLimit = static_cast<std::size_t>(width) * height / 16 + 64;
  if (drawn != nullptr) {
    drawn->spans.clear();
    drawn->complete = true;
  }
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    Run* rowRuns = runs.data();
    int count = 0, start = 0;
    // The run from start that ends at end, of the pixel value last.
    auto keep = [&](int end) {
      if (drawn == nullptr || !drawn->complete || last == 0xFFFFFFFFu) return;
      if (drawn->spans.size() == spanLimit) {
        drawn->complete = false;
        drawn->spans.clear();
        return;
      }
      drawn->spans.push_back({y, start, end});
    };
    for (int x = FirstOther(row, 0, width, last); x < width; x = FirstOther(row, x + 1, width, last)) {
      if (x > start) {
        rowRuns[count++] = {x, lastIndex};
        keep(x);
      }
      last = row[x];
      lastIndex = palette.IndexOf(last | 0xFF000000u);
      if (lastIndex < 0) return false;
      start = x;
    }
    rowRuns[count++] = {width, lastIndex};
    keep(width);
    if (const int wanted = DepthFor(palette.Colors().size()); wanted > depth) {
      std::vector<std::uint8_t> line(RowSize(width, wanted) + 16);
      WidenRows(rows, y, width, depth, wanted, line.data());
      depth = wanted;
    }
    const std::size_t rowSize = RowSize(width, depth);
    std::uint8_t* out = rows + (rowSize + 1) * y;
    out[0] = 0;  // filter type 0, none
    PackRuns(rowRuns, count, depth, out + 1, rowSize);
  }
  const std::vector<QRgb>& colors = palette.Colors();
  const std::size_t rowBytes = (RowSize(width, depth) + 1) * height;

  libdeflate_compressor* compressor = workspace.Compressor(LevelFor(depth, rowBytes));
  if (compressor == nullptr) return false;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rowBytes);
  std::uint8_t* const packed = workspace.packed.Take(bound);
  const std::size_t packedSize = libdeflate_zlib_compress(compressor, rows, rowBytes, packed, bound);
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
  PutChunk(*png, "IDAT", packed, packedSize);
  PutChunk(*png, "IEND", "", 0);
  return true;
}

}  // namespace gdi
