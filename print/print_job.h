// The print job: the selection several graphs to a page.
#pragma once

#include <cstdint>

#include "platform/windows.h"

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

extern PrintLayoutRecord PrintLayout;
// The print dialog's record; its hDC is the printer for the whole job.
extern PRINTDLG PrintDialogData;

// Called, when set, with the printer device context after ENDDOC and before
// the job deletes it: pictool's sheet --trace and the tests read the
// recording there.
extern void (*PrintJobEnded)(HDC printer);

// Runs one print job of the selection: the print dialog, then every selected
// file in a cell of its page, the disk line and one dated line per file.
void PrintSelection(HWND mainWindow);

// Sets up the page that the printer is on and draws its text lines.
void StartPrintPage();

// Draws one text line at x, y counted upward from the bottom of the page.
void DrawHeaderText(HDC hdc, int x, int y, const char* text);
