// StretchDIBits and the decoder of device-independent bitmaps behind it.
//
// A DIB in memory is a BITMAPINFOHEADER, its colour table of RGBQUAD entries
// (blue, green, red, unused) right after the header's biSize bytes, and the
// pixel bits, which the caller passes apart. Rows run from the bottom of the
// picture up, or from the top down when biHeight is negative. Uncompressed
// rows are padded to whole 32-bit words; pixels of 1 and 4 bits fill each
// byte from its high bits down; 24-bit pixels are blue, green, red; 16- and
// 32-bit pixels are little-endian words cut into red, green and blue by the
// masks of BI_BITFIELDS, or 5-5-5 and 8-8-8 without them. The V4 and V5
// headers of today's tools begin with the plain header's 40 bytes and hold
// the masks right after them.
#include "platform/gdi/dib.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_internal.h"

namespace {

// A cursor over bytes that knows where they end: every read checks what is
// left, and a read past the end fails instead of touching memory.
class ByteReader {
 public:
  ByteReader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

  bool Read(BYTE* value) {
    if (position_ >= size_) return false;
    *value = data_[position_++];
    return true;
  }
  void Skip(std::size_t count) { position_ = count > size_ - position_ ? size_ : position_ + count; }

 private:
  const BYTE* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

using Palette = std::array<QRgb, 256>;

// ---- Keeping what is drawn ------------------------------------------------
//
// The decoders hand the picture over row by row, from the bottom row up,
// every row once; a row's pixels outside the span it says were written are
// the background colour. The picture itself never exists whole: where it is
// drawn smaller than it is, the image made is no larger than what is drawn,
// as GDI shrinks a picture in the stretch mode. COLORONCOLOR and HALFTONE
// keep the picture's pixel under each kept pixel's centre; BLACKONWHITE and
// WHITEONBLACK combine every pixel that falls on a kept one with AND (dark
// lines survive on a light ground) or OR, and make the image the size drawn,
// repeating rows or columns where that side grows. Drawn at its own size or
// larger, the image is the picture, pixel for pixel.
class ReducedImage {
 public:
  ReducedImage(QSize picture, QSize kept, int stretchMode, QRgb background)
      : picture_(picture), image_(kept, QImage::Format_RGB32), background_(background) {
    if (image_.isNull()) return;
    image_.fill(background);
    combine_ = (stretchMode == BLACKONWHITE || stretchMode == WHITEONBLACK) && kept != picture;
    keepDark_ = stretchMode == BLACKONWHITE;
    const int width = picture.width(), height = picture.height();
    const int keptWidth = kept.width(), keptHeight = kept.height();
    if (combine_) {
      // Kept pixel k covers the picture's pixels from k * size / keptSize up
      // to the next one's start, and at least one.
      auto cover = [](int k, int size, int keptSize, int* first, int* last) {
        *first = static_cast<int>(static_cast<long long>(k) * size / keptSize);
        *last = std::max(*first, static_cast<int>(static_cast<long long>(k + 1) * size / keptSize) - 1);
      };
      firstColumn_.resize(keptWidth);
      lastColumn_.resize(keptWidth);
      for (int k = 0; k < keptWidth; ++k) cover(k, width, keptWidth, &firstColumn_[k], &lastColumn_[k]);
      firstKeptRow_.assign(height, keptHeight);
      endKeptRow_.assign(height, 0);
      for (int k = 0; k < keptHeight; ++k) {
        int first = 0, last = 0;
        cover(k, height, keptHeight, &first, &last);
        for (int row = first; row <= last; ++row) {
          firstKeptRow_[row] = std::min(firstKeptRow_[row], k);
          endKeptRow_[row] = std::max(endKeptRow_[row], k + 1);
        }
      }
      rowCombined_.resize(keptWidth);
      combined_.assign(keptWidth, Start());
    } else {
      sourceColumn_.resize(keptWidth);
      for (int k = 0; k < keptWidth; ++k) {
        sourceColumn_[k] = static_cast<int>((2LL * k + 1) * width / (2LL * keptWidth));
      }
      keptRowOf_.assign(height, -1);
      for (int k = 0; k < keptHeight; ++k) {
        keptRowOf_[static_cast<int>((2LL * k + 1) * height / (2LL * keptHeight))] = k;
      }
    }
  }

