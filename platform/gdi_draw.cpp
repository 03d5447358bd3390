// Drawing: lines, polygons, ellipses and rectangles, and the raster
// operations they are drawn with, as the drivers that draw carry them out.
//
// Device coordinates follow the GDI's convention: the device point (X, Y) is
// the centre of the pixel in column X and row Y. A one-pixel line runs
// through pixel centres and leaves out its last pixel; a polygon or ellipse
// fills the pixels whose centres lie inside it, with the outline drawn by the
// pen on top. Qt puts pixel centres at half coordinates, so lines, polygons
// and ellipses are drawn shifted by half a pixel; blits and text are not.
// Drawing is aliased throughout, text too. On a raster image, one-pixel
// lines, wide lines and one-pixel ellipses are written straight into the
// pixels, as Qt's painter does not step them as the GDI does.
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi_internal.h"

namespace gdi {

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }
QRgb ToQRgb(COLORREF color) { return qRgb(GetRValue(color), GetGValue(color), GetBValue(color)); }

void PreparePainter(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

namespace {

// ---- Raster operations --------------------------------------------------

// The sixteen binary raster operations of pen P on destination D: the code
// less one is the truth table, bit 3 for P and D, bit 2 for P and not D,
// bit 1 for not P and D, bit 0 for neither.
QRgb ApplyRop2(int rop, QRgb pen, QRgb dest) {
  unsigned table = static_cast<unsigned>(rop - 1) & 0xF;
  unsigned p = pen & 0xFFFFFF, d = dest & 0xFFFFFF, result = 0;
  if (table & 8) result |= p & d;
  if (table & 4) result |= p & ~d;
  if (table & 2) result |= ~p & d;
  if (table & 1) result |= ~p & ~d;
  return 0xFF000000u | (result & 0xFFFFFF);
}

// The composition mode of a painter that gives the raster operation; false
// for R2_NOP, which draws nothing.
bool SetComposition(QPainter& painter, int rop) {
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (rop) {
    case R2_BLACK:
      mode = QPainter::RasterOp_ClearDestination;
      break;
    case 2:
      mode = QPainter::RasterOp_NotSourceAndNotDestination;
      break;
    case 3:
      mode = QPainter::RasterOp_NotSourceAndDestination;
      break;
    case 4:
      mode = QPainter::RasterOp_NotSource;
      break;
    case 5:
      mode = QPainter::RasterOp_SourceAndNotDestination;
      break;
    case R2_NOT:
      mode = QPainter::RasterOp_NotDestination;
      break;
    case R2_XORPEN:
      mode = QPainter::RasterOp_SourceXorDestination;
      break;
    case 8:
      mode = QPainter::RasterOp_NotSourceOrNotDestination;
      break;
    case 9:
      mode = QPainter::RasterOp_SourceAndDestination;
      break;
    case 10:
      mode = QPainter::RasterOp_NotSourceXorDestination;
      break;
    case 11:
      return false;
    case 12:
      mode = QPainter::RasterOp_NotSourceOrDestination;
      break;
    case 14:
      mode = QPainter::RasterOp_SourceOrNotDestination;
      break;
    case 15:
      mode = QPainter::RasterOp_SourceOrDestination;
      break;
    case R2_WHITE:
      mode = QPainter::RasterOp_SetDestination;
      break;
    default:
      break;
  }
  painter.setCompositionMode(mode);
  return true;
}

// ---- Drawing on the driver ------------------------------------------------

// Qt's pixel centres lie at half coordinates, the GDI's at whole ones.
// Fills are moved a little less than half a pixel: Qt leaves out a pixel
// whose centre lies exactly on a left or top edge, the GDI takes it in.
const QTransform kPixelCentres = QTransform::fromTranslate(0.5, 0.5);
const QTransform kFillCentres = QTransform::fromTranslate(0.5 - 1.0 / 64, 0.5 - 1.0 / 64);

struct PenInfo {
  bool visible;
  int width;  // device units, at least 1
  COLORREF color;
};

// The pen's width is in device units, which a finer screen has more pixels
// of: a one-unit line is two pixels wide at a ratio of 2.
PenInfo PenOf(const DcState& state, double pixelRatio) {
  const LOGPEN& pen = state.pen->pen;
  int width = std::max<int>(1, pen.lopnWidth.x);
  if (pixelRatio != 1.0) width = std::max(1, static_cast<int>(std::lround(width * pixelRatio)));
  return {pen.lopnStyle != PS_NULL, width, pen.lopnColor};
}

bool BrushVisible(const DcState& state) { return state.brush->brush.lbStyle != BS_NULL; }

QPen QtPen(const PenInfo& pen) {
  QPen qpen(ToQColor(pen.color));
  qpen.setWidth(pen.width);
  qpen.setCapStyle(Qt::RoundCap);
  qpen.setJoinStyle(Qt::RoundJoin);
  return qpen;
}

// A one-pixel line straight into the image, as the GDI steps it: every
// pixel from the first point up to, not including, the last.
void RasterLine(QImage& image, int x0, int y0, int x1, int y1, QRgb color, int rop) {
  if (rop == 11) return;
  const int width = image.width(), height = image.height();
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Lines wholly off one side of the image change nothing.
  if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) ||
      (y0 >= height && y1 >= height)) {
    return;
  }
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  int error = dx - dy, x = x0, y = y0;
  while (x != x1 || y != y1) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      QRgb* pixel = reinterpret_cast<QRgb*>(bits + y * stride) + x;
      *pixel = rop == R2_COPYPEN ? (0xFF000000u | color) : ApplyRop2(rop, color, *pixel);
    }
    int twice = 2 * error;
    if (twice > -dy) {
      error -= dy;
      x += sx;
    }
    if (twice < dx) {
      error += dx;
      y += sy;
    }
  }
}

