/*
 * Runs a test's own function as the program and gives it a message loop, a dialog procedure and a
 * table of dialog templates. WinMain passes its instance to TestProgram, which may open windows or
 * call DialogBox with a name from the table that TestResources returns. TESTDLGPROC then serves
 * the dialog and appends what it sees to Log. TestProgram, Log and InitialThickness are globals
 * that outlive a run, so a test sets or clears them before it starts the program.
 */
#include "tests/platform/test_program.h"

#include <iterator>

std::function<int(HINSTANCE)> TestProgram;
DialogLog Log;
int InitialThickness = 0;

// Calling an empty std::function throws, so a program that was not set ends with 0 instead.
int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) { return TestProgram ? TestProgram(hInstance) : 0; }

int RunMessageLoop() {
  MSG msg;
  // GetMessage gives 0 for WM_QUIT, which ends the loop with that message still in msg. Its wParam
  // is the number passed to PostQuitMessage.
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

BOOL TESTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (InitialThickness) CheckRadioButton(hDlg, 201, 206, InitialThickness);
      return TRUE;
    case WM_COMMAND: {
      // The whole of wParam is taken as the control id, and the kind of notification is not looked
      // at. The id is logged before it is acted on, so the command that ends a dialog is in the
      // log too.
      int id = static_cast<int>(wParam);
      Log.commands.push_back(id);
      if (id >= 201 && id <= 206) CheckRadioButton(hDlg, 201, 206, id);
      if (id == 122 || id == 130) {
        char text[80];
        // Reads the text as it is at this notification, cut to 79 characters and the closing null.
        GetDlgItemText(hDlg, id, text, sizeof text);
        Log.editTexts.push_back(text);
      }
      if (id == 1 || id == 2 || id == 100 || id == 300 || id == 301) EndDialog(hDlg, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

namespace {

constexpr DWORD T = WS_TABSTOP;
constexpr DWORD G = WS_GROUP;
constexpr DWORD RADIO = BS_AUTORADIOBUTTON | T;

// Ids 203 and 205 are left out of the range 201 to 206, so that CheckRadioButton can be asked for
// an id that has no control. None of the buttons here is a default push button, which decides what
// Enter sends.
const DialogItemTemplate kPanelItems[] = {
    {"BorRadio", 201, "1", 15, 60, 15, 10, RADIO},
    {"BorRadio", 202, "2", 36, 60, 15, 10, RADIO},
    {"BorRadio", 204, "3", 55, 60, 15, 10, RADIO},
    {"BorRadio", 206, "4", 75, 60, 15, 10, RADIO},
    {"BorRadio", 102, "Portrait", 20, 120, 50, 10, RADIO},
    {"BorRadio", 104, "&LandScape", 100, 120, 55, 10, RADIO},
    {"EDIT", 122, "", 100, 60, 60, 12, WS_BORDER | ES_UPPERCASE | ES_AUTOHSCROLL | ES_WANTRETURN | T},
    {"STATIC", -1, "Editor Name", 100, 50, 60, 10, SS_CENTER | G},
    {"BUTTON", 100, "&Select", 10, 20, 35, 10, BS_PUSHBUTTON | G | T},
    {"EDIT", 130, "", 10, 80, 20, 12, WS_BORDER | T},
    {"BorShade", -1, "Line thickness", 10, 50, 85, 22, 0x0106 | G},
};

const DialogItemTemplate kDefaultItems[] = {
    {"EDIT", 122, "", 10, 10, 60, 12, WS_BORDER | ES_AUTOHSCROLL | T},
    {"BUTTON", 300, "&Go", 10, 30, 35, 14, BS_DEFPUSHBUTTON | T},
    {"BUTTON", 301, "&Other", 50, 30, 35, 14, BS_PUSHBUTTON | T},
};

const DialogItemTemplate kListItems[] = {
    {"LISTBOX", 101, "Select", 5, 5, 348, 201,
     WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_MULTICOLUMN | LBS_EXTENDEDSEL},
    {"BUTTON", 102, "&Copy to 1st position", 168, 210, 105, 14, T},
    {"BorBtn", 1, "OK", 63, 210, 26, 16, G | T},
};

const DialogItemTemplate kFontItems[] = {
    {"STATIC", -1, "Text", 10, 20, 40, 8, SS_LEFT},
};

const DialogItemTemplate kPanel2Items[] = {
    {"BUTTON", 10, "&Ten", 10, 10, 40, 14, BS_PUSHBUTTON | T},
    {"BUTTON", 11, "&Eleven", 60, 10, 40, 14, BS_PUSHBUTTON | T},
    {"BUTTON", 12, "&Quit", 10, 26, 40, 14, BS_PUSHBUTTON | T},
};

const DialogItemTemplate kAboutItems[] = {
    {"STATIC", -1, "  Korvelt", 55, 10, 55, 10, SS_CENTER | G},
    {"BorBtn", 1, "OK", 64, 60, 26, 16, BS_DEFPUSHBUTTON | G | T},
    {"BorShade", 101, "", 55, 10, 55, 20, 1},
    {"STATIC", -1, "Plexo", 12, 11, 13, 13, SS_ICON},
    {"BorBtn", 2, "", 100, 60, 26, 16, T},
};

// Each item array is passed as a pointer, so its length has to go along with it; std::size keeps
// the two in step when items are added. The point size and face name are filled in only where
// DS_SETFONT is among the styles.
const DialogTemplate kDialogs[] = {
    {"ABOUTBOX", "bordlg", nullptr, WS_POPUP | WS_DLGFRAME, 20, 20, 160, 80, 0, nullptr, kAboutItems,
     static_cast<int>(std::size(kAboutItems))},
    {"PANEL", "bordlg", "Panel", WS_POPUP | WS_VISIBLE | WS_CAPTION, 187, 92, 173, 137, 0, nullptr,
     kPanelItems, static_cast<int>(std::size(kPanelItems))},
    {"DEFAULTS", nullptr, "Defaults", WS_POPUP | WS_CAPTION, 10, 10, 100, 60, 0, nullptr, kDefaultItems,
     static_cast<int>(std::size(kDefaultItems))},
    {"LISTSELECT", "bordlg", "Select two or more PIC files with CTRL+Mouseclick",
     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 19, 22, 358, 229, 12, "System", kListItems,
     static_cast<int>(std::size(kListItems))},
    {"SANSSERIF", nullptr, "Fonted", WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 100, 50, 8, "MS Sans Serif",
     kFontItems, static_cast<int>(std::size(kFontItems))},
    {"COMMANDS", "bordlg", "Commands", WS_POPUP | WS_CAPTION, 10, 10, 120, 40, 0, nullptr, kPanel2Items,
     static_cast<int>(std::size(kPanel2Items))},
};

}  // namespace

BinaryResource TestIcons[1] = {{"Plexo", nullptr, 0}};

const ResourceTable& TestResources() {
  // The table is built at the first call and holds pointers to the arrays above, which live as
  // long as the program. Icon data put into TestIcons later is therefore seen through it.
  static const ResourceTable table{kDialogs, static_cast<int>(std::size(kDialogs)), nullptr, 0, TestIcons, 1};
  return table;
}
