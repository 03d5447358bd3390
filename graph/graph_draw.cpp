// Drawing primitives over the world-to-device mapping of a graph.
#include "graph/graph_draw.h"

#include <algorithm>
#include <cstring>

#include "app/app_state.h"
#include "app/records.h"

const COLORREF ColorTable[16] = {
    0x000000, 0x800000, 0x008000, 0xFFFF00, 0x000080, 0xFF00FF, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0x808000, 0x0000FF, 0x800080, 0x00FFFF, 0xDCDCDC,
};

namespace {

// Device coordinates are 16-bit; a graph coordinate far outside the world
// (or a very large target) stops at the edge of that range instead of
// wrapping round to the other side.
std::int16_t Clamp16(double value) { return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0)); }
std::int16_t Clamp16(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

// The text height and width scaled from the main window's client size to
// the target's; a client size of 0 (a minimised main window) scales by 1.
std::int16_t ScaledFontSize(std::int16_t size, float scale, std::int16_t target, std::int16_t reference) {
  double value = static_cast<double>(size) * scale;
  if (reference != 0) value = value * target / reference;
  return Clamp16(static_cast<double>(static_cast<long long>(std::clamp(value, -1e9, 1e9))));
}

// The quotients of the target's size over the world's, kept for the size
// they were taken for: every point of a graph needs them, and a division
// waits long for its result.
struct Scale {
  std::int16_t width = 0, height = 0;
  double x = 0, y = 0;
};

const Scale& ScaleOfTarget() {
  thread_local constinit Scale scale{};
  if (scale.width != Drawing.MapWidth || scale.height != Drawing.MapHeight) {
    scale = {Drawing.MapWidth, Drawing.MapHeight, Drawing.MapWidth / WORLD_WIDTH,
             Drawing.MapHeight / WORLD_HEIGHT};
  }
  return scale;
}

}  // namespace

// The quotient comes first, then the product, each in double; both are
// truncated toward zero, and y is turned over. Within the billion that the
// product is held to, the truncated value is a whole number that an int
// holds as the double did, so the rest is done in ints: a graph's every
// point waits for it.
POINT WorldToDevice(double x, double y) {
  const Scale& scale = ScaleOfTarget();
  const int truncatedX = static_cast<int>(std::clamp(scale.x * x, -1e9, 1e9));
  const int truncatedY = static_cast<int>(std::clamp(scale.y * y, -1e9, 1e9));
  return {Clamp16(truncatedX), Clamp16(Drawing.MapHeight - truncatedY)};
}

void GraphSetColor(HDC hdc, std::int16_t index, std::int16_t width) {
  COLORREF color = ColorTable[index & 15];
  Drawing.LinePen = {PS_SOLID, {width, 0}, color};
  Drawing.FillBrush = {BS_SOLID, color, 0};
  SetTextColor(hdc, color);
}

void GraphMoveTo(HDC hdc, double x, double y) {
  POINT point = WorldToDevice(x, y);
  MoveTo(hdc, point.x, point.y);
  Drawing.CurrentPoint = point;
}

void GraphLineTo(HDC hdc, double x, double y) {
  POINT point = WorldToDevice(x, y);
  HPEN pen = CreatePenIndirect(&Drawing.LinePen);
  HGDIOBJ previous = SelectObject(hdc, pen);
  LineTo(hdc, point.x, point.y);
  SelectObject(hdc, previous);
  DeleteObject(pen);
}

void GraphPolygon(HDC hdc, POINT* points, std::int16_t n, bool filled) {
  for (int i = 0; i < n; ++i) points[i] = WorldToDevice(points[i].x, points[i].y);
  HBRUSH brush = nullptr;
  HGDIOBJ previousBrush = nullptr;
  if (filled) {
    brush = CreateBrushIndirect(&Drawing.FillBrush);
    previousBrush = SelectObject(hdc, brush);
  }
  HPEN pen = CreatePenIndirect(&Drawing.LinePen);
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  Polygon(hdc, points, n);
  SelectObject(hdc, previousPen);
  DeleteObject(pen);
  if (filled) {
    SelectObject(hdc, previousBrush);
    DeleteObject(brush);
  }
}

void GraphEllipse(HDC hdc, double x1, double y1, double x2, double y2) {
  POINT first = WorldToDevice(x1, y1);
  POINT second = WorldToDevice(x2, y2);
  HPEN pen = CreatePenIndirect(&Drawing.LinePen);
  HGDIOBJ previous = SelectObject(hdc, pen);
  Ellipse(hdc, first.x, first.y, second.x, second.y);
  SelectObject(hdc, previous);
  DeleteObject(pen);
}

void GraphFilledEllipse(HDC hdc, double x1, double y1, double x2, double y2) {
  POINT first = WorldToDevice(x1, y1);
  POINT second = WorldToDevice(x2, y2);
  HBRUSH brush = CreateBrushIndirect(&Drawing.FillBrush);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  HPEN pen = CreatePenIndirect(&Drawing.LinePen);
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  Ellipse(hdc, first.x, first.y, second.x, second.y);
  SelectObject(hdc, previousPen);
  DeleteObject(pen);
  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
}

// The font height follows the ratio of the widths and the font width the
// ratio of the heights, as the program always had it. The font is made from
// a copy: the graph font itself never changes while a graph is drawn.
void GraphText(HDC hdc, std::int16_t angle, std::int16_t alignment, const char* text, float scale) {
  LOGFONT font = App.GraphFont;
  font.lfHeight = ScaledFontSize(App.GraphFont.lfHeight, scale, App.TargetWidth, App.MainClientWidth);
  font.lfWidth = ScaledFontSize(App.GraphFont.lfWidth, scale, App.TargetHeight, App.MainClientHeight);
  font.lfEscapement = static_cast<std::int16_t>(angle * 10);
  HFONT created = CreateFontIndirect(&font);
  if (alignment == 0 || alignment == 1 || alignment == 3) {
    Drawing.CurrentPoint.y = Clamp16(Drawing.CurrentPoint.y - font.lfHeight / 2);
  }
  HGDIOBJ previous = SelectObject(hdc, created);
  TextOut(hdc, Drawing.CurrentPoint.x, Drawing.CurrentPoint.y, text, static_cast<int>(std::strlen(text)));
  SelectObject(hdc, previous);
  DeleteObject(created);
}
