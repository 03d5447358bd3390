// Pic2Prn and Prn2Pic: the current file as an editable listing, opened in
// the editor, and the listing compiled back into "PIC.PIC".
#include <cstring>

#include "app/app_state.h"
#include "app/messages.h"
#include "pic/compiler.h"
#include "pic/dump.h"
#include "shell/shell.h"

void Pic2PrnCommand(HWND mainWindow) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // No editor is started on a listing that was not written whole, nor one
  // that the user has not trusted.
  if (DumpPicToText(mainWindow, CurrentFile(), "PIC.PRN") == 1 && EditorMayStart(mainWindow) == 1) {
    // The started editor's window comes up on top of ours by itself.
    UINT result = ShellExecute(mainWindow, "open", App.EditorName, "PIC.PRN", nullptr, SW_SHOWMAXIMIZED);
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
    std::strcpy(App.FileTable[App.Selection[0]], "PIC.PIC");
  }
  SetCursor(previous);
}
