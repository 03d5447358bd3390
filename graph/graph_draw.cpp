// FIXME: stub until the drawing primitives land.
#include "graph/graph_draw.h"

std::int16_t MapWidth;
std::int16_t MapHeight;
