// USER's painting: a top-level window draws straight on its widget's
// backing store, the pixels that Qt shows (BeginPaint, GetDC), so that a
// paint is drawn once and only flushed to the screen; a child window draws
// on a client image of its own, which its widget copies. Invalidation, the
// erasing of the background in the class brush, and the device contexts on
// the windows.
#include <QBackingStore>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

// A window's surface as its device contexts see it: they ask for the
// generation before each call and for the pixels when it has changed, and
// draw nothing once the window has gone.
class WindowSurface : public PixelSurface {
 public:
  explicit WindowSurface(Window* w) : window_(w) {}
  unsigned Generation() const override { return generation_; }
  SurfacePixels Pixels() override;
  void Moves() { ++generation_; }
  void Forget() {
    window_ = nullptr;
    ++generation_;
  }

 private:
  Window* window_;
  unsigned generation_ = 0;
};

namespace {

std::map<HDC, HWND> g_windowDCs;
QRegion g_eraseRegion;  // of the paint in progress

void FillRegion(const Window* w, QImage& image, const QRegion& region, QRgb color) {
  if (image.isNull()) return;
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

SurfacePixels PixelsOfImage(const QImage* image) {
  SurfacePixels pixels;
  if (image == nullptr || image->isNull()) return pixels;
  // constBits: the surface is Qt's, and must not be detached from it.
  pixels.bits = const_cast<uchar*>(image->constBits());
  pixels.width = image->width();
  pixels.height = image->height();
  pixels.bytesPerLine = image->bytesPerLine();
  pixels.format = image->format();
  return pixels;
}

SurfacePixels PixelsOfDevice(QPaintDevice* device) {
  if (device == nullptr || device->devType() != QInternal::Image) return {};
  return PixelsOfImage(static_cast<const QImage*>(device));
}

// An image over the pixels, owning none of them.
QImage Over(const SurfacePixels& pixels) {
  if (pixels.bits == nullptr) return QImage();
  return QImage(pixels.bits, pixels.width, pixels.height, pixels.bytesPerLine, pixels.format);
}

WindowSurface* SurfaceOf(Window* w) {
  if (!w->surface) w->surface = std::make_shared<WindowSurface>(w);
  return w->surface.get();
}

// Takes note of where the surface's pixels lie. Pixels that lie elsewhere
// than before are a surface made anew, which holds nothing of the window's
// yet; where it had held the window's pixels, they are gone and the window
// is to be painted again, as after a resize.
void TakeSurface(Window* w, const SurfacePixels& pixels, double ratio) {
  const QSize size(pixels.width, pixels.height);
  if (pixels.bits == w->surfaceBits && size == w->surfaceSize && ratio == w->pixelRatio) return;
  const bool lost = w->surfaceBits != nullptr;
  w->surfaceBits = pixels.bits;
  w->surfaceSize = size;
  w->pixelRatio = ratio;
  w->unpainted = QRegion(ImageClientRect(w));
  w->backgroundShown = QRegion();
  SurfaceOf(w)->Moves();
  if (lost) InvalidateAll(w, true);
}

// The surface's pixels now: Qt's backing store, brought to the widget's
// size first where Qt has not done so yet (before its first paint of the
// window, or right after a resize), so that the program draws on the
// pixels that Qt will show.
SurfacePixels CurrentPixels(Window* w) {
  QWidget* widget = w->widget;
  QBackingStore* store = widget->backingStore();
  const QSize size = widget->size().expandedTo(QSize(1, 1));
  if (store->size() != size) store->resize(size);
  // An empty region: the pixels are only looked up, nothing is cleared.
  store->beginPaint(QRegion());
  const SurfacePixels pixels = PixelsOfDevice(store->paintDevice());
  store->endPaint();
  TakeSurface(w, pixels, PixelRatioOf(widget));
  return pixels;
}

// The class background where nothing has been drawn yet.
void SettleSurface(Window* w, QImage& pixels) {
  if (w->unpainted.isEmpty()) return;
  const bool brush = !IsNullBrush(w->background);
  FillRegion(w, pixels, w->unpainted, brush ? BrushColor(w->background) : qRgb(255, 255, 255));
  if (brush) w->backgroundShown += w->unpainted;
  w->unpainted = QRegion();
}

// A device context on the surface, which from now on may hold anything.
HDC NewSurfaceDC(Window* w) {
  QImage pixels = Over(CurrentPixels(w));
  SettleSurface(w, pixels);
  w->backgroundShown = QRegion();
  SurfaceOf(w);
  return CreateSurfaceDC(w->surface, w->pixelRatio);
}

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

SurfacePixels WindowSurface::Pixels() {
  if (window_ == nullptr || !Live(window_) || !DrawsOnSurface(window_)) return {};
  return CurrentPixels(window_);
}

bool DrawsOnSurface(const Window* w) {
  return w->kind == WindowKind::Normal && w->widget && w->widget->isWindow() &&
         w->widget->backingStore() != nullptr;
}

QImage ShownPixels(Window* w) {
  if (DrawsOnSurface(w)) {
    QImage pixels = Over(CurrentPixels(w));
    SettleSurface(w, pixels);
    return pixels;
  }
  if (w->image.isNull()) ReallocImage(w);
  return w->image;
}

void SurfacePainted(Window* w, QPaintDevice* device) {
  const SurfacePixels pixels = PixelsOfDevice(device);
  if (pixels.bits == nullptr) return;
  TakeSurface(w, pixels, PixelRatioOf(w->widget));
  QImage over = Over(pixels);
  SettleSurface(w, over);
}

void SurfaceMoves(Window* w) { SurfaceOf(w)->Moves(); }

void ForgetSurface(Window* w) {
  if (w->surface) w->surface->Forget();
}

QRect ImageClientRect(const Window* w) {
  if (w->widget) return QRect(QPoint(0, 0), w->widget->size().expandedTo(QSize(1, 1)));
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
  const QRgb color = BrushColor(hwnd->background);
  if (DrawsOnSurface(hwnd)) {
    // What a new surface already shows in the background needs no second
    // fill.
    QImage pixels = Over(CurrentPixels(hwnd));
    FillRegion(hwnd, pixels, g_eraseRegion - hwnd->backgroundShown, color);
    hwnd->unpainted -= g_eraseRegion;
    hwnd->backgroundShown += g_eraseRegion;
    return true;
  }
  if (hwnd->image.isNull()) ReallocImage(hwnd);
  FillRegion(hwnd, hwnd->image, g_eraseRegion, color);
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
  const bool surface = DrawsOnSurface(hwnd);
  if (surface) {
    CurrentPixels(hwnd);  // the surface at the window's size and ratio before the region is taken
  } else if (hwnd->image.isNull() ||
             (hwnd->dcCount == 0 &&
              (hwnd->resizePending || hwnd->pixelRatio != PixelRatioOf(hwnd->widget)))) {
    // Also when the window went to a screen of other pixels.
    ReallocImage(hwnd);
  }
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
  HDC dc = surface && DrawsOnSurface(hwnd) ? NewSurfaceDC(hwnd)
                                           : CreateImageTargetDC(&hwnd->image, hwnd->pixelRatio);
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
  const bool surface = DrawsOnSurface(hwnd);
  if (!surface && (hwnd->image.isNull() || (hwnd->dcCount == 0 && hwnd->resizePending))) ReallocImage(hwnd);
  ++hwnd->dcCount;
  HDC dc = surface ? NewSurfaceDC(hwnd) : CreateImageTargetDC(&hwnd->image, hwnd->pixelRatio);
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
