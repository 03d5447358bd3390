// COMMDLG: the font, open-file and print dialogs on Qt's standard dialogs
// (font_dialog.cpp, open_file_dialog.cpp, print_dialog.cpp), and the
// extended error code that tells a cancel from a failure.
//
// Under the automation each dialog takes the script's next step instead of
// opening (a font, a path, a print answer); pictool answers the print dialog
// from its command line. Otherwise Qt's own dialogs run modally, as the
// common dialogs of Windows did.
#include "platform/commdlg/commdlg.h"

#include <algorithm>
#include <cstring>

#include "platform/commdlg/commdlg_internal.h"
#include "platform/user/user_internal.h"

namespace commdlg_internal {

DWORD LastError = 0;

BOOL Cancelled() {
  LastError = 0;
  return FALSE;
}

BOOL Failed(DWORD code) {
  LastError = code;
  return FALSE;
}

QWidget* OwnerWidget(HWND owner) { return owner != nullptr ? WidgetOfWindow(owner) : nullptr; }

void CopyText(char* dest, size_t room, const std::string& text) {
  if (dest == nullptr || room == 0) return;
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace commdlg_internal

DWORD CommDlgExtendedError() { return commdlg_internal::LastError; }