  bool isNull() const { return image_.isNull(); }
  // Whether the pixels of row y (from the bottom) make any of the kept ones.
  bool Wants(int y) const { return combine_ || keptRowOf_[picture_.height() - 1 - y] >= 0; }

  // Row y, counted from the bottom; pixels[x] for x in [from, to), the
  // background elsewhere. Without pixels, the whole row is background.
  void Row(int y, const QRgb* pixels, int from, int to) {
    const int row = picture_.height() - 1 - y;  // the image's rows run top down
    if (pixels == nullptr) from = to = 0;
    if (!combine_) {
      const int kept = keptRowOf_[row];
      if (kept < 0 || pixels == nullptr) return;
      QRgb* out = reinterpret_cast<QRgb*>(image_.scanLine(kept));
      for (int k = 0; k < image_.width(); ++k) {
        const int x = sourceColumn_[k];
        out[k] = x >= from && x < to ? pixels[x] : background_;
      }
      return;
    }
    const int keptWidth = image_.width();
    for (int k = 0; k < keptWidth; ++k) {
      unsigned value = Start();
      const int first = firstColumn_[k], last = lastColumn_[k];
      if (first < from || last >= to) Combine(&value, background_);
      for (int x = std::max(first, from); x <= std::min(last, to - 1); ++x) Combine(&value, pixels[x]);
      rowCombined_[k] = value;
    }
    const int firstKept = firstKeptRow_[row], endKept = endKeptRow_[row];
    if (endKept - firstKept > 1 || picture_.height() <= image_.height()) {
      // The side grows: this row alone makes each of its kept rows.
      for (int kept = firstKept; kept < endKept; ++kept) Store(kept, rowCombined_);
      return;
    }
    for (int k = 0; k < keptWidth; ++k) Combine(&combined_[k], rowCombined_[k]);
    // Rows come bottom up, so a kept row is complete with its top row.
    if (row == 0 || firstKeptRow_[row - 1] != firstKept) {
      Store(firstKept, combined_);
      combined_.assign(keptWidth, Start());
    }
  }

  QImage Take() { return std::move(image_); }

 private:
  unsigned Start() const { return keepDark_ ? 0xFFFFFFu : 0u; }
  void Combine(unsigned* into, QRgb pixel) const { *into = keepDark_ ? (*into & pixel) : (*into | pixel); }
  void Store(int kept, const std::vector<unsigned>& values) {
    QRgb* out = reinterpret_cast<QRgb*>(image_.scanLine(kept));
    for (int k = 0; k < image_.width(); ++k) out[k] = 0xFF000000u | (values[k] & 0xFFFFFFu);
  }

  QSize picture_;
  QImage image_;
  QRgb background_;
  bool combine_ = false;
  bool keepDark_ = false;
  // Centre sampling: the picture's column of each kept column, and the kept
  // row of each image row (-1 for none).
  std::vector<int> sourceColumn_;
  std::vector<int> keptRowOf_;
  // Combining: the picture's columns of each kept column, the kept rows of
  // each image row, and the values of the kept row being made.
  std::vector<int> firstColumn_, lastColumn_;
  std::vector<int> firstKeptRow_, endKeptRow_;
  std::vector<unsigned> rowCombined_, combined_;
};

// The row being decoded, as the run-length code writes it: its pixels and
// the span written so far. Rows only ever go up; a row that is left is
// handed to the image, with the rows skipped on the way as background.
class RowCursor {
 public:
  RowCursor(ReducedImage* image, int width, int height, QRgb background)
      : image_(image), row_(width, background), height_(height), background_(background) {}

  void Put(int x, int y, QRgb pixel) {
    if (x < 0 || x >= static_cast<int>(row_.size()) || y < 0 || y >= height_) return;
    if (y != y_) MoveTo(y);
    row_[x] = pixel;
    from_ = std::min(from_, x);
    to_ = std::max(to_, x + 1);
  }
  // Hands over the rest of the picture.
  void Finish() { MoveTo(height_); }

