// Files and disks: what the Select, Drive/Dir and DiskName commands are made
// of, beside the commands themselves (shell/commands.h).
#pragma once

#include "platform/windows.h"

// ---- Select (select.cpp) ------------------------------------------------

// Runs the selection dialog from a hidden host window of the class "Select"
// and pumps messages until the host has gone. Returns the quit code (0).
WPARAM RunSelectHost(HINSTANCE instance, HWND owner);
LRESULT SelectHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SELECTLISTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Appends FileTable[0 .. FileCount - 1] to the list box, in table order.
void FillFileList(HWND hDlg);
// Byte order of two FileTable slots, for qsort.
int CompareFileNames(const void* first, const void* second);

// ---- Drive/Dir (drive_dir.cpp) ------------------------------------------

// Works on DriveDir.OpenFileBuffer and DriveDir.PickedPath (app/records.h).
// 1 when the user chose a file, 0 after a cancel or a failure.
int ChooseDriveDirFile(HWND window);

// ---- Volume label (volume_label.cpp) ------------------------------------

// The drive's label as 11 characters (not NUL-terminated, inside the disk
// transfer area), or nullptr when it has none. Drive 1 is A:.
const char* FindVolumeLabel(int drive);
// Gives the drive the label; window owns the messages. Always 0.
int SetVolumeLabel(HWND window, int drive, const char* newLabel);