// A line of a wide pen straight into the image: the pixels whose centres
// lie within half the pen's width of the segment, so that its ends and the
// joins of a path come out round, as the GDI's wide pens draw them. The
// centres are taken a sixty-fourth of a pixel down and to the right, so that
// a pen of width w covers w rows or columns, not w + 1.
int FloorToInt(double value) {
  int truncated = static_cast<int>(value);
  return truncated - (value < truncated);
}

int CeilToInt(double value) {
  int truncated = static_cast<int>(value);
  return truncated + (value > truncated);
}

void RasterWideLine(QImage& image, double x0, double y0, double x1, double y1, int width, QRgb color) {
  constexpr double kBias = 1.0 / 64;
  const double radius = width / 2.0;
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  // Along the major axis m, across it n; from a to b with m growing.
  double am = steep ? y0 : x0, an = steep ? x0 : y0, bm = steep ? y1 : x1, bn = steep ? x1 : y1;
  if (bm < am) {
    std::swap(am, bm);
    std::swap(an, bn);
  }
  const double length = std::hypot(bm - am, bn - an);
  if (length == 0) return;
  const double um = (bm - am) / length, un = (bn - an) / length;
  const int majorLimit = steep ? image.height() : image.width();
  const int minorLimit = steep ? image.width() : image.height();
  int first = std::max(0, FloorToInt(am - radius) - 1);
  int last = std::min(majorLimit - 1, CeilToInt(bm + radius) + 1);
  if (first > last || std::max(an, bn) + radius < 0 || std::min(an, bn) - radius > minorLimit) return;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const QRgb pixel = 0xFF000000u | color;
  // Away from the ends the line is a band of constant width across the
  // major axis, whose edges move by the slope at every step.
  const double slope = un / um, halfBand = radius / um;
  const double bandFrom = am + radius + 1, bandTo = bm - radius - 1;
  for (int m = first; m <= last; ++m) {
    const double t = m + kBias;
    double low, high;
    if (t > bandFrom && t < bandTo) {
      double centre = an + (t - am) * slope;
      low = centre - halfBand;
      high = centre + halfBand;
    } else {
      low = 1e18;
      high = -1e18;
      auto unite = [&](double from, double to) {
        if (from > to) return;
        low = std::min(low, from);
        high = std::max(high, to);
      };
      for (auto [cm, cn] : {std::pair{am, an}, std::pair{bm, bn}}) {
        double d = t - cm;
        if (std::fabs(d) <= radius) {
          double h = std::sqrt(radius * radius - d * d);
          unite(cn - h, cn + h);
        }
      }
      const double along = (t - am) * um;
      const double centre = an + (t - am) * slope;
      double from = centre - halfBand, to = centre + halfBand;
      if (un > 1e-12) {
        from = std::max(from, an - along / un);
        to = std::min(to, an + (length - along) / un);
      } else if (un < -1e-12) {
        from = std::max(from, an + (length - along) / un);
        to = std::min(to, an - along / un);
      } else if (along < 0 || along > length) {
        from = 1, to = 0;
      }
      unite(from, to);
      if (low > high) continue;
    }
    int n0 = std::max(0, CeilToInt(low - kBias));
    int n1 = std::min(minorLimit - 1, FloorToInt(high - kBias));
    if (steep) {
      QRgb* row = reinterpret_cast<QRgb*>(bits + m * stride);
      for (int n = n0; n <= n1; ++n) row[n] = pixel;
    } else {
      uchar* column = bits + m * sizeof(QRgb);
      for (int n = n0; n <= n1; ++n) *reinterpret_cast<QRgb*>(column + n * stride) = pixel;
    }
  }
}