 private:
  void MoveTo(int y) {
    if (y_ >= height_) return;
    if (from_ < to_) {
      image_->Row(y_, row_.data(), from_, to_);
      std::fill(row_.begin() + from_, row_.begin() + to_, background_);
    } else {
      image_->Row(y_, nullptr, 0, 0);
    }
    from_ = static_cast<int>(row_.size());
    to_ = 0;
    for (int skipped = y_ + 1; skipped < std::min(y, height_); ++skipped) image_->Row(skipped, nullptr, 0, 0);
    y_ = y;
  }

  ReducedImage* image_;
  std::vector<QRgb> row_;
  int height_;
  QRgb background_;
  int y_ = 0;
  int from_ = INT_MAX;
  int to_ = 0;
};

Palette ReadPalette(const BITMAPINFOHEADER& header) {
  Palette palette;
  palette.fill(qRgb(0, 0, 0));
  if (header.biBitCount > 8) return palette;
  DWORD entries = header.biClrUsed != 0 ? header.biClrUsed : (1u << header.biBitCount);
  entries = std::min<DWORD>(entries, 256);
  const BYTE* table = reinterpret_cast<const BYTE*>(&header) + header.biSize;
  for (DWORD i = 0; i < entries; ++i) {
    const BYTE* quad = table + 4 * i;
    palette[i] = qRgb(quad[2], quad[1], quad[0]);
  }
  return palette;
}

// The colour masks of 16- and 32-bit pixels: with BI_BITFIELDS the three
// DWORDs after the first 40 bytes of the header (inside a V4 or V5 header,
// right after a plain one), otherwise 5-5-5 and 8-8-8.
struct ChannelMasks {
  DWORD mask[3];  // red, green, blue
};

ChannelMasks MasksOf(const BITMAPINFOHEADER& header) {
  if (header.biCompression == BI_BITFIELDS) {
    const BYTE* m = reinterpret_cast<const BYTE*>(&header) + sizeof(BITMAPINFOHEADER);
    ChannelMasks masks{};
    for (int i = 0; i < 3; ++i)
      masks.mask[i] = static_cast<DWORD>(m[4 * i]) | (static_cast<DWORD>(m[4 * i + 1]) << 8) |
                      (static_cast<DWORD>(m[4 * i + 2]) << 16) | (static_cast<DWORD>(m[4 * i + 3]) << 24);
    return masks;
  }
  if (header.biBitCount == 16) return {{0x7C00, 0x03E0, 0x001F}};
  return {{0xFF0000, 0x00FF00, 0x0000FF}};
}

// A channel of a pixel, scaled from its mask's width to 0..255.
int Channel(DWORD pixel, DWORD mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & (1u << shift))) ++shift;
  const std::uint64_t top = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

QRgb MaskedPixel(DWORD pixel, const ChannelMasks& masks) {
  return qRgb(Channel(pixel, masks.mask[0]), Channel(pixel, masks.mask[1]), Channel(pixel, masks.mask[2]));
}

// Rows are stored bottom up, or top down when biHeight is negative; they go
// to the image bottom up either way.
void DecodeUncompressed(const BITMAPINFOHEADER& header, const BYTE* bits, const Palette& palette,
                        ReducedImage* image) {
  const int width = header.biWidth;
  const bool topDown = header.biHeight < 0;
  const int height = topDown ? -header.biHeight : header.biHeight;
  const int bitCount = header.biBitCount;
  const ChannelMasks masks = MasksOf(header);
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  std::uint64_t available = stride * static_cast<std::uint64_t>(height);
  if (header.biSizeImage != 0) available = std::min<std::uint64_t>(available, header.biSizeImage);
  // Only whole rows are drawn; a row cut short by biSizeImage stays colour 0.
  const int rows = static_cast<int>(available / stride);
  std::vector<QRgb> pixels(width);
  for (int y = 0; y < height; ++y) {
    const int stored = topDown ? height - 1 - y : y;
    if (stored >= rows || !image->Wants(y)) {
      image->Row(y, nullptr, 0, 0);
      continue;
    }
    const BYTE* row = bits + static_cast<std::size_t>(stored) * stride;
    for (int x = 0; x < width; ++x) {
      switch (bitCount) {
        case 32:
          pixels[x] = MaskedPixel(static_cast<DWORD>(row[4 * x]) | (static_cast<DWORD>(row[4 * x + 1]) << 8) |
                                      (static_cast<DWORD>(row[4 * x + 2]) << 16) |
                                      (static_cast<DWORD>(row[4 * x + 3]) << 24),
                                  masks);
          break;
        case 16:
          pixels[x] =
              MaskedPixel(static_cast<DWORD>(row[2 * x]) | (static_cast<DWORD>(row[2 * x + 1]) << 8), masks);
          break;
        case 24:
          pixels[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        case 1:
          pixels[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          pixels[x] = palette[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
          break;
        default:
          pixels[x] = palette[row[x]];
          break;
      }
    }
    image->Row(y, pixels.data(), 0, width);
  }
}

// Run-length code of BI_RLE8 and BI_RLE4, read two bytes at a time:
//   n > 0, v          a run of n pixels: v (RLE8), or the two nibbles of v in
//                     turn, the high one first (RLE4)
//   0, 0              end of the row: on to the left end of the row above
//   0, 1              end of the picture
//   0, 2, dx, dy      move dx pixels right and dy rows up
//   0, n >= 3, ...    n pixels follow as they are, one byte (RLE8) or one
//                     nibble (RLE4) each, padded to a whole 16-bit word
// The code ends where biSizeImage ends, whether or not it says so. The
// position never goes past the right edge (x stops at the width) or the top
// (decoding ends there), so a run or delta that leaves the picture loses only
// its pixels outside.
enum class RleState { Command, Run, Escape, Delta, Literal, End };

void DecodeRunLength(const BYTE* bits, DWORD size, bool fourBit, int width, int height,
                     const Palette& palette, RowCursor* canvas) {
  ByteReader in(bits, size);
  int x = 0;
  int y = 0;
  BYTE count = 0;
  RleState state = RleState::Command;
  auto advance = [&](int pixels) { x = std::min(x + pixels, width); };
  auto put = [&](int at, int index) { canvas->Put(at, y, palette[index & 0xFF]); };

  while (state != RleState::End) {
    switch (state) {
      case RleState::Command:
        state = !in.Read(&count) ? RleState::End : count != 0 ? RleState::Run : RleState::Escape;
        break;

      case RleState::Run: {
        BYTE value = 0;
        if (!in.Read(&value)) {
          state = RleState::End;
          break;
        }
        for (int k = 0; k < count && x + k < width; ++k) {
          put(x + k, !fourBit ? value : (k & 1) ? (value & 0x0F) : (value >> 4));
        }
        advance(count);
        state = RleState::Command;
        break;
      }

      case RleState::Escape: {
        BYTE code = 0;
        if (!in.Read(&code)) {
          state = RleState::End;
        } else if (code == 0) {
          x = 0;
          ++y;
          state = y >= height ? RleState::End : RleState::Command;
        } else if (code == 1) {
          state = RleState::End;
        } else if (code == 2) {
          state = RleState::Delta;
        } else {
          count = code;
          state = RleState::Literal;
        }
        break;
      }

      case RleState::Delta: {
        BYTE dx = 0;
        BYTE dy = 0;
        if (!in.Read(&dx) || !in.Read(&dy)) {
          state = RleState::End;
          break;
        }
        advance(dx);
        y += dy;
        state = y >= height ? RleState::End : RleState::Command;
        break;
      }

      case RleState::Literal: {
        const int bytes = fourBit ? (count + 1) / 2 : count;
        BYTE value = 0;
        bool complete = true;
        for (int k = 0; k < count; ++k) {
          if (!fourBit || (k & 1) == 0) {
            if (!in.Read(&value)) {
              complete = false;
              break;
            }
          }
          put(x + k, !fourBit ? value : (k & 1) ? (value & 0x0F) : (value >> 4));
        }
        if (bytes & 1) in.Skip(1);
        advance(count);
        state = complete ? RleState::Command : RleState::End;
        break;
      }

      case RleState::End:
        break;
    }
  }
  canvas->Finish();
}

}  // namespace

QImage DecodeDib(const BITMAPINFO* info, const void* bits) {
  if (info == nullptr) return QImage();
  const QSize picture(info->bmiHeader.biWidth, std::abs(static_cast<long long>(info->bmiHeader.biHeight)));
  return DecodeDib(info, bits, picture, COLORONCOLOR);
}

QImage DecodeDib(const BITMAPINFO* info, const void* bits, QSize drawnSize, int stretchMode) {
  if (info == nullptr || bits == nullptr) return QImage();
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER)) return QImage();
  const LONG width = header.biWidth;
  // A negative height is a picture stored top down; only plain rows can be.
  const bool topDown = header.biHeight < 0;
  if (topDown && header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) return QImage();
  const LONG height = topDown ? -static_cast<long long>(header.biHeight) : header.biHeight;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return QImage();
  const QSize drawn(std::clamp<int>(drawnSize.width(), 1, 32767),
                    std::clamp<int>(drawnSize.height(), 1, 32767));
  QSize kept(width, height);
  if (drawn.width() < width || drawn.height() < height) {
    const bool combine = stretchMode == BLACKONWHITE || stretchMode == WHITEONBLACK;
    kept =
        combine ? drawn : QSize(std::min<int>(drawn.width(), width), std::min<int>(drawn.height(), height));
  }
  if (static_cast<long long>(kept.width()) * kept.height() > DIB_PIXEL_LIMIT) return QImage();

  const int bitCount = header.biBitCount;
  const DWORD compression = header.biCompression;
  const bool uncompressed = (compression == BI_RGB && (bitCount == 1 || bitCount == 4 || bitCount == 8 ||
                                                       bitCount == 16 || bitCount == 24 || bitCount == 32)) ||
                            (compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32));
  const bool rle8 = compression == BI_RLE8 && bitCount == 8;
  const bool rle4 = compression == BI_RLE4 && bitCount == 4;
  if (!uncompressed && !rle8 && !rle4) return QImage();

