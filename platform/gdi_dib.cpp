// StretchDIBits and the decoder of device-independent bitmaps behind it.
//
// A DIB in memory is a BITMAPINFOHEADER, its colour table of RGBQUAD entries
// (blue, green, red, unused) right after the header's biSize bytes, and the
// pixel bits, which the caller passes apart. Rows run from the bottom of the
// picture up. Uncompressed rows are padded to whole 32-bit words; pixels of 1
// and 4 bits fill each byte from its high bits down; 24-bit pixels are blue,
// green, red.
#include "platform/gdi_dib.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gdi.h"
#include "platform/gdi_internal.h"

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

// The picture being decoded, addressed as the DIB addresses it: row 0 is the
// bottom row. Pixels outside the picture are dropped.
class DibCanvas {
 public:
  DibCanvas(QImage* image, const Palette* palette) : image_(image), palette_(palette) {}

  int width() const { return image_->width(); }
  int height() const { return image_->height(); }

  void PutIndex(int x, int y, int index) {
    if (x < 0 || x >= width() || y < 0 || y >= height()) return;
    Row(y)[x] = (*palette_)[index & 0xFF];
  }
  QRgb* Row(int y) { return reinterpret_cast<QRgb*>(image_->scanLine(height() - 1 - y)); }

 private:
  QImage* image_;
  const Palette* palette_;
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

void DecodeUncompressed(const BITMAPINFOHEADER& header, const BYTE* bits, DibCanvas* canvas) {
  const int width = canvas->width();
  const int height = canvas->height();
  const int bitCount = header.biBitCount;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  std::uint64_t available = stride * static_cast<std::uint64_t>(height);
  if (header.biSizeImage != 0) available = std::min<std::uint64_t>(available, header.biSizeImage);
  // Only whole rows are drawn; a row cut short by biSizeImage stays colour 0.
  const int rows = static_cast<int>(available / stride);
  for (int y = 0; y < rows; ++y) {
    const BYTE* row = bits + static_cast<std::size_t>(y) * stride;
    if (bitCount == 24) {
      QRgb* out = canvas->Row(y);
      for (int x = 0; x < width; ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      int index = 0;
      switch (bitCount) {
        case 1:
          index = (row[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case 4:
          index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
          break;
        default:
          index = row[x];
          break;
      }
      canvas->PutIndex(x, y, index);
    }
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

void DecodeRunLength(const BYTE* bits, DWORD size, bool fourBit, DibCanvas* canvas) {
  ByteReader in(bits, size);
  const int width = canvas->width();
  const int height = canvas->height();
  int x = 0;
  int y = 0;
  BYTE count = 0;
  RleState state = RleState::Command;
  auto advance = [&](int pixels) { x = std::min(x + pixels, width); };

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
          int index = !fourBit ? value : (k & 1) ? (value & 0x0F) : (value >> 4);
          canvas->PutIndex(x + k, y, index);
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
          int index = !fourBit ? value : (k & 1) ? (value & 0x0F) : (value >> 4);
          canvas->PutIndex(x + k, y, index);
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
}

}  // namespace

QImage DecodeDib(const BITMAPINFO* info, const void* bits) {
  if (info == nullptr || bits == nullptr) return QImage();
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER)) return QImage();
  const LONG width = header.biWidth;
  const LONG height = header.biHeight;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return QImage();
  if (static_cast<long long>(width) * height > DIB_PIXEL_LIMIT) return QImage();

  const int bitCount = header.biBitCount;
  const DWORD compression = header.biCompression;
  const bool uncompressed =
      compression == BI_RGB && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24);
  const bool rle8 = compression == BI_RLE8 && bitCount == 8;
  const bool rle4 = compression == BI_RLE4 && bitCount == 4;
  if (!uncompressed && !rle8 && !rle4) return QImage();

  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull()) return QImage();
  const Palette palette = ReadPalette(header);
  image.fill(bitCount <= 8 ? palette[0] : qRgb(0, 0, 0));
  DibCanvas canvas(&image, &palette);
  const BYTE* pixelBits = static_cast<const BYTE*>(bits);
  if (uncompressed) {
    DecodeUncompressed(header, pixelBits, &canvas);
  } else {
    DecodeRunLength(pixelBits, header.biSizeImage, rle4, &canvas);
  }
  return image;
}

// FIXME: raster operations other than SRCCOPY are drawn as SRCCOPY; the
// program uses no other.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD /*rop*/) {
  if (hdc == nullptr || usage != DIB_RGB_COLORS) return 0;
  QImage image = DecodeDib(info, bits);
  if (image.isNull()) return 0;
  GdiStretchImage(hdc, x, y, width, height, sx, sy, sw, sh, image);
  return image.height();
}
