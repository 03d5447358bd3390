// The PIC renderer: draws one PIC file on a prepared device context.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// Draws the file on hdc, whose mapping the caller has prepared (one logical
// unit per device unit, origin at the target's top left, R2_COPYPEN) after
// setting Drawing.MapWidth/MapHeight and TargetWidth/TargetHeight to the
// target's size. 1 when the file was opened and its header matched, else 0;
// no message either way. The polygons go through Drawing.PointBuffer.
std::int16_t RenderPic(HDC hdc, const char* fileName);
