// Pic2Prn and Prn2Pic: the current file as an editable listing, opened in
// the editor, and the listing compiled back into "PIC.PIC".
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/messages.h"
#include "pic/compiler.h"
#include "pic/dump.h"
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

}  // namespace

void Pic2PrnCommand(HWND mainWindow) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // No editor is started on a listing that was not written whole, nor one
  // that the user has not trusted.
  if (DumpPicToText(mainWindow, CurrentFile(), "PIC.PRN") == 1 && EditorMayStart(mainWindow) == 1) {
    // The started editor's window comes up on top of ours by itself.
    const std::string listing = WrittenName("PIC.PRN");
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
  if (CompileTextToPic(mainWindow, "PIC.PRN", "PIC.PIC") == 1) {
    SetFileTableEntry(App.Selection.empty() ? 0 : App.Selection[0], "PIC.PIC");
  }
  SetCursor(previous);
}