// A horizontal run of pixels from x0 to x1 inclusive, straight into the
// image.
void RasterSpan(QImage& image, int y, int x0, int x1, QRgb color, int rop) {
  if (rop == 11 || y < 0 || y >= image.height() || x1 < x0) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image.width() - 1);
  QRgb* row = reinterpret_cast<QRgb*>(image.bits() + y * image.bytesPerLine());
  for (int x = x0; x <= x1; ++x)
    row[x] = rop == R2_COPYPEN ? (0xFF000000u | color) : ApplyRop2(rop, color, row[x]);
}

// An ellipse with a one-pixel pen, straight into the image, so that the
// fill stays inside the outline. Its box holds the pixels from (left, top)
// up to, not including, (right, bottom); a pixel belongs to the ellipse when
// its centre lies inside the ellipse through the outer edges of the box's
// outer pixels. Each row's outline reaches over to the next row's, so that
// the outline has no gaps where the ellipse runs flat.
void RasterEllipse(QImage& image, int left, int top, int right, int bottom, const QRgb* brush, QRgb pen,
                   int rop) {
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  const int rows = bottom - top;
  std::vector<int> lefts(rows), rights(rows);
  for (int i = 0; i < rows; ++i) {
    double dy = (top + i - cy) / ry;
    double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    int l = static_cast<int>(std::ceil(cx - half)), r = static_cast<int>(std::floor(cx + half));
    if (l > r) {
      l = static_cast<int>(std::floor(cx));
      r = static_cast<int>(std::ceil(cx));
    }
    lefts[i] = l;
    rights[i] = r;
  }
  for (int i = 0; i < rows; ++i) {
    int y = top + i;
    int l = lefts[i], r = rights[i];
    if (i == 0 || i == rows - 1) {
      RasterSpan(image, y, l, r, pen, rop);
      continue;
    }
    int leftEnd = std::max(l, std::min(lefts[i - 1], lefts[i + 1]) - 1);
    int rightStart = std::min(r, std::max(rights[i - 1], rights[i + 1]) + 1);
    leftEnd = std::min(leftEnd, r);
    rightStart = std::max(rightStart, leftEnd + 1);
    RasterSpan(image, y, l, leftEnd, pen, rop);
    if (brush != nullptr) RasterSpan(image, y, leftEnd + 1, rightStart - 1, *brush, rop);
    RasterSpan(image, y, rightStart, r, pen, rop);
  }
}

}  // namespace

// The outline of an open or closed path of device points with the pen.
// On finer pixels (PixelRatio) a device point is a block of pixels, and the
// line runs through the block's centre, so that a line one unit wide covers
// the pixels of its units exactly.
void PaintingDriver::DrawOutline(const DcState& state, const std::vector<QPoint>& points, bool closed) {
  PenInfo pen = PenOf(state, PixelRatio());
  if (!pen.visible || points.size() < 2) return;
  int rop = state.rop2;
  const double centre = (PixelRatio() - 1) / 2;
  if (pen.width > 1 && rop == R2_COPYPEN) {
    if (QImage* image = RasterImage()) {
      QRgb color = ToQRgb(pen.color);
      std::size_t segments = closed ? points.size() : points.size() - 1;
      for (std::size_t i = 0; i < segments; ++i) {
        const QPoint& from = points[i];
        const QPoint& to = points[(i + 1) % points.size()];
        RasterWideLine(*image, from.x() + centre, from.y() + centre, to.x() + centre, to.y() + centre,
                       pen.width, color);
      }
      return;
    }
  }
  if (pen.width == 1) {
    if (QImage* image = RasterImage()) {
      QRgb color = ToQRgb(pen.color);
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        RasterLine(*image, points[i].x(), points[i].y(), points[i + 1].x(), points[i + 1].y(), color, rop);
      }
      if (closed) {
        RasterLine(*image, points.back().x(), points.back().y(), points.front().x(), points.front().y(),
                   color, rop);
      }
      return;
    }
  }
  QPolygon polygon(static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) polygon[static_cast<int>(i)] = points[i];
  Paint([polygon, pen, rop, closed, centre](QPainter& painter) {
    if (!SetComposition(painter, rop)) return;
    QTransform base = painter.transform();
    painter.setTransform(QTransform::fromTranslate(centre, centre) * kPixelCentres * base);
    painter.setPen(QtPen(pen));
    painter.setBrush(Qt::NoBrush);
    if (closed) {
      painter.drawPolygon(polygon);
    } else {
      painter.drawPolyline(polygon);
    }
    painter.setTransform(base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  });
}