  const Palette palette = ReadPalette(header);
  const QRgb background = bitCount <= 8 ? palette[0] : qRgb(0, 0, 0);
  ReducedImage image(QSize(width, height), kept, stretchMode, background);
  if (image.isNull()) return QImage();
  const BYTE* pixelBits = static_cast<const BYTE*>(bits);
  if (uncompressed) {
    DecodeUncompressed(header, pixelBits, palette, &image);
  } else {
    RowCursor canvas(&image, width, height, background);
    DecodeRunLength(pixelBits, header.biSizeImage, rle4, width, height, palette, &canvas);
  }
  return image.Take();
}

// FIXME: raster operations other than SRCCOPY are drawn as SRCCOPY; the
// program uses no other.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD /*rop*/) {
  DeviceContext* dc = gdi::FindDC(hdc);
  if (dc == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return 0;
  const QSize picture(info->bmiHeader.biWidth, std::abs(static_cast<long long>(info->bmiHeader.biHeight)));
  // A whole picture is decoded no larger than the device rectangle that it
  // fills: a few bytes of run-length code may describe a picture of 32767 x
  // 32767 pixels, and a tile or a cell holds a small part of that.
  // The rectangle is counted in the device's pixels, which a screen finer
  // than its device units has more of (PixelRatio).
  QSize drawn = picture;
  if (sx == 0 && sy == 0 && sw == picture.width() && sh == picture.height()) {
    const gdi::DcState& state = dc->state;
    const double ratio = dc->driver->PixelRatio();
    auto pixel = [ratio](int device) {
      return ratio == 1.0 ? device : static_cast<int>(std::llround(device * ratio));
    };
    drawn = QSize(std::abs(pixel(gdi::MapX(state, x + width)) - pixel(gdi::MapX(state, x))),
                  std::abs(pixel(gdi::MapY(state, y + height)) - pixel(gdi::MapY(state, y))));
  }
  QImage image = DecodeDib(info, bits, drawn, dc->state.stretchMode);
  if (image.isNull()) return 0;
  dc->driver->StretchDIBits(dc->state, x, y, width, height, sx, sy, sw, sh, picture, image);
  return picture.height();
}
