// Bitmaps on a device: StretchBlt and the drawing of the bitmaps that
// StretchDIBits decodes, under the stretch modes.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// A picture made smaller as the stretch modes BLACKONWHITE and WHITEONBLACK
// do it: every pixel of the result combines all the source pixels that fall
// on it, with AND (dark lines survive on a light ground) or with OR (light
// lines survive on a dark ground).
QImage ShrinkCombining(const QImage& source, int width, int height, bool keepDark) {
  QImage from = source.convertToFormat(QImage::Format_RGB32);
  QImage result(width, height, QImage::Format_RGB32);
  const int sw = from.width(), sh = from.height();
  for (int y = 0; y < height; ++y) {
    int y0 = static_cast<int>(static_cast<long long>(y) * sh / height);
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / height));
    QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < width; ++x) {
      int x0 = static_cast<int>(static_cast<long long>(x) * sw / width);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / width));
      unsigned combined = keepDark ? 0xFFFFFFu : 0u;
      for (int sy = y0; sy < y1; ++sy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(from.constScanLine(sy));
        for (int sx = x0; sx < x1; ++sx) {
          combined = keepDark ? (combined & row[sx]) : (combined | row[sx]);
        }
      }
      out[x] = 0xFF000000u | (combined & 0xFFFFFFu);
    }
  }
  return result;
}

// The pixels between two corners: from the first up to, not including, the
// second, whichever way it runs, as the GDI counts a rectangle of negative
// size from its start.
QRect Between(int x1, int y1, int x2, int y2) {
  int left = x2 < x1 ? x2 + 1 : x1, top = y2 < y1 ? y2 + 1 : y1;
  return QRect(left, top, std::abs(x2 - x1), std::abs(y2 - y1));
}

}  // namespace

// Draws the source rectangle (in the image's own pixels, top row first) onto
// the device rectangle, either of them mirrored by the flags.
void PaintingDriver::BlitImage(const DcState& state, QRect destination, QRect source, const QImage& image,
                               bool mirrorX, bool mirrorY) {
  QRect bounded = source.intersected(image.rect());
  if (bounded.isEmpty() || destination.width() == 0 || destination.height() == 0) return;
  // Parts of the source rectangle outside the image draw nothing, so the
  // destination shrinks with it.
  double scaleX = static_cast<double>(destination.width()) / source.width();
  double scaleY = static_cast<double>(destination.height()) / source.height();
  double left = mirrorX ? source.right() + 1 - (bounded.right() + 1) : bounded.x() - source.x();
  double top = mirrorY ? source.bottom() + 1 - (bounded.bottom() + 1) : bounded.y() - source.y();
  QRectF target(destination.x() + left * scaleX, destination.y() + top * scaleY, bounded.width() * scaleX,
                bounded.height() * scaleY);
  QImage piece = image.copy(bounded);
  int mode = state.stretchMode;
  int width = static_cast<int>(std::lround(target.width())),
      height = static_cast<int>(std::lround(target.height()));
  if ((mode == BLACKONWHITE || mode == WHITEONBLACK) && width > 0 && height > 0 &&
      (width < piece.width() || height < piece.height())) {
    piece = ShrinkCombining(piece, width, height, mode == BLACKONWHITE);
  }
  if (mirrorX || mirrorY) piece = piece.mirrored(mirrorX, mirrorY);
  Paint([target, piece](QPainter& painter) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Bitmaps go into PDF pages without loss: the JPEG that Qt would use
    // smears the colours at every pixel edge of a small bitmap.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(target, piece);
  });
}

// A rectangle whose source and destination run opposite ways is drawn
// mirrored.
void PaintingDriver::StretchBlt(const DcState& state, int x, int y, int w, int h, int sx1, int sy1, int sx2,
                                int sy2, const QImage& image) {
  int x1 = PixelX(state, x), y1 = PixelY(state, y), x2 = PixelX(state, x + w), y2 = PixelY(state, y + h);
  bool mirrorX = (x2 < x1) != (sx2 < sx1);
  bool mirrorY = (y2 < y1) != (sy2 < sy1);
  BlitImage(state, Between(x1, y1, x2, y2), Between(sx1, sy1, sx2, sy2), image, mirrorX, mirrorY);
}

void PaintingDriver::StretchDIBits(const DcState& state, int x, int y, int w, int h, int sx, int sy, int sw,
                                   int sh, QSize picture, const QImage& image) {
  if (image.isNull() || picture.isEmpty()) return;
  // A picture made smaller is drawn from the same part of it.
  if (image.size() != picture) {
    auto scaled = [](int value, int to, int from) {
      return static_cast<int>(static_cast<long long>(value) * to / from);
    };
    sx = scaled(sx, image.width(), picture.width());
    sw = scaled(sw, image.width(), picture.width());
    sy = scaled(sy, image.height(), picture.height());
    sh = scaled(sh, image.height(), picture.height());
  }
  // Bitmap rows count from the bottom; the image's from the top.
  int top = image.height() - sy;
  StretchBlt(state, x, y, w, h, sx, top - sh, sx + sw, top, image);
}

}  // namespace gdi

using gdi::FindDC;

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  DeviceContext* to = FindDC(dest);
  DeviceContext* from = FindDC(source);
  if (to == nullptr || from == nullptr) return FALSE;
  if (rop != SRCCOPY) return FALSE;  // FIXME: only the copying raster operation is drawn
  from->driver->Suspend();
  QImage* image = from->driver->Image();
  if (image == nullptr) return FALSE;
  const gdi::DcState& fromState = from->state;
  // The source's device units onto its image's pixels (a window's image
  // on a finer screen has more of them).
  double ratio = from->driver->PixelRatio();
  auto pixel = [ratio](int device) { return static_cast<int>(std::lround(device * ratio)); };
  int fx1 = pixel(gdi::MapX(fromState, sx)), fy1 = pixel(gdi::MapY(fromState, sy));
  int fx2 = pixel(gdi::MapX(fromState, sx + sw)), fy2 = pixel(gdi::MapY(fromState, sy + sh));
  QImage copy = *image;  // the source may be the destination
  to->driver->StretchBlt(to->state, x, y, width, height, fx1, fy1, fx2, fy2, copy);
  return TRUE;
}

void GdiStretchImage(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     const QImage& image) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return;
  dc->driver->StretchDIBits(dc->state, x, y, w, h, sx, sy, sw, sh, image.size(), image);
}
