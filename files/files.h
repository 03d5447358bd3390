// Files and disks: the Select, Drive/Dir, A:, B: and DiskName commands and
// what they are made of.
#pragma once

#include "platform/windows.h"

// ---- Select (select.cpp) ------------------------------------------------

// The Select command: the selection dialog, then the rules that follow the
// number of files chosen.
void SelectCommand(HWND mainWindow);
// Runs the selection dialog from a hidden host window of the class "Select"
// and pumps messages until the host has gone. Returns the quit code (0).
WPARAM RunSelectHost(HINSTANCE instance, HWND owner);
LRESULT SelectHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SELECTLISTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Appends FileTable[0 .. FileCount - 1] to the list box, in table order.
void FillFileList(HWND hDlg);
// The order of two names in the list: the program's natural name order
// (platform/kernel/name_order.h). Negative, 0 or positive, as strcmp.
int CompareFileNames(const char* first, const char* second);

// ---- Drive/Dir (drive_dir.cpp) ------------------------------------------

// Room for the path of a file in today's folders, whose names are whole
// and long: 256 bytes, as the path of an 8.3 world had, would refuse many.
constexpr int PICKED_PATH_SIZE = 1024;

// What Drive/Dir keeps between its dialogs; zero at load.
struct DriveDirState {
  // The open dialog's name buffer, never cleared: each dialog opens with
  // the path chosen last.
  char OpenFileBuffer[PICKED_PATH_SIZE];
  // The copy of the picked path taken after each dialog, cut down to the
  // name and extension when the pick is taken.
  char PickedPath[PICKED_PATH_SIZE];
};

extern DriveDirState DriveDir;

// The Drive/Dir command: the open dialog, whose pick becomes the whole
// selection; the main window's caption follows (WM_UPDATECAPTION).
void DriveDirCommand(HWND mainWindow);
// A: and B:: the root of the first or second removable medium, when there
// is one.
void DriveACommand(HWND mainWindow);
void DriveBCommand(HWND mainWindow);
// The open dialog on DriveDir.OpenFileBuffer, copied to DriveDir.PickedPath.
// 1 when the user chose a file, 0 after a cancel or a failure.
int ChooseDriveDirFile(HWND window);

// ---- Volume label (volume_label.cpp) ------------------------------------

// The DiskName command: the dialog INPUTDIALOG with INPUTDLGPROC, which
// gives the current drive the label entered.
void DiskNameCommand(HWND mainWindow);
BOOL INPUTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Fills buffer with the 11 characters of the drive's label (1 = A:), or
// leaves it as it was when the disk has none.
void ReadVolumeLabel(int drive, char* buffer);
// The drive's label as 11 characters (not NUL-terminated, inside the disk
// transfer area), or nullptr when it has none. Drive 1 is A:.
const char* FindVolumeLabel(int drive);
// Gives the drive the label; window owns the messages. Always 0.
int SetVolumeLabel(HWND window, int drive, const char* newLabel);
