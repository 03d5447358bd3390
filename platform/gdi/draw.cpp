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

#include "platform/gdi/gdi_internal.h"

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
//
// Everything is counted in sixty-fourths of a pixel, in whole numbers: the
// line runs from a to b, v = b - a, and a pixel's centre c lies at
// (64 x + 1 - ax, 64 y + 1 - ay) from a, odd numbers both (a's place in
// sixty-fourths is even). Squared distances of such centres never equal
// the squared radius exactly (the sums of odd squares and the cross
// products leave a remainder), so every pixel is in or out without a tie to
// break, and the drawing does not depend on rounding.
// Along the major axis m the pixels of the band |c x v| < 32 w |v| in each
// column run between two edges that move by a constant rational step, kept
// as quotient and remainder; only the few columns at each end test pixels
// against the round caps and the segment's end.
namespace wide {

using Int = long long;
using Wide = unsigned __int128;

Int FloorDiv(Int value, Int divisor) {
  Int quotient = value / divisor;
  return quotient - ((value % divisor) < 0);
}

Int SquareRootFloor(Wide value) {
  // Widths and lengths of every day fit 64 bits, which convert faster.
  const double estimate = (value >> 64) == 0 ? static_cast<double>(static_cast<unsigned long long>(value))
                                             : static_cast<double>(value);
  Int root = static_cast<Int>(std::sqrt(estimate));
  while (root > 0 && static_cast<Wide>(root) * static_cast<Wide>(root) > value) --root;
  while (static_cast<Wide>(root + 1) * static_cast<Wide>(root + 1) <= value) ++root;
  return root;
}

// An edge of the band in one column: floor(value / divisor) as quotient and
// remainder, moved on by a fixed step at each column.
struct Edge {
  Int quotient, remainder;
};
struct Step {
  Int quotient, remainder, divisor;
};

Edge StartEdge(Int value, Int divisor) {
  Int quotient = FloorDiv(value, divisor);
  return {quotient, value - quotient * divisor};
}

inline void Advance(Edge& edge, const Step& step) {
  edge.remainder += step.remainder;
  const Int carry = edge.remainder >= step.divisor;
  edge.quotient += step.quotient + carry;
  edge.remainder -= step.divisor & -carry;
}

// The band's columns where it is whole and inside the image: each holds k or
// k + 1 pixels, written as the k from its low edge and the one at its high
// edge, which keeps the loop free of branches on the count. K is k when it
// is known at compile time, else 0.
template <int K>
void FillBand(uchar* column, qsizetype majorStep, qsizetype minorStep, Int count, int k, Edge& low,
              Edge& high, const Step& step, QRgb pixel) {
  Edge from = low, to = high;
  const Step by = step;
  const int run = K > 0 ? K : k;
  // Along a steep line each step is a row of its own, which the processor
  // does not see coming; it is asked for some rows ahead.
  const qsizetype ahead = majorStep > 64 ? 8 * majorStep : 0;
  for (Int i = 0; i < count; ++i, column += majorStep) {
    __builtin_prefetch(column + ahead + from.quotient * minorStep, 1);
    uchar* start = column + from.quotient * minorStep;
    for (int j = 0; j < run; ++j) *reinterpret_cast<QRgb*>(start + j * minorStep) = pixel;
    *reinterpret_cast<QRgb*>(column + to.quotient * minorStep) = pixel;
    Advance(from, by);
    Advance(to, by);
  }
  low = from;
  high = to;
}

}  // namespace wide

