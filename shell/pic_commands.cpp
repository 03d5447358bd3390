// Pic2Prn and Prn2Pic: the current file as an editable listing, opened in
// the editor, and the listing compiled back into "PIC.PIC".
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/messages.h"
#include "pic/compiler.h"
#include "pic/dump.h"
#include "shell/image_drives.h"
#include "shell/shell.h"

namespace {

// The name under which a listing stands in the current folder: the dump
// writes into the spelling the folder already has ("pic.prn" for PIC.PRN),
// and the editor, which looks names up as they are written, must be handed
// that spelling or it opens an empty document.
std::string WrittenName(const char* dosName) {
  const std::string host = DosToHostPath(dosName);
  const std::size_t slash = host.rfind('/');
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  return name.empty() ? dosName : name;
}

// The listing and the graph compiled from it: in the current folder, or,
// while the current drive is a disk image, which is never written, in the
// folder that ListingFolder names.
struct Listing {
  std::string folder;  // "" for the current folder
  std::string prn = "PIC.PRN";
  std::string pic = "PIC.PIC";
};

Listing ListingPlace() {
  Listing place;
  place.folder = ListingFolder();
  if (!place.folder.empty()) {
    place.prn = HostToDosPath(place.folder + "/PIC.PRN");
    place.pic = HostToDosPath(place.folder + "/PIC.PIC");
  }
  return place;
}

}  // namespace

void Pic2PrnCommand(HWND mainWindow) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // No editor is started on a listing that was not written whole, nor one
  // that the user has not trusted.
  const Listing place = ListingPlace();
  if (DumpPicToText(mainWindow, CurrentFile(), place.prn.c_str()) != 1) {
    SetCursor(previous);
    return;
  }
  if (!place.folder.empty()) {
    const std::string text = "A disk image is read-only:\nPIC.PRN is written in\n\n" + place.folder;
    MessageBox(mainWindow, text.c_str(), "Pic2Prn", MB_OK | MB_ICONINFORMATION);
  }
  if (EditorMayStart(mainWindow) == 1) {
    // The started editor's window comes up on top of ours by itself; a
    // listing beside an image is handed to it by its whole path.
    const std::string listing =
        place.folder.empty() ? WrittenName("PIC.PRN") : DosToHostPath(place.prn.c_str());
    UINT result =
        ShellExecute(mainWindow, "open", App.EditorName, listing.c_str(), nullptr, SW_SHOWMAXIMIZED);
    if (result < 32) {
      char message[1024];
      wsprintf(message, "Exec failed; error code = %d", result);
      MessageBox(mainWindow, message, "Error", MB_ICONERROR);
      // The panel is requested once more here, on top of the request that
      // follows every command; the main window serves the two with one
      // panel, since only one stands at a time.
      PostMessage(mainWindow, WM_SHOWPANEL, 0, 0);
    }
    App.EditorLaunched = 1;
  }
  SetCursor(previous);
}

void Prn2PicCommand(HWND mainWindow) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const Listing place = ListingPlace();
  if (CompileTextToPic(mainWindow, place.prn.c_str(), place.pic.c_str()) == 1) {
    // The graph compiled from an image's listing lies beside the listing:
    // that folder becomes the current one, and the graph the selection.
    const std::string folder = HostToDosPath(place.folder);
    if (!place.folder.empty() && folder.size() > 1 && folder[1] == ':' && _chdir(folder.c_str()) == 0 &&
        _chdrive(AsciiUpper(folder[0]) - 'A' + 1) == 0) {
      ClearSelection();
      App.Selection.push_back(0);
      App.SelectedCount = 1;
      ApplySelectionDefaults();
      lstrcpy(App.CaptionName, "PIC.PIC");
      SendMessage(mainWindow, WM_UPDATECAPTION, 0, reinterpret_cast<LPARAM>(App.CaptionName));
    }
    SetFileTableEntry(App.Selection.empty() ? 0 : App.Selection[0], "PIC.PIC");
  }
  SetCursor(previous);
}
