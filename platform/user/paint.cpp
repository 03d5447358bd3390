// USER's painting: every normal window draws into a client image of its own
// (BeginPaint, GetDC), which its widget only copies to the screen;
// invalidation, the erasing of the background in the class brush, and the
// device contexts on the images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

std::map<HDC, HWND> g_windowDCs;
QRegion g_eraseRegion;  // of the paint in progress

void FillRegion(const Window* w, QImage& image, const QRegion& region, QRgb color) {
  for (const QRect& r : region) {
    QRect c = ImagePixels(w, r).intersected(image.rect());
    for (int y = c.top(); y <= c.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      std::fill(line + c.left(), line + c.right() + 1, color);
    }
  }
}

QRgb BrushColor(HBRUSH brush) {
  auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value > 0 && value <= 32) {
    // A system colour + 1. Window 3.1's defaults for the few the program names.
    switch (value - 1) {
      case 0:   // COLOR_SCROLLBAR
      case 15:  // COLOR_BTNFACE
        return qRgb(192, 192, 192);
      case 1:  // COLOR_BACKGROUND
        return qRgb(0, 128, 128);
      case 6:  // COLOR_WINDOWFRAME
      case 8:  // COLOR_WINDOWTEXT
        return qRgb(0, 0, 0);
      default:  // COLOR_WINDOW and the rest
        return qRgb(255, 255, 255);
    }
  }
  if (brush == GetStockObject(WHITE_BRUSH)) return qRgb(255, 255, 255);
  if (brush == GetStockObject(LTGRAY_BRUSH)) return qRgb(192, 192, 192);
  if (brush == GetStockObject(GRAY_BRUSH)) return qRgb(128, 128, 128);
  if (brush == GetStockObject(BLACK_BRUSH)) return qRgb(0, 0, 0);
  LOGBRUSH lb{};
  if (GetObject(brush, sizeof lb, &lb) > 0)
    return qRgb(GetRValue(lb.lbColor), GetGValue(lb.lbColor), GetBValue(lb.lbColor));
  return qRgb(255, 255, 255);
}

bool IsNullBrush(HBRUSH brush) { return !brush || brush == GetStockObject(NULL_BRUSH); }

void FinishDC(HWND hwnd, HDC hdc, const QRect& changed) {
  if (hdc) {
    g_windowDCs.erase(hdc);
    DeleteDC(hdc);
  }
  if (!Live(hwnd)) return;
  if (hwnd->dcCount > 0) --hwnd->dcCount;
  hwnd->paintedOnce = true;
  if (hwnd->widget) {
    if (changed.isEmpty())
      hwnd->widget->update();
    else
      hwnd->widget->update(changed);
  }
  if (hwnd->dcCount == 0 && hwnd->resizePending) {
    ReallocImage(hwnd);
    InvalidateAll(hwnd, true);
  }
}

}  // namespace

double PixelRatioOf(const QWidget* widget) {
  double ratio = widget ? widget->devicePixelRatioF() : 1.0;
  return ratio > 0 ? ratio : 1.0;
}

QRect ImageClientRect(const Window* w) {
  return QRect(0, 0, std::max(1, static_cast<int>(std::ceil(w->image.width() / w->pixelRatio - 1e-9))),
               std::max(1, static_cast<int>(std::ceil(w->image.height() / w->pixelRatio - 1e-9))));
}

QRect ImagePixels(const Window* w, const QRect& client) {
  double r = w->pixelRatio;
  if (r == 1.0) return client;
  int left = static_cast<int>(std::floor(client.left() * r)),
      top = static_cast<int>(std::floor(client.top() * r));
  int right = static_cast<int>(std::ceil((client.left() + client.width()) * r));
  int bottom = static_cast<int>(std::ceil((client.top() + client.height()) * r));
  return QRect(left, top, right - left, bottom - top);
}

