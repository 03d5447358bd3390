// GDI objects: pens, brushes, fonts and bitmaps as handles, the stock
// objects of a fresh Windows, and selecting and deleting them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// The objects of this thread (gdi_internal.h). A graph makes, selects and
// deletes a pen (and a brush) for every line and polygon it draws, so an
// object deleted is kept for the next one made rather than given back to
// the allocator, and stays among the thread's known objects, marked as no
// longer live: making and deleting an object then costs neither an
// allocation nor a change to the set, and an object that the thread knows
// may be read, live or not, as long as the thread lasts. The last object
// found is kept apart, since a graph's calls ask for the same object again
// and again (lastObject).
// The deleted objects, kept for reuse, are a list through the objects
// themselves, of at most kKept objects; those beyond go back to the
// allocator.
constexpr std::size_t kKept = 1024;
thread_local constinit GdiObject* freeObjects = nullptr;
thread_local constinit std::size_t freeCount = 0;

struct ThreadObjects {
  std::unordered_set<GdiObject*> known;

  ~ThreadObjects() {
    lastObject = nullptr;
    while (GdiObject* object = freeObjects) {
      freeObjects = object->nextFree;
      delete object;
    }
    freeCount = 0;
  }
};

ThreadObjects& Mine() {
  thread_local ThreadObjects objects;
  return objects;
}

LOGFONT MakeLogFont(int height, int weight, const char* face, BYTE pitchAndFamily) {
  LOGFONT font{};
  font.lfHeight = static_cast<std::int16_t>(height);
  font.lfWeight = static_cast<std::int16_t>(weight);
  font.lfPitchAndFamily = pitchAndFamily;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", face);
  return font;
}

// The stock objects of a fresh Windows: brushes, pens, fonts, and the 1 x 1
// bitmap that a new memory device context holds. Every thread has them;
// made once, they never change.
// They lie in one array, so that whether a handle is one of them is a
// comparison of addresses.
struct StockObjects {
  static constexpr int kCount = 16;
  std::map<int, GdiObject*> byIndex;
  std::array<GdiObject, kCount> objects;
  std::size_t made = 0;
  GdiObject* defaultBitmap = nullptr;

  GdiObject* NewStock(GdiObject::Kind kind) {
    GdiObject* object = &objects.at(made++);
    object->kind = kind;
    object->stock = true;
    object->live = true;
    return object;
  }

  bool Holds(const GdiObject* object) const {
    const auto at = reinterpret_cast<std::uintptr_t>(object),
               first = reinterpret_cast<std::uintptr_t>(objects.data());
    return at >= first && at < first + made * sizeof(GdiObject) && (at - first) % sizeof(GdiObject) == 0;
  }

