// FIXME: stub until the renderer lands.
#include "graph/renderer.h"

std::int16_t RenderPic(HDC, const char*) { return 0; }
