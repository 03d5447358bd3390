// The graph viewer: the View command, its full-screen window of the class
// "Graph", and the paint that draws a PIC file on it.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// The View command: each selected graph in a viewer window of its own, one
// after another, or all selected bitmaps tiled in one.
void ViewCommand(HWND mainWindow);

// Shows one viewer window and returns when it has been destroyed, with the
// wParam of the WM_QUIT that ended its message loop.
std::int16_t ShowGraphWindow(HINSTANCE instance, HWND owner);

LRESULT GRAPHDRAWDLGPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sets up the mapping of the window's client area on hdc and draws the file
// (PaintGraphArea, graph/graph_target.h).
std::int16_t PaintGraph(HWND hwnd, HDC hdc, const char* fileName);