  StockObjects() {
    auto brush = [&](int index, UINT style, COLORREF color) {
      GdiObject* object = NewStock(GdiObject::Kind::Brush);
      object->brush = {style, color, 0};
      byIndex[index] = object;
    };
    auto pen = [&](int index, UINT style, COLORREF color) {
      GdiObject* object = NewStock(GdiObject::Kind::Pen);
      object->pen = {style, {0, 0}, color};
      byIndex[index] = object;
    };
    auto font = [&](int index, const LOGFONT& logFont) {
      GdiObject* object = NewStock(GdiObject::Kind::Font);
      object->font = logFont;
      byIndex[index] = object;
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    // The system font of Windows 3.1 is a bold proportional face of 16
    // pixels; the fixed fonts are its monospaced relatives.
    font(SYSTEM_FONT, MakeLogFont(16, FW_BOLD, "System", FF_SWISS));
    font(DEVICE_DEFAULT_FONT, MakeLogFont(16, FW_BOLD, "System", FF_SWISS));
    font(ANSI_VAR_FONT, MakeLogFont(12, FW_NORMAL, "MS Sans Serif", FF_SWISS));
    font(ANSI_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Courier", FF_MODERN));
    font(OEM_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Terminal", FF_MODERN));
    font(SYSTEM_FIXED_FONT, MakeLogFont(16, FW_NORMAL, "Fixedsys", FF_MODERN));
    defaultBitmap = NewStock(GdiObject::Kind::Bitmap);
    defaultBitmap->image = QImage(1, 1, QImage::Format_RGB32);
    defaultBitmap->image.fill(Qt::white);
    defaultBitmap->bitsPixel = 1;
  }
};

StockObjects& Stock() {
  static StockObjects* stock = new StockObjects;
  return *stock;
}

}  // namespace

thread_local constinit GdiObject* lastObject = nullptr;
thread_local constinit std::uintptr_t stockFirst = 0;
thread_local constinit std::size_t stockBytes = 0;

bool IsKnownAndLive(HGDIOBJ object) {
  if (object == nullptr) return false;
  const StockObjects& stock = Stock();
  if (stock.Holds(object)) {
    // This thread knows the stock objects from now on (IsLive).
    stockFirst = reinterpret_cast<std::uintptr_t>(stock.objects.data());
    stockBytes = stock.made * sizeof(GdiObject);
    return true;
  }
  if (object != lastObject) {
    if (Mine().known.count(object) == 0) return false;
    lastObject = object;
  }
  return object->live;
}

namespace {

// The ways out of the common calls below, apart so that those stay short.
[[gnu::noinline]] GdiObject* AllocatedObject() {
  auto* object = new GdiObject;
  Mine().known.insert(object);
  return object;
}

[[gnu::noinline]] void ForgetImage(GdiObject* object) {
  object->image = QImage();
  object->bitsPixel = 32;
}

[[gnu::noinline]] void DeleteFreed(GdiObject* object) {
  Mine().known.erase(object);
  if (lastObject == object) lastObject = nullptr;
  delete object;
}

// The object made and the object deleted, where the calls that make and
// delete objects take them in.
[[gnu::always_inline]] inline GdiObject* MadeObject(GdiObject::Kind kind) {
  GdiObject* object = freeObjects;
  if (object == nullptr) {
    object = AllocatedObject();
  } else {
    freeObjects = object->nextFree;
    --freeCount;
  }
  object->kind = kind;
  object->live = true;
  lastObject = object;
  return object;
}

// The object is made as new, so that what it held (a bitmap's image) goes
// at once.
[[gnu::always_inline]] inline void Freed(GdiObject* object) {
  object->live = false;
  object->holders = 0;
  object->deletePending = false;
  switch (object->kind) {
    case GdiObject::Kind::Pen:
      object->pen = {};
      break;
    case GdiObject::Kind::Brush:
      object->brush = {};
      break;
    case GdiObject::Kind::Font:
      object->font = {};
      break;
    case GdiObject::Kind::Bitmap:
      ForgetImage(object);
      break;
  }
  if (freeCount >= kKept) {
    DeleteFreed(object);
    return;
  }
  object->nextFree = freeObjects;
  freeObjects = object;
  ++freeCount;
}

}  // namespace

void FreeObject(GdiObject* object) { Freed(object); }

GdiObject* StockObject(int index) {
  auto& table = Stock().byIndex;
  auto found = table.find(index);
  return found == table.end() ? nullptr : found->second;
}

GdiObject* DefaultBitmap() { return Stock().defaultBitmap; }

}  // namespace gdi

using gdi::FindDC;
using gdi::Freed;
using gdi::Hold;
using gdi::IsLive;
using gdi::MadeObject;
using gdi::StockObject;

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) return nullptr;
  GdiObject* object = MadeObject(GdiObject::Kind::Pen);
  object->pen = *pen;
  object->pen.lopnColor &= 0xFFFFFF;
  return object;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  LOGPEN pen{static_cast<UINT>(style), {static_cast<std::int16_t>(width), 0}, color};
  return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return nullptr;
  GdiObject* object = MadeObject(GdiObject::Kind::Brush);
  object->brush = *brush;
  object->brush.lbColor &= 0xFFFFFF;
  return object;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH brush{BS_SOLID, color, 0};
  return CreateBrushIndirect(&brush);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return nullptr;
  GdiObject* object = MadeObject(GdiObject::Kind::Font);
  object->font = *font;
  object->font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return object;
}

HGDIOBJ GetStockObject(int object) { return StockObject(object); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr || !IsLive(object) || object->deletePending) return nullptr;
  GdiObject** slot = nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Pen:
      slot = &dc->state.pen;
      break;
    case GdiObject::Kind::Brush:
      slot = &dc->state.brush;
      break;
    case GdiObject::Kind::Font:
      slot = &dc->state.font;
      break;
    case GdiObject::Kind::Bitmap:
      if (!dc->memory) return nullptr;
      slot = &dc->state.bitmap;
      break;
  }
  GdiObject* previous = *slot;
  if (previous == object) return previous;
  Hold(object);
  *slot = object;
  if (object->kind == GdiObject::Kind::Bitmap) dc->driver->SelectBitmap(&object->image);
  // The previous object goes back to the caller; a pending delete of it
  // waits until the caller is done with it.
  if (previous->stock) return previous;
  --previous->holders;
  if (previous->holders <= 0 && previous->deletePending) {
    Freed(previous);
    return nullptr;
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!IsLive(object)) return FALSE;
  if (object->stock) return TRUE;
  if (object->holders > 0) {
    object->deletePending = true;
    return TRUE;
  }
  Freed(object);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  if (!IsLive(object)) return 0;
  const void* source = nullptr;
  int length = 0;
  BITMAP bitmap{};
  switch (object->kind) {
    case GdiObject::Kind::Pen:
      source = &object->pen;
      length = sizeof(LOGPEN);
      break;
    case GdiObject::Kind::Brush:
      source = &object->brush;
      length = sizeof(LOGBRUSH);
      break;
    case GdiObject::Kind::Font:
      source = &object->font;
      length = sizeof(LOGFONT);
      break;
    case GdiObject::Kind::Bitmap:
      bitmap.bmType = 0;
      bitmap.bmWidth = object->image.width();
      bitmap.bmHeight = object->image.height();
      bitmap.bmWidthBytes = (object->image.width() * object->bitsPixel + 15) / 16 * 2;
      bitmap.bmPlanes = 1;
      bitmap.bmBitsPixel = static_cast<BYTE>(object->bitsPixel);
      bitmap.bmBits = nullptr;
      source = &bitmap;
      length = sizeof(BITMAP);
      break;
  }
  if (buffer == nullptr) return length;
  int copied = std::clamp(size, 0, length);
  std::memcpy(buffer, source, copied);
  return copied;
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
  GdiObject* object = MadeObject(GdiObject::Kind::Bitmap);
  object->image = image;
  object->bitsPixel = image.depth();
  return object;
}
