// Drive/Dir, A: and B:: the drive and directory that the program works in.
//
// Drive/Dir opens the common open dialog; the picked file becomes the whole
// selection and the current file, and the dialog leaves its directory
// current, so the program keeps only the file's name and extension. A: and
// B: make the root of the first or second removable medium current.
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/messages.h"
#include "app/panel_choices.h"
#include "files/files.h"

DriveDirState DriveDir;

namespace {

// The filter pairs as users saw them: the first pattern list names BMP
// twice and no RLE; RLE files show under "All Files (*.*)".
const char kFilter[] = "PIC Files (*.PIC)\0*.PIC;*.BMP;*.BMP\0All Files (*.*)\0*.*\0";
static_assert(sizeof kFilter == 57);

const char kTitle[] = "Use SELECT in main menu for multiple selection";

// A: and B: change the directory of the drive first, and make the drive
// current only when that worked: a drive without a medium changes nothing,
// and the user is told why nothing happened.
void GoToRootOf(HWND window, int drive, const char* root) {
  if (_chdir(root) == 0) {
    _chdrive(drive);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "No disk in drive %c:", static_cast<char>('A' + drive - 1));
  MessageBox(window, text, "Drive", MB_ICONINFORMATION);
}

}  // namespace

int ChooseDriveDirFile(HWND window) {
  OPENFILENAME request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = 72;  // the record's size on Windows 3.1
  request.hwndOwner = window;
  request.hInstance = nullptr;
  request.lpstrFilter = kFilter;
  request.nFilterIndex = 1;
  request.lpstrFile = DriveDir.OpenFileBuffer;
  request.nMaxFile = sizeof DriveDir.OpenFileBuffer;
  request.lpstrInitialDir = nullptr;  // the dialog starts in the current directory
  request.lpstrTitle = kTitle;
  // Neither must the file exist nor is the directory restored: the directory
  // that the user walked to stays current.
  request.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  request.lpstrDefExt = "PIC";

  BOOL chosen = GetOpenFileName(&request);
  if (chosen != 1) {
    DWORD code = CommDlgExtendedError();
    if (code != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "GetOpenFileName returned Error #%ld", static_cast<long>(code));
      MessageBox(window, text, "WARNING", MB_ICONERROR);
    }
  }
  InvalidateRect(window, nullptr, TRUE);
  lstrcpy(DriveDir.PickedPath, DriveDir.OpenFileBuffer);
  return chosen == 1 ? 1 : 0;
}

void DriveDirCommand(HWND mainWindow) {
  ClearSelection();
  if (ChooseDriveDirFile(mainWindow) == 1 && DriveDir.PickedPath[0] != '\0') {
    // The name and extension whole, a long name too.
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(DriveDir.PickedPath, drive, dir, name, ext);
    char picked[_MAX_FNAME + _MAX_EXT];
    std::snprintf(picked, sizeof picked, "%s%s", name, ext);
    lstrcpyn(DriveDir.PickedPath, picked, sizeof DriveDir.PickedPath);
    lstrcpy(App.CaptionName, DriveDir.PickedPath);
    SetFileTableEntry(0, DriveDir.PickedPath);
    SendMessage(mainWindow, WM_UPDATECAPTION, 0, reinterpret_cast<LPARAM>(App.CaptionName));
    App.FilesChosen = 1;
    App.SelectedCount = 1;
    App.PanelChoice = PANEL_PER_PAGE_1;
    App.GraphsPerPage = 1;
  }
  // The caption without a name, with the label of the drive now current;
  // the repaint asked for by the dialog shows the name again.
  SendMessage(mainWindow, WM_UPDATECAPTION, 0, reinterpret_cast<LPARAM>(""));
}

void DriveACommand(HWND mainWindow) { GoToRootOf(mainWindow, 1, "a:\\"); }

void DriveBCommand(HWND mainWindow) { GoToRootOf(mainWindow, 2, "b:\\"); }
