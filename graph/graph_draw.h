// Drawing primitives over the mapping of the PIC world onto a target
// rectangle.
//
// The world is 3200 units wide and 2300 high, origin at the bottom left, y
// upward. The target rectangle is Drawing.MapWidth x Drawing.MapHeight device
// units (app/records.h), origin at its top left, y downward; the caller
// prepares the device context so that one logical unit is one device unit
// there. Pens, brushes and fonts are made from the descriptions in Drawing
// at every drawing call and deleted before it returns.
#pragma once

#include <cstdint>

#include "platform/windows.h"

constexpr double WORLD_WIDTH = 3200.0;
constexpr double WORLD_HEIGHT = 2300.0;

// The 16 colours of a graph, by PIC colour number.
extern const COLORREF ColorTable[16];

// World to device; a device value beyond the 16-bit range is clamped to it.
POINT WorldToDevice(double x, double y);

void GraphSetColor(HDC hdc, std::int16_t index, std::int16_t width);
void GraphMoveTo(HDC hdc, double x, double y);
void GraphLineTo(HDC hdc, double x, double y);
// points: n pairs of world coordinates, rewritten in place to device
// coordinates.
void GraphPolygon(HDC hdc, POINT* points, std::int16_t n, bool filled);
void GraphEllipse(HDC hdc, double x1, double y1, double x2, double y2);
void GraphFilledEllipse(HDC hdc, double x1, double y1, double x2, double y2);
// Draws text at CurrentPoint with GraphFont, sized by scale and by the
// target's size over the main window's client size; alignment 0, 1 and 3
// (the centred ones) first move CurrentPoint by half the text height.
void GraphText(HDC hdc, std::int16_t angle, std::int16_t alignment, const char* text, float scale);
