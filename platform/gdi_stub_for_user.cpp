// FIXME: the few GDI calls that USER's tests need, until platform/gdi.cpp
// lands; linked into the platform tests only, never into korvelt_platform.
#include <QImage>
#include <cstring>

#include "platform/gdi_internal.h"

// A device context points at the image it draws on, either the caller's or one it holds itself,
// and an object handle points at a brush record. Both are heap allocations that DeleteDC and
// DeleteObject free, except the static stock brushes.
struct DeviceContext {
  QImage* target = nullptr;
  QImage own;
};

struct GdiObject {
  LOGBRUSH brush;
};

namespace {
// Ordered by stock object number, which GetStockObject uses as the index.
GdiObject g_stock[] = {
    {{BS_SOLID, RGB(255, 255, 255), 0}}, {{BS_SOLID, RGB(192, 192, 192), 0}},
    {{BS_SOLID, RGB(128, 128, 128), 0}}, {{BS_SOLID, RGB(64, 64, 64), 0}},
    {{BS_SOLID, RGB(0, 0, 0), 0}},       {{BS_NULL, 0, 0}},
};
}  // namespace

HDC CreateImageTargetDC(QImage* image) {
  auto* dc = new DeviceContext;
  // Borrowed: DeleteDC leaves the image alone, so it must outlive the context.
  dc->target = image;
  return dc;
}

HDC CreateImageDC(int width, int height) {
  auto* dc = new DeviceContext;
  dc->own = QImage(width, height, QImage::Format_RGB32);
  dc->own.fill(Qt::white);
  // Points into this same allocation, so a copied context would still draw on the first one's
  // image.
  dc->target = &dc->own;
  return dc;
}

QImage* ImageOfDC(HDC hdc) { return hdc ? hdc->target : nullptr; }

BOOL DeleteDC(HDC hdc) {
  delete hdc;
  return TRUE;
}

HGDIOBJ GetStockObject(int object) {
  if (object >= 0 && object <= NULL_BRUSH) return &g_stock[object];
  return nullptr;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  if (!object || size < static_cast<int>(sizeof(LOGBRUSH)) || !buffer) return 0;
  std::memcpy(buffer, &object->brush, sizeof(LOGBRUSH));
  return sizeof(LOGBRUSH);
}

HBRUSH CreateSolidBrush(COLORREF color) { return new GdiObject{{BS_SOLID, color, 0}}; }

BOOL DeleteObject(HGDIOBJ object) {
  // Stock brushes were never allocated, so they must not reach delete.
  for (auto& s : g_stock)
    if (&s == object) return TRUE;
  delete object;
  return TRUE;
}

// Fills the rectangle pure blue: the tests' only drawing.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc || !hdc->target) return FALSE;
  QImage& image = *hdc->target;
  // right and bottom are exclusive: left 2 and right 5 paint columns 2 to 4. Clipping keeps
  // setPixel inside the image.
  QRect r = QRect(left, top, right - left, bottom - top).intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  return TRUE;
}
