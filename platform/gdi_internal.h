// What the rest of the layer needs of the GDI's insides: device contexts on
// a window's image and on a printer, and the images behind bitmaps.
#pragma once

#include <QImage>

#include "platform/gdi.h"

class QPrinter;

// A device context that draws into image, such as a window's client image
// (BeginPaint, GetDC). The image stays the caller's.
HDC CreateImageTargetDC(QImage* image);

// A printer device context at 300 dots per inch on printer, which it takes
// over and deletes with itself. The page's orientation is the printer's.
HDC CreatePrinterDC(QPrinter* printer);

// The image behind a device context made on one, or nullptr.
QImage* ImageOfDC(HDC hdc);

// A bitmap object holding image, and the image behind a bitmap object.
HBITMAP CreateBitmapFromImage(const QImage& image);
const QImage* ImageOfBitmap(HBITMAP bitmap);

// What StretchDIBits does once its bitmap is decoded: maps the destination
// rectangle (x, y, w, h, logical units) through the device context, logs
// "stretchdibits X Y W H SX SY SW SH" on a recording device context, and
// draws the source rectangle of image stretched onto it (the stretch mode of
// the device context applies; negative sizes mirror). The source rectangle
// is StretchDIBits' own, in bitmap coordinates with the origin at the bottom
// left and y growing upward; image holds the bitmap top row first.
void GdiStretchImage(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     const QImage& image);
