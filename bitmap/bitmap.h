// BMP and RLE bitmaps: reading them and drawing the selected ones tiled.
#pragma once

#include "platform/windows.h"

// The one bitmap in memory. The block holds the bfSize - 14 bytes that follow
// the file header: info header, colour table, pixel bits. The three pointers
// are set only while the block is locked. Zero at load.
struct LoadedBitmapRecord {
  BITMAPFILEHEADER FileHeader;
  HGLOBAL Block;
  DWORD BlockSize;  // what the block holds: no read goes past it
  BITMAPINFO* Info;
  RGBQUAD* ColorTable;
  BYTE* Bits;
  DWORD ColorCount;
};

extern LoadedBitmapRecord LoadedBitmap;

// Whether View and Print treat the selection as bitmaps: the extension of
// the name is ".BMP" or ".RLE", without regard to case (a long name keeps
// the case its owner gave it: "Scan of May.bmp" is a bitmap).
bool IsBitmapName(const char* fileName);

// Draws the selected bitmaps tiled on App.PaintRecord.hdc; window owns the
// message boxes.
void DrawBitmapTiles(HWND window);

// Reads the bitmap file fileName and draws it stretched to the rectangle at
// (x, y) of width x height on hdc; window owns the message boxes. Returns 0
// when the file cannot be opened (after saying so), 1 otherwise, also when the
// file is no bitmap we can read (its own message has been shown then). The
// bitmap stays in memory, unlocked, until the next one is read.
int DrawBitmapFile(HWND window, HDC hdc, const char* fileName, int x, int y, int width, int height);

// Reads the open file into LoadedBitmap: 1 when loaded (block locked,
// pointers set), 0 after a failure that it has reported.
int ReadBitmapFile(HWND window, HFILE file);

// Checks the info header of the locked block, completes biClrUsed and
// biSizeImage where they are 0, and sets ColorCount and the pointers. 1 or 0
// after a failure that it has reported; owner owns the message about a block
// too small for what its headers describe.
int ParseBitmapInfo(HWND owner = nullptr);

// A file whose reading or opening failed is told of once (DrawBitmapFile);
// a new View or print job starts afresh.
void ForgetBitmapReports();

// Frees the block if one is held and clears the pointers and the file header.
void ReleaseBitmap();

// Unlocks the block and clears the pointers; the block stays held.
void UnlockBitmap();
