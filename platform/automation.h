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

#include <functional>
#include <string>
#include <vector>

#include "platform/windef.h"

struct ResourceTable;

namespace automation {

// What the print dialog answers.
struct PrintAnswer {
  enum class Device { Recording, Pdf, Printer };
  Device device = Device::Recording;
  std::string path;         // Pdf: the file to write
  std::string printerName;  // Printer: a CUPS queue ("" for the default)
  int pageWidth = 0;        // Recording and Pdf: printable page in device
  int pageHeight = 0;       // units (0: the PDF printer's A4 page)
  bool landscape = false;
};

// What the font dialog shows, and what its user picks there: one of the
// machine's font families, the weight (400 regular, 700 bold), the effects
// and the size in points.
struct FontChoice {
  std::string family;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int pointSize = 12;
  bool operator==(const FontChoice&) const = default;
};

struct Script {
  // Steps, in the order in which things open.
  Script& Dialog(std::string templateName, std::function<void(HWND dlg)> act);
  Script& MessageBox(std::string text, int answer);  // text compared whole
  // The user works the box as act says (keys, say) instead of answering.
  Script& MessageBox(std::string text, std::function<void(HWND box)> act);
  Script& ChooseFont(std::function<bool(LOGFONT& font)> choose);  // false: cancel
  // The font dialog as its user sees it: pick is given what the dialog
  // shows when it opens and changes what the user changes; true presses OK,
  // false cancels. The dialog then writes the LOGFONT as it would for a user.
  Script& PickFont(std::function<bool(FontChoice& shown)> pick);
  // A DOS or host path as the user would pick or type it; "" cancels.
  Script& OpenFile(std::string path);
  Script& Print(PrintAnswer answer);  // cancel with PrintCancel
  Script& PrintCancel();
  // A window of the class has been shown and painted; act on it.
  Script& Window(std::string className, std::function<void(HWND hwnd)> act);

  // Standing answers, used whenever the next step does not match.
  Script& AlwaysMessageBox(std::string text, int answer);
  Script& AlwaysDialog(std::string templateName, std::function<void(HWND dlg)> act);

  struct Step {
    enum class Kind { Dialog, MessageBox, ChooseFont, OpenFile, Print, Window };
    Kind kind;
    std::string name;  // template, text or class
    int answer = 0;
    std::function<void(HWND)> act;
    std::function<bool(LOGFONT&)> choose;
    std::function<bool(FontChoice&)> pick;
    std::string path;
    PrintAnswer print;
    bool cancel = false;
    bool standing = false;
  };
  std::vector<Step> steps;
};

// What the program showed.
struct MessageBoxShown {
  std::string text;
  std::string caption;
  UINT style;
  HWND owner;
  int answer;
};

struct CaptionShown {
  std::string className;
  std::string text;
};

struct Record {
  std::vector<MessageBoxShown> messageBoxes;
  std::vector<CaptionShown> captions;  // every SetWindowText of a top-level window
  std::vector<std::string> dialogs;    // template names, as opened
  std::vector<std::string> windows;    // class names of windows shown
  int beeps = 0;
  std::vector<std::string> failures;  // unscripted waits, unmatched steps
};

// Runs WinMain with the resources under the script; returns its exit code.
// The layer's own state (classes, windows, queue) starts afresh; the
// program's state is the caller's to reset. The arguments are the command
// line after the program's name (__argv[1] on).
int RunProgram(const ResourceTable& resources, const Script& script,
               const std::vector<std::string>& arguments = {});
const Record& LastRecord();

// Used by pictool: answers the standard dialogs without a user, outside a
// RunProgram (the print dialog with answer, message boxes go to stderr).
void UseConsole(const PrintAnswer& printAnswer);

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
