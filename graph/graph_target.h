// The set-up of a graph drawing over a whole target with its top left at the
// origin, as the viewer's paint makes it; pictool, the benchmarks and the
// tests draw through it too. (The print job places each graph in a cell of
// its page itself.)
#pragma once

#include <cstdint>

#include "platform/windows.h"

// The viewer's paint once it knows its client size: Drawing.MapWidth and
// MapHeight from TargetWidth/TargetHeight (as its WM_SIZE left them),
// MM_ANISOTROPIC with equal window and viewport extents (w, -h), the viewport
// origin at the top left, R2_COPYPEN, then RenderPic.
std::int16_t PaintGraphArea(HDC hdc, int clientWidth, int clientHeight, const char* fileName);

// A graph drawn on hdc as a viewer with a client area of width x height
// draws it: TargetWidth/TargetHeight as its WM_SIZE sets them, then
// PaintGraphArea. The result is RenderPic's.
std::int16_t DrawGraphOn(HDC hdc, int width, int height, const char* fileName);
