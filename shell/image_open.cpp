// A: and B: without a medium: the user may open a diskette image or an
// archive, which then is that drive until the program ends or another image
// is opened there.
#include <cstring>
#include <string>

#include "files/files.h"
#include "shell/image_drives.h"
#include "shell/shell.h"

namespace {

const char kImageFilter[] =
    "Disk images and archives (*.img;*.ima;*.dsk;*.vfd;*.zip;*.iso)\0*.img;*.ima;*.dsk;*.vfd;*.zip;*.iso\0"
    "All files (*.*)\0*.*\0";

// The open dialog for an image for the drive; true with the image's path on
// the host when the user chose one.
bool ChooseImage(HWND mainWindow, int drive, std::string* path) {
  char picked[PICKED_PATH_SIZE] = "";
  char title[64];
  wsprintf(title, "Open a disk image as drive %c:", 'A' + drive - 1);
  OPENFILENAME request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = 72;
  request.hwndOwner = mainWindow;
  request.lpstrFilter = kImageFilter;
  request.nFilterIndex = 1;
  request.lpstrFile = picked;
  request.nMaxFile = sizeof picked;
  request.lpstrTitle = title;
  request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileName(&request) || picked[0] == '\0') return false;
  *path = DosToHostPath(picked);
  return !path->empty();
}

}  // namespace

void DriveOrImageCommand(HWND mainWindow, int drive) {
  const bool medium = !DosDriveRoot(drive).empty();
  // Without a medium the command says so, as it always has; then the user
  // may open an image for the drive.
  if (drive == 1) {
    DriveACommand(mainWindow);
  } else {
    DriveBCommand(mainWindow);
  }
  if (medium) return;
  std::string image;
  if (!ChooseImage(mainWindow, drive, &image)) return;
  std::string error;
  if (!OpenImageAsDrive(drive, image, &error)) {
    const std::string text = "Unable to open disk image '" + image + "': " + error;
    MessageBox(mainWindow, text.c_str(), "Open error", MB_ICONERROR);
    return;
  }
  if (drive == 1) {
    DriveACommand(mainWindow);
  } else {
    DriveBCommand(mainWindow);
  }
}
