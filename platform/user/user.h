// USER: window classes, windows, the message queue and its loops, dialogs
// from templates and their controls, message boxes, cursors and resources.
//
// One message queue serves the whole program, on one thread, as in Windows
// 3.1: PostMessage appends, SendMessage calls the window procedure at once,
// GetMessage takes the oldest posted message, makes a WM_PAINT for the first
// invalid window when the queue is empty, and otherwise waits for Qt. A modal
// dialog or message box runs a loop of the same kind until its end flag is
// set, and dispatches the messages of every window meanwhile.
#pragma once

#include <cstdarg>

#include "platform/windef.h"

// ---- Resources ----------------------------------------------------------
// A program's resources are plain data handed to the layer at start
// (PlatformMain); its instance handle finds them again by name, without
// regard to case, as Windows does.

struct DialogItemTemplate {
  LPCSTR className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", or a class that a library added
  int id;
  LPCSTR text;         // nullptr or "" for none
  short x, y, cx, cy;  // dialog units
  DWORD style;         // WS_CHILD | WS_VISIBLE are implied for every item
};

struct DialogTemplate {
  LPCSTR name;       // resource name, such as "KNOPPEN"
  LPCSTR className;  // dialog class, a library's or nullptr for the standard one
  LPCSTR caption;    // nullptr for none
  DWORD style;
  short x, y, cx, cy;  // dialog units
  int pointSize;       // with DS_SETFONT
  LPCSTR faceName;     // with DS_SETFONT
  const DialogItemTemplate* items;
  int itemCount;
};

// Bitmaps and icons are Windows BMP and ICO file images.
struct BinaryResource {
  LPCSTR name;
  const unsigned char* data;
  unsigned size;
};

struct ResourceTable {
  const DialogTemplate* dialogs;
  int dialogCount;
  const BinaryResource* bitmaps;
  int bitmapCount;
  const BinaryResource* icons;
  int iconCount;
};

// Defined by the program.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
using ProgramEntry = int (*)(HINSTANCE, HINSTANCE, LPSTR, int);

// Sets up Qt and the layer, makes the program's instance from its resources
// and runs WinMain, which the program defines. Returns WinMain's result.
// The program's WinMain is handed down from the caller (the default
// argument is taken where PlatformMain is called), so that the layer holds
// no reference to the program above it and links without one.
int PlatformMain(int argc, char** argv, const ResourceTable& resources, ProgramEntry entry = WinMain);

// The resource table that an instance was made from.
const ResourceTable* InstanceResources(HINSTANCE hInstance);
const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name);

// ---- Window classes and windows -----------------------------------------

BOOL RegisterClass(const WNDCLASS* wc);
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmdShow);
void UpdateWindow(HWND hwnd);
void SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount);
int GetWindowTextLength(HWND hwnd);
void GetClientRect(HWND hwnd, RECT* rect);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
HWND GetParent(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Messages -----------------------------------------------------------

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// ---- Painting -----------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
void EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);

// ---- Dialogs ------------------------------------------------------------

// Runs the template modally: the owner is disabled, every window's messages
// are dispatched, and the value given to EndDialog is returned; -1 when the
// template cannot be found.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc);
BOOL EndDialog(HWND hDlg, int result);
HWND GetDlgItem(HWND hDlg, int id);
int GetDlgCtrlID(HWND hwndCtl);
void SetDlgItemText(HWND hDlg, int id, LPCSTR text);
int GetDlgItemText(HWND hDlg, int id, LPSTR buffer, int maxCount);
LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Checks the button checkId and clears the other buttons whose ids lie in
// firstId..lastId; ids in the range that name no control are passed over.
BOOL CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId);
BOOL CheckDlgButton(HWND hDlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND hDlg, int id);
// The system font's dialog base units: width in the low word, height in the
// high word; and a rectangle of a dialog in dialog units made pixels.
LONG GetDialogBaseUnits();
BOOL MapDialogRect(HWND hDlg, RECT* rect);

// ---- Message boxes, beeps, cursors --------------------------------------

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
BOOL MessageBeep(UINT type);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// A bitmap resource of the instance, by name or "#id", without regard to case.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);

// Windows' own formatter: at most 1024 characters are written, the NUL
// included.
int wsprintf(LPSTR buffer, LPCSTR format, ...);
int wvsprintf(LPSTR buffer, LPCSTR format, va_list args);
