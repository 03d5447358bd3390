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
  int PageFirst;  // index into Selection of the first file of the next page's header lines, of any number
  std::int16_t HeaderFontHeight;
};

// What the job keeps from its print dialog to its end; zero at load, and
// only the program's one thread touches it.
struct PrintJobState {
  PrintLayoutRecord PrintLayout;
  // The print dialog's record, cleared before each job; its hDC is the
  // printer for the whole job.
  PRINTDLG PrintDialogData;
};

extern PrintJobState PrintJob;

// Called, when set, with the printer device context after ENDDOC and before
// the job deletes it: pictool's sheet --trace and the tests read the
// recording there.
extern void (*PrintJobEnded)(HDC printer);

// Called, when set, after each cell of the job with the index into
// App.Selection of its file and whether the file was drawn: pictool's sheet
// fails, once the whole job is printed, when one was not.
extern void (*PrintCellDrawn)(int selection, bool drawn);

// The Print command: the job when files have been chosen, else the message
// that none are.
void PrintCommand(HWND mainWindow);

// Runs one print job of the selection: the print dialog, then every selected
// file in a cell of its page, the disk line and one dated line per file. The
// job keeps its layout and the dialog's record in PrintJob; after the dialog
// it has the main window, when there is one, draw its splash picture again
// (WM_PAINTSPLASH). When nextSelection is given, it is called after the
// pages of each selection; when it has put another selection in place (the
// file table, the selection, the label, the current directory) it returns
// true, and the same job prints that one too, from a page of its own.
void PrintSelection(HWND mainWindow, bool (*nextSelection)() = nullptr);

// Sets up the page that the printer is on and draws its text lines.
void StartPrintPage();

// Draws one text line at x, y counted upward from the bottom of the page.
void DrawHeaderText(HDC hdc, int x, int y, const char* text);
