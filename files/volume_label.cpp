// The volume label of the current disk: read for the caption and the page
// line, set by DiskName.
//
// Both go through DOS's file control blocks: a search with an extended FCB
// for the entry that carries the volume-label attribute, and a rename of
// that entry. A disk without a label has no entry to rename, so DiskName
// starts the LABEL program for it instead.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "files/files.h"

namespace {

constexpr int kLabelLength = 11;
constexpr int kLabelEdit = 101;

// The extended FCB of the label search: the 0xFF flag, five reserved bytes,
// the volume-label attribute, the drive (set before each search) and eleven
// question marks for any name.
unsigned char LabelSearchBlock[44] = {0xFF, 0,   0,   0,   0,   0,   0x08, 0,   '?', '?',
                                      '?',  '?', '?', '?', '?', '?', '?',  '?', '?'};

// A search leaves the found entry's extended FCB image here (40 bytes); the
// rename takes the same block with the new name at offsets 24 to 34, the
// new-name field behind the 7-byte extension.
unsigned char DiskTransferArea[64];
constexpr int kNameOffset = 8;
constexpr int kNewNameOffset = 24;

}  // namespace

const char* FindVolumeLabel(int drive) {
  DosSetDiskTransferArea(DiskTransferArea);
  LabelSearchBlock[7] = static_cast<unsigned char>(drive);
  if (DosFcbFindFirst(LabelSearchBlock) != 0) return nullptr;
  return reinterpret_cast<const char*>(DiskTransferArea + kNameOffset);
}

void ReadVolumeLabel(int drive, char* buffer) {
  const char* label = FindVolumeLabel(drive);
  if (label == nullptr) return;
  std::memcpy(buffer, label, kLabelLength);
  buffer[kLabelLength] = '\0';
}

int SetVolumeLabel(HWND window, int drive, const char* newLabel) {
  if (FindVolumeLabel(drive) != nullptr) {
    // The new name fills its field to exactly 11 characters. A disk that
    // refuses the rename (write-protected, a name DOS does not take) keeps
    // its label, and the user is told why.
    char* field = reinterpret_cast<char*>(DiskTransferArea + kNewNameOffset);
    int i = 0;
    for (; i < kLabelLength && newLabel[i] != '\0'; ++i) field[i] = newLabel[i];
    for (; i < kLabelLength; ++i) field[i] = ' ';
    errno = 0;
    if (DosFcbRename(DiskTransferArea) != 0) {
      const int error = errno != 0 ? errno : EIO;
      char text[160];
      std::snprintf(text, sizeof text, "Volumelabel failed: %s",
                    error == EINVAL ? "Invalid characters in volume label" : std::strerror(error));
      MessageBox(window, text, "Error", MB_OK | MB_ICONERROR);
    }
  } else {
    char parameters[32];
    std::snprintf(parameters, sizeof parameters, "%c: %s", static_cast<char>('A' + drive - 1), newLabel);
    MessageBox(window, "Do not panic\nscreen will be blackened", "Disk labeling ", MB_OK | MB_ICONERROR);
    if (ShellExecute(window, "open", "LABEL", parameters, "c:dos", SW_SHOWMINIMIZED) < 32) {
      MessageBox(window, "Volumelabel failed, program LABEL not found?", "Error", MB_OK | MB_ICONERROR);
    }
  }
  return 0;
}

void DiskNameCommand(HWND mainWindow) {
  // The caption shows the new label at the main window's next repaint.
  BWCCDialogBox(App.AppInstance, "INPUTDIALOG", mainWindow, App.InputProcInstance);
}

BOOL INPUTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemText(hDlg, kLabelEdit, App.VolumeLabel);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          // At most 11 characters; the rest of a longer entry is dropped. An
          // empty entry changes nothing: no label is ever removed here.
          GetDlgItemText(hDlg, kLabelEdit, App.VolumeLabel, kLabelLength + 1);
          if (App.VolumeLabel[0] != '\0') {
            unsigned drive = 0;
            _dos_getdrive(&drive);
            SetVolumeLabel(hDlg, static_cast<int>(drive), App.VolumeLabel);
          }
          EndDialog(hDlg, 0);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(hDlg, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