void ReallocImage(Window* w) {
  QSize client = w->widget ? w->widget->size() : QSize(0, 0);
  double ratio = PixelRatioOf(w->widget);
  QSize size(static_cast<int>(std::ceil(client.width() * ratio - 1e-9)),
             static_cast<int>(std::ceil(client.height() * ratio - 1e-9)));
  size = size.expandedTo(QSize(1, 1));
  w->resizePending = false;
  if (w->image.size() == size && w->pixelRatio == ratio) return;
  if (w->pixelRatio != ratio) w->image = QImage();  // drawn at another ratio: no use
  w->pixelRatio = ratio;
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (!w->image.isNull()) {
    int rows = std::min(image.height(), w->image.height());
    int bytes = std::min(image.bytesPerLine(), w->image.bytesPerLine());
    for (int y = 0; y < rows; ++y) std::memcpy(image.scanLine(y), w->image.constScanLine(y), bytes);
  }
  w->image = image;
}

void InvalidateAll(Window* w, bool erase) {
  if (w->kind != WindowKind::Normal) return;
  w->invalid = QRegion(ImageClientRect(w));
  if (erase) w->erase = true;
  Wake();
}

bool EraseBackground(HWND hwnd) {
  if (hwnd->kind != WindowKind::Normal || IsNullBrush(hwnd->background)) return false;
  FillRegion(hwnd, hwnd->image, g_eraseRegion, BrushColor(hwnd->background));
  return true;
}

void ResetPainting() {
  g_windowDCs.clear();
  g_eraseRegion = QRegion();
}

// ---- Painting -------------------------------------------------------------------

void UpdateWindow(HWND hwnd) {
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal || !hwnd->visible || hwnd->invalid.isEmpty()) return;
  MSG m{hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
  DispatchMessage(&m);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal) return nullptr;
  // Also when the window went to a screen of other pixels.
  if (hwnd->dcCount == 0 && (hwnd->resizePending || hwnd->pixelRatio != PixelRatioOf(hwnd->widget)))
    ReallocImage(hwnd);
  QRegion region = hwnd->invalid.intersected(ImageClientRect(hwnd));
  QRect box = region.boundingRect();
  bool erase = hwnd->erase;
  hwnd->invalid = QRegion();
  hwnd->erase = false;
  hwnd->beganPaint = true;
  if (erase) {
    QRegion saved = g_eraseRegion;
    g_eraseRegion = region;
    paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, 0, 0) ? FALSE : TRUE;
    g_eraseRegion = saved;
  }
  if (!Live(hwnd)) return nullptr;
  ++hwnd->dcCount;
  HDC dc = CreateImageTargetDC(&hwnd->image, hwnd->pixelRatio);
  paint->hdc = dc;
  paint->rcPaint = RECT{static_cast<std::int16_t>(box.left()), static_cast<std::int16_t>(box.top()),
                        static_cast<std::int16_t>(box.left() + box.width()),
                        static_cast<std::int16_t>(box.top() + box.height())};
  if (dc) g_windowDCs[dc] = hwnd;
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return;
  const RECT& r = paint->rcPaint;
  FinishDC(hwnd, paint->hdc, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    HDC dc = CreateImageDC(1, 1);  // the screen: only for compatible contexts
    if (dc) g_windowDCs[dc] = nullptr;
    return dc;
  }
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal) return nullptr;
  if (hwnd->dcCount == 0 && hwnd->resizePending) ReallocImage(hwnd);
  ++hwnd->dcCount;
  HDC dc = CreateImageTargetDC(&hwnd->image, hwnd->pixelRatio);
  if (dc) g_windowDCs[dc] = hwnd;
  return dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto it = g_windowDCs.find(hdc);
  if (it == g_windowDCs.end()) return 0;
  HWND owner = it->second;
  if (!owner) {
    g_windowDCs.erase(it);
    DeleteDC(hdc);
    return 1;
  }
  FinishDC(owner == hwnd ? hwnd : owner, hdc, QRect());
  return 1;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto one = [&](Window* w) {
    if (w->kind != WindowKind::Normal || !w->alive) return;
    if (rect)
      w->invalid += QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    else
      w->invalid = QRegion(ImageClientRect(w));
    if (erase) w->erase = true;
  };
  if (!hwnd) {
    for (Window* w : LiveWindowList()) one(w);
  } else if (Live(hwnd)) {
    one(hwnd);
  }
  Wake();
}