// The line from (x0, y0) to (x1, y1), both moved by offset sixty-fourths
// of a pixel down and to the right (an even number: the centre of a block
// of finer pixels), so that a pixel centre's distances stay odd.
void RasterWideLine(QImage& image, int x0, int y0, int x1, int y1, int offset, int width, QRgb color) {
  using wide::FloorDiv;
  using wide::Int;
  using wide::Wide;
  const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
  // Along the major axis m, across it n; from a to b with m growing; am64
  // and an64 are a's place in sixty-fourths.
  Int am = steep ? y0 : x0, an = steep ? x0 : y0, bm = steep ? y1 : x1, bn = steep ? x1 : y1;
  if (bm < am) {
    std::swap(am, bm);
    std::swap(an, bn);
  }
  const Int vm = bm - am, vn = bn - an;
  if (vm == 0) return;
  const Int am64 = 64 * am + offset, an64 = 64 * an + offset;
  const Int majorLimit = steep ? image.height() : image.width();
  const Int minorLimit = steep ? image.width() : image.height();
  // The columns that a cap can reach, those whose p = 64 m + 1 - am64 (or
  // the same from b) lies within 32 w of it: one more before a than after b.
  const Int reach = (width + 1) / 2;
  const Int first = std::max<Int>(0, FloorDiv(am64 - 1 - 32 * width, 64) + 1);
  const Int last = std::min<Int>(majorLimit - 1, FloorDiv(am64 + 64 * vm + 32 * width + 62, 64) - 1);
  const Int nearest = FloorDiv(std::min(an64, an64 + 64 * vn), 64);
  const Int farthest = FloorDiv(std::max(an64, an64 + 64 * vn), 64);
  if (first > last || farthest + reach + 1 < 0 || nearest - reach >= minorLimit) return;

  const Int lengthSquared = vm * vm + vn * vn;
  // |c x v| <= halfBand is the band; halfBand = floor(32 w |v|).
  const Int halfBand = wide::SquareRootFloor(static_cast<Wide>(1024) * static_cast<Wide>(width) *
                                             static_cast<Wide>(width) * static_cast<Wide>(lengthSquared));
  const Int capLimit = 1024LL * width * width - 1;  // |c - a|^2 <= capLimit within a cap
  const Int endLimit = 64 * lengthSquared;          // 0 <= c . v <= endLimit between the ends
  const Int divisor = 64 * vm;
  const qsizetype stride = image.bytesPerLine();
  const qsizetype majorStep = steep ? stride : qsizetype(sizeof(QRgb));
  const qsizetype minorStep = steep ? qsizetype(sizeof(QRgb)) : stride;
  uchar* const bits = image.bits();
  const QRgb pixel = 0xFF000000u | color;
  const Int nMax = minorLimit - 1;

  // In the column m, with p = 64 m + 1 - am64 and q = 64 n + 1 - an64, the
  // band holds the n from ceil((p vn - halfBand + (an64 - 1) vm) / 64 vm) to
  // floor((p vn + halfBand + (an64 - 1) vm) / 64 vm).
  const Int p0 = 64 * first + 1 - am64;
  const Int stepQuotient = FloorDiv(64 * vn, divisor);
  const wide::Step step{stepQuotient, 64 * vn - stepQuotient * divisor, divisor};
  wide::Edge low = wide::StartEdge(p0 * vn - halfBand + (an64 - 1) * vm + divisor - 1, divisor);
  wide::Edge high = wide::StartEdge(p0 * vn + halfBand + (an64 - 1) * vm, divisor);

  // The columns near an end: of the band's pixels, those between the ends
  // of the segment or within a cap.
  auto ends = [&low, &high, step, bits, majorStep, minorStep, pixel, am64, an64, vm, vn, nMax, capLimit,
               endLimit](Int from, Int to) {
    for (Int m = from; m <= to; ++m) {
      uchar* column = bits + m * majorStep;
      const Int p = 64 * m + 1 - am64, pb = p - 64 * vm;
      const Int n1 = std::min(high.quotient, nMax);
      for (Int n = std::max<Int>(low.quotient, 0); n <= n1; ++n) {
        const Int q = 64 * n + 1 - an64, qb = q - 64 * vn;
        const Int along = p * vm + q * vn;
        const bool inside = ((along >= 0) & (along <= endLimit)) | (p * p + q * q <= capLimit) |
                            (pb * pb + qb * qb <= capLimit);
        if (inside) *reinterpret_cast<QRgb*>(column + n * minorStep) = pixel;
      }
      wide::Advance(low, step);
      wide::Advance(high, step);
    }
  };

  // Between the caps the band is the line; a column there lies past the
  // radius from both ends.
  const Int innerFirst = std::max(first, FloorDiv(am64 + 32 * width + 62, 64));
  const Int innerLast = std::min(last, FloorDiv(am64 + 64 * vm - 32 * width - 1, 64));
  if (innerFirst > innerLast) {
    ends(first, last);
    return;
  }
  ends(first, innerFirst - 1);
  uchar* column = bits + innerFirst * majorStep;
  const Int count = innerLast - innerFirst + 1;
  // The band reaches no more than w / sqrt(2) + 1 to either side of the line.
  const bool unclipped = nearest - 2 * reach - 2 >= 0 && farthest + 2 * reach + 3 <= nMax;
  if (unclipped) {
    const int k = static_cast<int>(FloorDiv(2 * halfBand, divisor));
    // The pens of the line choices (2, 4 and 6 pixels) cover 2 to 8
    // pixels a column, each count a loop of its own.
    constexpr decltype(&wide::FillBand<0>) kFills[] = {wide::FillBand<2>, wide::FillBand<3>, wide::FillBand<4>,
                                                       wide::FillBand<5>, wide::FillBand<6>, wide::FillBand<7>,
                                                       wide::FillBand<8>};
    const auto fill = k >= 2 && k <= 8 ? kFills[k - 2] : wide::FillBand<0>;
    fill(column, majorStep, minorStep, count, k, low, high, step, pixel);
  } else {
    for (Int m = innerFirst; m <= innerLast; ++m, column += majorStep) {
      const Int n1 = std::min(high.quotient, nMax);
      for (Int n = std::max<Int>(low.quotient, 0); n <= n1; ++n) {
        *reinterpret_cast<QRgb*>(column + n * minorStep) = pixel;
      }
      wide::Advance(low, step);
      wide::Advance(high, step);
    }
  }
  ends(innerLast + 1, last);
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
void PaintingDriver::DrawOutline(const DcState& state, std::span<const QPoint> points, bool closed) {
  PenInfo pen = PenOf(state, PixelRatio());
  if (!pen.visible || points.size() < 2) return;
  int rop = state.rop2;
  const double centre = (PixelRatio() - 1) / 2;
  if (pen.width > 1 && rop == R2_COPYPEN) {
    if (QImage* image = RasterImage()) {
      QRgb color = ToQRgb(pen.color);
      // The block's centre, to the nearest thirty-second of a pixel.
      const int offset = 2 * static_cast<int>(std::lround(centre * 32));
      std::size_t segments = closed ? points.size() : points.size() - 1;
      for (std::size_t i = 0; i < segments; ++i) {
        const QPoint& from = points[i];
        const QPoint& to = points[(i + 1) % points.size()];
        RasterWideLine(*image, from.x(), from.y(), to.x(), to.y(), offset, pen.width, color);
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
  const QPoint points[2] = {QPoint(PixelX(state, state.positionX), PixelY(state, state.positionY)),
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
    const QPoint corners[4] = {QPoint(x1, y1), QPoint(x2 - unit, y1), QPoint(x2 - unit, y2 - unit),
                               QPoint(x1, y2 - unit)};
    DrawOutline(state, corners, true);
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
