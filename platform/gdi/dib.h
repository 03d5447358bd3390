// Device-independent bitmaps: the decoder behind StretchDIBits.
#pragma once

#include <QImage>

#include "platform/windef.h"

// Images larger than this are not made: a few bytes of run-length code can
// describe a picture of 32767 x 32767 pixels, and the decoded image lives in
// memory at four bytes a pixel (64 MB at the limit).
constexpr long long DIB_PIXEL_LIMIT = 1LL << 24;

// Decodes a device-independent bitmap into a top-down image (Format_RGB32),
// as StretchDIBits draws it: 1, 4, 8, 16, 24 or 32 bits per pixel, rows
// bottom-up (top-down for a negative biHeight, uncompressed only),
// uncompressed (BI_RGB, or BI_BITFIELDS with 16 and 32 bits: three colour
// masks after the header's first 40 bytes) or run-length compressed (BI_RLE8
// with 8, BI_RLE4 with 4 bits per pixel). The colour table follows the biSize
// bytes of the header and holds biClrUsed entries (2 to the bit count when 0);
// a pixel whose index lies past the table is black. Uncompressed rows are
// read as far as biSizeImage reaches when it is not 0; compressed bits are
// exactly biSizeImage bytes. Pixels that the run-length code skips or never
// reaches keep colour 0 of the table; runs and deltas that leave the picture
// are clipped. Returns a null image for any other format, for a picture that
// is not at least 1 x 1, or for one larger than DIB_PIXEL_LIMIT.
QImage DecodeDib(const BITMAPINFO* info, const void* bits);
// The picture as StretchDIBits draws it at drawnSize (device pixels), when
// that is smaller than the picture on either side: COLORONCOLOR and
// HALFTONE keep the picture's pixel under each pixel's centre and make the
// image no larger than the picture on either side, leaving growth to the
// drawing; BLACKONWHITE and WHITEONBLACK combine every pixel of the picture
// that falls on one with AND or OR and make the image drawnSize, as GDI
// does. Drawn at least as large as the picture, the image is the picture.
// Decoding keeps one row of the picture besides the image, so the memory it
// takes is that of the image made.
QImage DecodeDib(const BITMAPINFO* info, const void* bits, QSize drawnSize, int stretchMode);
