// Automation: tests act as the user of the program and read back what it
// showed.
//
// A script is a list of steps, taken in order. Each step waits for something
// to open (a dialog from its template, a message box, one of the standard
// dialogs, or a window of a class) and then says what the user does there.
// Standing answers (Always...) serve whatever opens when the next step does
// not match, for things that come again and again. The program runs its real
// WinMain in-process (Qt's offscreen platform under the tests); when it would
// wait for a user with nothing scripted, the run is ended and the reason is
// recorded as a failure, so a test never hangs.
#pragma once

#include <string>
#include <vector>

#include "platform/user/script.h"
#include "platform/user/user.h"

namespace automation {

// Runs WinMain with the resources under the script; returns its exit code.
// The layer's own state (classes, windows, queue) starts afresh; the
// program's state is the caller's to reset. The arguments are the command
// line after the program's name (__argv[1] on).
// The WinMain run is the caller's, as for PlatformMain; its record is
// LastRecord (platform/user/script.h).
int RunProgram(const ResourceTable& resources, const Script& script,
               const std::vector<std::string>& arguments = {}, ProgramEntry entry = WinMain);

// ---- What the user does, inside a step's action -------------------------

// Clicks the control (a real click on its Qt widget).
void Press(HWND dlg, int id);
// Replaces the edit control's text as typed, one keystroke at a time.
void Type(HWND dlg, int id, const std::string& text);
// Marks exactly these rows of a list box (0-based), as Ctrl+clicks would.
void MarkRows(HWND dlg, int id, const std::vector<int>& rows);
// Sends a key press (virtual key) to the window's focused widget.
void Key(HWND hwnd, UINT virtualKey);
// Alt plus a letter (a control's "&" letter) to the window's focused widget.
void AltKey(HWND hwnd, char letter);
// A key pressed while Alt is held (VK_F4, VK_TAB...); VK_MENU is Alt alone,
// pressed and released.
void SysKey(HWND hwnd, UINT virtualKey);
// A key pressed while Shift is held (Shift+Tab).
void ShiftKey(HWND hwnd, UINT virtualKey);
// Gives the focus to a control of a dialog.
void Focus(HWND dlg, int id);
// The close button of a top-level window's frame (the window manager's).
void CloseButton(HWND hwnd);
// Mouse button presses in a window's client area.
void LeftClick(HWND hwnd, int x = 10, int y = 10);
void RightClick(HWND hwnd, int x = 10, int y = 10);

// ---- Reading what is shown ----------------------------------------------

std::string WindowText(HWND hwnd);
// How many dialogs from the template (or message boxes with the text) are
// open at this moment.
int DialogsOpen(const std::string& templateName);
std::string ItemText(HWND dlg, int id);
bool IsChecked(HWND dlg, int id);
std::vector<std::string> ListRows(HWND dlg, int id);
std::vector<int> MarkedRows(HWND dlg, int id);
// The client-area pixel of a window (0x00BBGGRR), as last painted; x and y
// in the client area's units (on a screen of finer pixels, the first pixel
// of that unit).
COLORREF WindowPixel(HWND hwnd, int x, int y);
// The window's image as PNG, in the screen's own pixels.
bool SaveWindowImage(HWND hwnd, const std::string& pngPath);

}  // namespace automation
