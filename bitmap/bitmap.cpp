// FIXME: stub until the bitmap reader lands.
#include "bitmap/bitmap.h"

void DrawBitmapTiles(HWND) {}
