// Drawing primitives over the mapping of the PIC world onto a target
// rectangle.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// Size of the target rectangle in device units; the caller sets them (with
// TargetWidth/TargetHeight) before each rendering.
extern std::int16_t MapWidth;
extern std::int16_t MapHeight;
