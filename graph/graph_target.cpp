// The mapping set-up of a viewer paint, apart from the window so that
// pictool, the benchmarks and the tests draw through the same code.
#include "graph/graph_target.h"

#include "app/app_state.h"
#include "app/records.h"
#include "graph/renderer.h"

namespace {
// The drawing mode of every graph paint.
constexpr int kGraphDrawMode = R2_COPYPEN;
}  // namespace

// Window and viewport extents are equal, so one logical unit is one pixel;
// both are negative in y, which leaves y growing downward from the top left
// corner of the client area.
std::int16_t PaintGraphArea(HDC hdc, int clientWidth, int clientHeight, const char* fileName) {
  Drawing.MapWidth = App.TargetWidth;
  Drawing.MapHeight = App.TargetHeight;
  SetMapMode(hdc, MM_ANISOTROPIC);
  SetWindowExt(hdc, clientWidth, -clientHeight);
  SetViewportExt(hdc, clientWidth, -clientHeight);
  SetViewportOrg(hdc, 0, 0);
  SetROP2(hdc, kGraphDrawMode);
  return RenderPic(hdc, fileName);
}

std::int16_t DrawGraphOn(HDC hdc, int width, int height, const char* fileName) {
  App.TargetWidth = static_cast<std::int16_t>(width);
  App.TargetHeight = static_cast<std::int16_t>(height);
  return PaintGraphArea(hdc, width, height, fileName);
}
