// The scripted user: what a script says the user does, and the record of
// what the program showed (platform/automation/automation.h runs a program
// under a script and acts inside its steps).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windef.h"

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

// Used by pictool: answers the standard dialogs without a user, outside a
// run of the automation (the print dialog with answer, message boxes go to stderr).
void UseConsole(const PrintAnswer& printAnswer);

// The record of the last run.
const Record& LastRecord();

}  // namespace automation
