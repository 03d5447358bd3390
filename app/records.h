// The drawing state beside AppState: what the graph primitives keep between
// calls. Each thread has its own, as it has its AppState, zero when it
// starts; graph/ writes it, and pictool's batch clears it for each graph.
// The records that one feature alone keeps (the print job, Drive/Dir, the
// bitmap in memory) live in that feature.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// ---- Graph drawing (graph/graph_draw.cpp, graph/renderer.cpp) -----------

constexpr int POINT_BUFFER_SIZE = 1000;

// The drawing state shared by every rendering of a thread, one rendering at
// a time; each thread has its own, zero when it starts, as AppState.
struct DrawingState {
  // Size of the target rectangle in device units, which the world is mapped
  // onto. Whoever draws sets them (with TargetWidth/TargetHeight, to the same
  // values) before each rendering.
  std::int16_t MapWidth;
  std::int16_t MapHeight;
  // Where text goes: set by GraphMoveTo, moved up or down by centred text.
  // It outlives a rendering.
  POINT CurrentPoint;
  // The descriptions of the pen and brush of the current colour, from which
  // every pen and brush of a drawing call is made.
  LOGPEN LinePen;
  LOGBRUSH FillBrush;
  // The points of the polygon being drawn: world coordinates as read, then
  // device coordinates once drawn. Cleared at the start of every rendering.
  POINT PointBuffer[POINT_BUFFER_SIZE];
};

extern thread_local constinit DrawingState Drawing;
