// The mapping of a device context from logical to device units: the mapping
// mode, the window and viewport extents and origins, and LPtoDP. It is kept
// once, in the device context's state, and every driver that draws maps
// through it.
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

// Maps to device units first and only then scales by the driver's pixel ratio, rounding halves
// away from zero: at a ratio of 1.5, device 3 becomes 4.5 and then 5.
int PaintingDriver::PixelX(const DcState& state, int x) const {
  double ratio = PixelRatio();
  int device = MapX(state, x);
  return ratio == 1.0 ? device : static_cast<int>(std::llround(device * ratio));
}

int PaintingDriver::PixelY(const DcState& state, int y) const {
  double ratio = PixelRatio();
  int device = MapY(state, y);
  return ratio == 1.0 ? device : static_cast<int>(std::llround(device * ratio));
}

// Device units per logical unit: a window extent of 200 over a viewport extent of 100 gives 0.5,
// which integer division would cut to 0. Extents of opposite sign give a negative scale, which
// flips the axis.
double ScaleX(const DcState& s) {
  return s.mapMode == MM_TEXT || s.windowExtX == 0 ? 1.0 : static_cast<double>(s.viewportExtX) / s.windowExtX;
}

double ScaleY(const DcState& s) {
  return s.mapMode == MM_TEXT || s.windowExtY == 0 ? 1.0 : static_cast<double>(s.viewportExtY) / s.windowExtY;
}

}  // namespace gdi

using gdi::FindDC;
using gdi::Pack;

int SetMapMode(HDC hdc, int mode) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetMapMode(mode);
  int previous = dc->state.mapMode;
  // A refused mode still returns the current one, so the result alone does not tell the caller
  // whether the mode changed.
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return previous;
  dc->state.mapMode = mode;
  if (mode == MM_TEXT) {
    // With extents of 1, a later switch to MM_ANISOTROPIC starts at a scale of 1. The origins are
    // kept.
    dc->state.windowExtX = dc->state.windowExtY = 1;
    dc->state.viewportExtX = dc->state.viewportExtY = 1;
  }
  return previous;
}

// The extents only change in MM_ANISOTROPIC; an extent of 0 is refused.
DWORD SetWindowExt(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetWindowExt(x, y);
  DWORD previous = Pack(dc->state.windowExtX, dc->state.windowExtY);
  if (dc->state.mapMode == MM_ANISOTROPIC && x != 0 && y != 0) {
    dc->state.windowExtX = x;
    dc->state.windowExtY = y;
  }
  return previous;
}

DWORD SetViewportExt(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetViewportExt(x, y);
  DWORD previous = Pack(dc->state.viewportExtX, dc->state.viewportExtY);
  // Both extents change or neither does: (0, 5) leaves the pair as it was. A viewport extent of 0
  // would collapse its axis to a single coordinate.
  if (dc->state.mapMode == MM_ANISOTROPIC && x != 0 && y != 0) {
    dc->state.viewportExtX = x;
    dc->state.viewportExtY = y;
  }
  return previous;
}

DWORD SetWindowOrg(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  DWORD previous = Pack(dc->state.windowOrgX, dc->state.windowOrgY);
  dc->state.windowOrgX = x;
  dc->state.windowOrgY = y;
  return previous;
}

// Unlike the extents, the origin is stored in whatever mapping mode is set, and 0 is a valid
// value.
DWORD SetViewportOrg(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetViewportOrg(x, y);
  DWORD previous = Pack(dc->state.viewportOrgX, dc->state.viewportOrgY);
  dc->state.viewportOrgX = x;
  dc->state.viewportOrgY = y;
  return previous;
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  DeviceContext* dc = FindDC(hdc);
  // A null array passes when count is 0 or less, since the loop then never runs.
  if (dc == nullptr || (points == nullptr && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    // The points are overwritten in place, and each result keeps only its low 16 bits: 40000 comes
    // back as -25536.
    points[i].x = static_cast<std::int16_t>(gdi::MapX(dc->state, points[i].x));
    points[i].y = static_cast<std::int16_t>(gdi::MapY(dc->state, points[i].y));
  }
  return TRUE;
}
