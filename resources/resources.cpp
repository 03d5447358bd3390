// The program's resources: the control panel, the About box, the selection
// list and the disk-name dialog as templates (positions and sizes in dialog
// units, controls in tab order), the icon "Plexo" and the splash "PLEXOBMP".
#include "resources/resources.h"

#include "app/messages.h"
#include "app/panel_choices.h"
#include "platform/bwcc/bwcc.h"

// Builds constant tables and gathers them into one ResourceTable, which main passes to
// PlatformMain. Each dialog has an array of controls; kDialogs joins it to a frame and a length,
// and ProgramResources adds the bytes of the picture and the icon. The main window later asks for
// these by name, so the strings here must agree with its calls. The control ids are a contract
// too: a panel button's id ends the panel and comes back to the main window as the command number.
extern const unsigned char PlexoBitmap[];
// An array declared without a bound has no sizeof here, so its length comes as a separate
// variable.
extern const unsigned PlexoBitmap_size;
extern const unsigned char PlexoIcon[];
extern const unsigned PlexoIcon_size;

namespace {

// Starts a group, which runs up to the next control with this flag; arrow keys move within it.
constexpr DWORD G = WS_GROUP;
constexpr DWORD T = WS_TABSTOP;
// An auto radio button checks itself on a click and clears the others of its group.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;

// The control panel: twelve command buttons, three radio sets and the editor
// name. No push button is a default push button.
const DialogItemTemplate kKnoppenItems[] = {
    {"BUTTON", CMD_SELECT, "&Select", 10, 20, 35, 10, BS_PUSHBUTTON | G | T},
    {"BUTTON", CMD_ABOUT, "&?About", 130, 5, 30, 10, BS_PUSHBUTTON | G | T},
    {"BUTTON", CMD_PRINT, "&Print", 50, 35, 35, 10, BS_PUSHBUTTON | G | T},
    {"BUTTON", CMD_PIC2PRN, "P&ic2Prn", 130, 20, 30, 10, BS_PUSHBUTTON | G | T},
    {"BUTTON", CMD_PRN2PIC, "P&rn2Pic", 130, 35, 30, 10, BS_PUSHBUTTON | T},
    {"BUTTON", CMD_QUIT, "&Quit", 10, 5, 75, 10, BS_PUSHBUTTON | G | T},
    {"BorRadio", PANEL_PER_PAGE_1, "&1 ", 20, 95, 15, 10, kRadio | T},
    {"BorRadio", PANEL_PER_PAGE_2, "&2 ", 45, 95, 15, 10, kRadio | T},
    {"BorRadio", PANEL_PER_PAGE_6, "&6", 70, 95, 15, 10, kRadio | T},
    {"BorRadio", PANEL_PER_PAGE_8, "&8", 90, 95, 15, 10, kRadio | T},
    {"BorRadio", PANEL_PER_PAGE_9, "&9", 110, 95, 15, 10, kRadio | T},
    {"BorRadio", PANEL_PER_PAGE_12, "&12", 129, 95, 20, 10, kRadio | T},
    {"EDIT", PANEL_EDITOR_NAME, "", 100, 60, 60, 12,
     WS_BORDER | ES_UPPERCASE | ES_AUTOHSCROLL | ES_WANTRETURN | T},
    {"STATIC", -1, "Editor Name", 100, 50, 60, 10, SS_CENTER | G},
    {"BorShade", 106, "No of graphs / page", 10, 80, 155, 30, 0x0101 | G},
    {"BUTTON", CMD_FONT, "&Font", 10, 35, 35, 10, BS_PUSHBUTTON | T},
    {"BUTTON", CMD_VIEW, "&View", 90, 20, 35, 10, BS_PUSHBUTTON | T},
    {"BUTTON", CMD_DRIVEDIR, "&Drive/Dir", 50, 20, 35, 10, BS_PUSHBUTTON | T},
    {"BorShade", -1, "Line thickness", 10, 50, 85, 22, 0x0106 | G},
    {"BorRadio", PANEL_LINE_1, "1", 15, 60, 15, 10, kRadio | T},
    {"BorRadio", PANEL_LINE_2, "2", 36, 60, 15, 10, kRadio | T},
    {"BorRadio", PANEL_LINE_4, "3", 55, 60, 15, 10, kRadio | T},
    {"BorRadio", PANEL_LINE_6, "4", 75, 60, 15, 10, kRadio | T},
    {"BorShade", -1, "", 10, 90, 155, 2, 0x0002},
    {"BUTTON", 101, "", 10, 110, 153, 25, BS_GROUPBOX},
    {"BorRadio", PANEL_PORTRAIT, "Portrait", 20, 120, 50, 10, kRadio | T},
    {"BorRadio", PANEL_LANDSCAPE, "&LandScape", 100, 120, 55, 10, kRadio | T},
    {"BUTTON", CMD_DISKNAME, "Disk&Name", 90, 35, 35, 10, BS_PUSHBUTTON | T},
    {"BUTTON", CMD_DRIVE_A, "&A:", 90, 5, 15, 10, BS_PUSHBUTTON | T},
    {"BUTTON", CMD_DRIVE_B, "&B:", 110, 5, 15, 10, BS_PUSHBUTTON | T},
};

// OK has id 1 (IDOK), the one command ABOUTDLGPROC closes on, and is the default button, so Enter
// presses it. The SS_ICON control's text is the name of an icon resource, not words to show.
const DialogItemTemplate kAboutItems[] = {
    {"STATIC", -1, "  Korvelt", 55, 10, 55, 10, SS_CENTER | G},
    {"BorBtn", 1, "OK", 64, 60, 26, 16, BS_DEFPUSHBUTTON | G | T},
    {"STATIC", -1, "V 1.1", 55, 19, 55, 8, SS_CENTER},
    {"BorShade", 101, "", 55, 10, 55, 20, 1},
    {"STATIC", -1, "Plexo", 12, 11, 13, 13, SS_ICON},
};

// The list is a tab stop and takes the focus first, and OK is the default
// button: Enter ends the dialog from the start, with rows marked or none,
// also when the folder holds nothing to list.
const DialogItemTemplate kListSelectItems[] = {
    {"LISTBOX", 101, "Select", 5, 5, 348, 201,
     WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_MULTICOLUMN | LBS_EXTENDEDSEL |
         T},
    {"BUTTON", 102, "&Copy to 1st position", 168, 210, 105, 14, BS_PUSHBUTTON | T},
    {"BorBtn", 1, "OK", 63, 210, 26, 16, BS_DEFPUSHBUTTON | G | T},
};

// The OK and Cancel buttons reach 113 across and 90 down, so the dialog is
// 118 x 95 units, 5 to spare as beside the hint; the dividing line spans it.
const DialogItemTemplate kInputItems[] = {
    {"BorShade", -1, "", 0, 56, 118, 3, 2},
    {"EDIT", 101, "", 20, 33, 65, 12, WS_BORDER | ES_LEFT | T},
    {"BorBtn", 1, "", 20, 65, 37, 25, BS_DEFPUSHBUTTON | T},
    {"BorBtn", 2, "", 76, 65, 37, 25, BS_PUSHBUTTON | T},
    {"STATIC", -1, "11 characters maximal", 5, 5, 102, 11, SS_CENTER | G},
};

// Takes the array by reference, so the length is deduced at compile time and a bare pointer is
// rejected: five About controls give 5, and a control added to a list is counted without further
// change.
template <int N>
constexpr int Count(const DialogItemTemplate (&)[N]) {
  return N;
}

// A font size and face go with DS_SETFONT; rows without that style have 0 and nullptr.
const DialogTemplate kDialogs[] = {
    {"KNOPPEN", "bordlg", "Korvelt", WS_POPUP | WS_VISIBLE | WS_CAPTION, 187, 92, 173, 137, 0, nullptr,
     kKnoppenItems, Count(kKnoppenItems)},
    {"ABOUTBOX", "bordlg", nullptr, WS_POPUP | WS_DLGFRAME, 20, 20, 160, 80, 0, nullptr, kAboutItems,
     Count(kAboutItems)},
    {"LISTSELECT", "bordlg", "Select two or more PIC files with CTRL+Mouseclick",
     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 19, 22, 358, 229, 12, "System", kListSelectItems,
     Count(kListSelectItems)},
    {"INPUTDIALOG", "BorDlg_Gray", "Disk volume name",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_SETFONT, 50, 78,
     118, 95, 8, "MS Sans Serif", kInputItems, Count(kInputItems)},
};

}  // namespace

const ResourceTable& ProgramResources() {
  static const BinaryResource bitmaps[] = {{"PLEXOBMP", PlexoBitmap, PlexoBitmap_size}};
  static const BinaryResource icons[] = {{"Plexo", PlexoIcon, PlexoIcon_size}};
  static const ResourceTable table{
      kDialogs, static_cast<int>(sizeof kDialogs / sizeof kDialogs[0]), bitmaps, 1, icons, 1};
  return table;
}