void PaintingDriver::FillPath(const DcState& state, const QPainterPath& path) {
  if (!BrushVisible(state)) return;
  QColor color = ToQColor(state.brush->brush.lbColor);
  int rop = state.rop2;
  Paint([path, color, rop](QPainter& painter) {
    if (!SetComposition(painter, rop)) return;
    QTransform base = painter.transform();
    painter.setTransform(kFillCentres * base);
    painter.fillPath(path, color);
    painter.setTransform(base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  });
}

void PaintingDriver::LineTo(const DcState& state, int x, int y) {
  std::vector<QPoint> points = {QPoint(PixelX(state, state.positionX), PixelY(state, state.positionY)),
                                QPoint(PixelX(state, x), PixelY(state, y))};
  if (points[0] != points[1]) DrawOutline(state, points, false);
}

void PaintingDriver::Polygon(const DcState& state, const POINT* points, int count) {
  if (count < 2) return;
  std::vector<QPoint> device(count);
  QPolygon polygon(count);
  for (int i = 0; i < count; ++i) {
    device[i] = QPoint(PixelX(state, points[i].x), PixelY(state, points[i].y));
    polygon[i] = device[i];
  }
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addPolygon(polygon);
  path.closeSubpath();
  FillPath(state, path);
  DrawOutline(state, device, true);
}

void PaintingDriver::Ellipse(const DcState& state, int left, int top, int right, int bottom) {
  int x1 = PixelX(state, left), y1 = PixelY(state, top), x2 = PixelX(state, right),
      y2 = PixelY(state, bottom);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int unit = UnitPixels();
  if (x2 - x1 < 2 * unit || y2 - y1 < 2 * unit) return;
  PenInfo pen = PenOf(state, PixelRatio());
  int rop = state.rop2;
  if (pen.visible && pen.width == 1) {
    if (QImage* image = RasterImage()) {
      QRgb brush = ToQRgb(state.brush->brush.lbColor);
      RasterEllipse(*image, x1, y1, x2, y2, BrushVisible(state) ? &brush : nullptr, ToQRgb(pen.color), rop);
      return;
    }
  }
  QRectF box(x1, y1, x2 - x1 - unit, y2 - y1 - unit);
  QPainterPath path;
  path.addEllipse(box);
  FillPath(state, path);
  if (!pen.visible) return;
  const double centre = (PixelRatio() - 1) / 2;
  Paint([box, pen, rop, centre](QPainter& painter) {
    if (!SetComposition(painter, rop)) return;
    QTransform base = painter.transform();
    painter.setTransform(QTransform::fromTranslate(centre, centre) * kPixelCentres * base);
    QPen qpen = QtPen(pen);
    if (pen.width == 1) qpen.setCosmetic(true);
    painter.setPen(qpen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    painter.setTransform(base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  });
}

void PaintingDriver::Rectangle(const DcState& state, int left, int top, int right, int bottom) {
  int x1 = PixelX(state, left), y1 = PixelY(state, top), x2 = PixelX(state, right),
      y2 = PixelY(state, bottom);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  PenInfo pen = PenOf(state, PixelRatio());
  // Without a pen the GDI's rectangle comes out one pixel smaller each way
  // (one unit's pixels on finer ones).
  const int unit = UnitPixels();
  int inset = pen.visible ? 0 : unit;
  if (x2 - x1 - inset > 0 && y2 - y1 - inset > 0) {
    QPainterPath path;
    path.addRect(QRectF(x1 - 0.5, y1 - 0.5, x2 - x1 - inset, y2 - y1 - inset));
    FillPath(state, path);
  }
  if (x2 - x1 >= 2 * unit && y2 - y1 >= 2 * unit) {
    DrawOutline(state,
                {QPoint(x1, y1), QPoint(x2 - unit, y1), QPoint(x2 - unit, y2 - unit), QPoint(x1, y2 - unit)},
                true);
  }
}

}  // namespace gdi

using gdi::DcState;
using gdi::FindDC;

// ---- The calls ----------------------------------------------------------

DWORD MoveTo(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->MoveTo(x, y);
  DWORD previous = gdi::Pack(dc->state.positionX, dc->state.positionY);
  dc->state.positionX = x;
  dc->state.positionY = y;
  return previous;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return FALSE;
  DcState& state = dc->state;
  dc->driver->LineTo(state, x, y);
  state.positionX = x;
  state.positionY = y;
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr || (points == nullptr && count > 0) || count < 0) return FALSE;
  dc->driver->Polygon(dc->state, points, count);
  // The GDI wants two points at least.
  return count < 2 ? FALSE : TRUE;
}

// The ellipse that fits the pixels from (left, top) up to, not including,
// (right, bottom), filled with the brush and outlined with the pen.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return FALSE;
  dc->driver->Ellipse(dc->state, left, top, right, bottom);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return FALSE;
  dc->driver->Rectangle(dc->state, left, top, right, bottom);
  return TRUE;
}
