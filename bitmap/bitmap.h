// BMP and RLE bitmaps: reading them and drawing the selected ones tiled.
#pragma once

#include "platform/windows.h"

// Draws the selected bitmaps tiled on App.PaintRecord.hdc; window owns the
// message boxes.
void DrawBitmapTiles(HWND window);
