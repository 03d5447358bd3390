// The print job: the selection several graphs to a page.
#pragma once

#include <cstdint>

#include "platform/windows.h"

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
// job keeps its layout and the dialog's record in PrintJob (app/records.h);
// after the dialog it has the main window, when there is one, draw its splash
// picture again (WM_PAINTSPLASH).
void PrintSelection(HWND mainWindow);

// Sets up the page that the printer is on and draws its text lines.
void StartPrintPage();

// Draws one text line at x, y counted upward from the bottom of the page.
void DrawHeaderText(HDC hdc, int x, int y, const char* text);
