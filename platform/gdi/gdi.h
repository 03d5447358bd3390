// GDI: device contexts, mapping modes, pens, brushes, fonts, lines,
// polygons, ellipses, text, bitmaps and the printing escapes.
//
// Every device context has one state (mapping, selected objects, text colour,
// alignment and background, current position, raster operation) and one
// driver behind it: a window's image, a QImage, an SVG generator, a PDF or
// printer page, or the recording device context. The mapping from logical to
// device coordinates lives once, in that state: the drivers that draw map
// through it, the recording device context logs the logical values. Drawing
// is aliased, as the GDI's is.
#pragma once

#include <cstdio>
#include <string>

#include "platform/windef.h"

// ---- Mapping modes, raster operations, alignment ------------------------

constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT PS_SOLID = 0;
constexpr UINT PS_NULL = 5;
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;

// Stock objects beside those of windef.h.
constexpr int DKGRAY_BRUSH = 3;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

// Raster operations of the blits.
constexpr DWORD SRCCOPY = 0x00CC0020;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;

// DIB colour use and compressions.
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

// GetDeviceCaps indices.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Printing escapes.
constexpr int NEWFRAME = 1;
constexpr int STARTDOC = 10;
constexpr int ENDDOC = 11;

// ---- Device contexts ----------------------------------------------------

HDC CreateCompatibleDC(HDC hdc);
// For a device context of our own that writes a file (SVG, PDF), FALSE
// when the file could not be written whole.
BOOL DeleteDC(HDC hdc);

int SetMapMode(HDC hdc, int mode);
// Win16 forms: the previous extent or origin comes back packed, x in the low
// word and y in the high word.
DWORD SetWindowExt(HDC hdc, int x, int y);
DWORD SetViewportExt(HDC hdc, int x, int y);
DWORD SetWindowOrg(HDC hdc, int x, int y);
DWORD SetViewportOrg(HDC hdc, int x, int y);
BOOL LPtoDP(HDC hdc, POINT* points, int count);

int SetROP2(HDC hdc, int rop);
UINT SetTextAlign(HDC hdc, UINT align);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
int GetDeviceCaps(HDC hdc, int index);

// ---- Objects ------------------------------------------------------------

HPEN CreatePenIndirect(const LOGPEN* pen);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH CreateSolidBrush(COLORREF color);
// lfHeight > 0 is the cell height, < 0 the character height, 0 a default
// size; lfWidth 0 is the face's own width, otherwise the average character
// width; lfEscapement is in tenths of a degree, counter-clockwise. The face
// is found by the font mapper (font_mapper.h), so "Times New Roman" finds its
// metric twin.
HFONT CreateFontIndirect(const LOGFONT* font);
HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, void* buffer);

// ---- Drawing ------------------------------------------------------------

DWORD MoveTo(HDC hdc, int x, int y);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polygon(HDC hdc, const POINT* points, int count);  // alternate fill
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length);
DWORD GetTextExtent(HDC hdc, LPCSTR text, int length);

// ---- Bitmaps ------------------------------------------------------------

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
// Draws a device-independent bitmap of 1, 4, 8 or 24 bits per pixel, rows
// bottom-up, uncompressed or RLE8/RLE4. The decoders clip every run and delta
// that leaves the picture: nothing is written outside it.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// ---- Printing -----------------------------------------------------------

// STARTDOC takes the job name in input (its length in count); NEWFRAME ends
// the page; ENDDOC ends the job.
int Escape(HDC hdc, int escape, int count, LPCSTR input, void* output);

// ---- Devices of our own -------------------------------------------------
// Device contexts that are no window: pictool, the tests and the benchmarks
// draw on them. Each starts as a fresh Windows device context does: MM_TEXT,
// the white stock brush, a black pen of width 0, the system font, black text
// on an opaque white background, R2_COPYPEN.

// An image of width x height pixels, white. SaveImageDC writes it as PNG.
HDC CreateImageDC(int width, int height);
BOOL SaveImageDC(HDC hdc, LPCSTR pngPath);
// The same PNG file written into an open stream and flushed, no file opened
// by name: a file that is being written whole (base/atomic_file.h) takes it
// through its own checked writes. FALSE, with errno set, when a write failed.
BOOL SaveImageDCToStream(HDC hdc, std::FILE* stream);
// The colour of one pixel of an image device context, or 0xFFFFFFFF.
COLORREF GetImagePixel(HDC hdc, int x, int y);

// An SVG drawing of width x height, written when the device context is
// deleted.
HDC CreateSvgDC(LPCSTR svgPath, int width, int height);

// A PDF document at 300 dots per inch; the page size in device units is
// width x height (0 for A4 portrait). As a printer of Windows 3.1 does, it
// sends a page out at NEWFRAME and drops at ENDDOC what was drawn after the
// last NEWFRAME (unless no page went out at all: the file then holds that
// one). Drawing without STARTDOC makes one page. The file is complete after
// ENDDOC or when the device context is deleted.
// A margin (in device units) puts the page inside a sheet that much larger
// on every side, as a printer's printable area lies inside its paper: the
// device's origin is the printable area's corner.
HDC CreatePdfDC(LPCSTR pdfPath, int width, int height, int margin = 0);

// The recording device context: every call of pictool's "trace" table that
// reaches it becomes one line of the log, with the logical values the call
// was given; calls outside the table (SetBkMode, SetBkColor, SetWindowOrg,
// Rectangle, StretchBlt, GetTextExtent) leave no line, and a hollow
// brush is written "brush NULL". Nothing is drawn.
// GetDeviceCaps(HORZRES/VERTRES) gives width and height.
HDC CreateRecordingDC(int width, int height);
const std::string& RecordingLog(HDC hdc);
void ClearRecordingLog(HDC hdc);
