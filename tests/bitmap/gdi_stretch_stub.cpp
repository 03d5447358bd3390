// FIXME: stands in for the device-context side of StretchDIBits until the
// GDI's device contexts land; the decoder tests never draw.
#include <QImage>

#include "platform/windef.h"

int GdiStretchImage(HDC, int, int, int, int, int, int, int, int, const QImage&) { return 0; }
