// The program-wide records beside AppState: what the graph primitives, the
// print job, Drive/Dir and the bitmap reader keep between calls. Each
// exists from load to end (all zero at load), and only the program's one
// thread touches it, except the drawing state, which each thread has of its
// own as it has its AppState; the folder named at each record is the one
// that writes it.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// ---- Graph drawing (graph/graph_draw.cpp, graph/renderer.cpp) -----------

constexpr int POINT_BUFFER_SIZE = 1000;

// The drawing state shared by every rendering of a thread, one rendering at
// a time; each thread has its own, zero when it starts, as AppState.
struct DrawingState {
  // Size of the target rectangle in device units, which the world is mapped
  // onto. Whoever draws sets them (with TargetWidth/TargetHeight, to the same
  // values) before each rendering.
  std::int16_t MapWidth;
  std::int16_t MapHeight;
  // Where text goes: set by GraphMoveTo, moved up or down by centred text.
  // It outlives a rendering.
  POINT CurrentPoint;
  // The descriptions of the pen and brush of the current colour, from which
  // every pen and brush of a drawing call is made.
  LOGPEN LinePen;
  LOGBRUSH FillBrush;
  // The points of the polygon being drawn: world coordinates as read, then
  // device coordinates once drawn. Cleared at the start of every rendering.
  POINT PointBuffer[POINT_BUFFER_SIZE];
};

extern thread_local constinit DrawingState Drawing;

// ---- Print job (print/print_job.cpp) -------------------------------------

// The page layout of the job in progress, in device units of the printer.
struct PrintLayoutRecord {
  std::int16_t PageWidth;
  std::int16_t PageHeight;
  std::int16_t CellWidth;
  std::int16_t CellHeight;
  std::int16_t GridColumns;
  std::int16_t GridRows;
  std::int16_t CellX;  // top left corner of the next cell
  std::int16_t CellY;
  std::int16_t GridColumn;  // column and row of the next cell
  std::int16_t GridRow;
  std::int16_t PageFirst;  // index into Selection of the first file of the next page's header lines
  std::int16_t HeaderFontHeight;
};

struct PrintJobState {
  PrintLayoutRecord PrintLayout;
  // The print dialog's record, cleared before each job; its hDC is the
  // printer for the whole job.
  PRINTDLG PrintDialogData;
};

extern PrintJobState PrintJob;

// ---- Drive/Dir (files/drive_dir.cpp) -------------------------------------

// Room for the path of a file in today's folders, whose names are whole
// and long: 256 bytes, as the path of an 8.3 world had, would refuse many.
constexpr int PICKED_PATH_SIZE = 1024;

struct DriveDirState {
  // The open dialog's name buffer, never cleared: each dialog opens with
  // the path chosen last.
  char OpenFileBuffer[PICKED_PATH_SIZE];
  // The copy of the picked path taken after each dialog, cut down to the
  // name and extension when the pick is taken.
  char PickedPath[PICKED_PATH_SIZE];
};

extern DriveDirState DriveDir;

// ---- Bitmaps (bitmap/bitmap.cpp) -----------------------------------------

// The one bitmap in memory. The block holds the bfSize - 14 bytes that follow
// the file header: info header, colour table, pixel bits. The three pointers
// are set only while the block is locked.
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
