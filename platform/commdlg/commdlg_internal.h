// What the three dialogs share: the extended error of the last call, and
// the owner and text helpers.
#pragma once

#include <cstddef>
#include <string>

#include "platform/windef.h"

class QWidget;

namespace commdlg_internal {

// The code that CommDlgExtendedError gives: 0 after a success or a cancel.
extern DWORD LastError;

// A cancel (LastError 0) and a failure with its code; both return FALSE.
BOOL Cancelled();
BOOL Failed(DWORD code);

// The Qt widget of the dialog's owner window, or none.
QWidget* OwnerWidget(HWND owner);

// Copies text into a buffer of room bytes, cut to fit, always NUL-ended.
void CopyText(char* dest, size_t room, const std::string& text);

}  // namespace commdlg_internal
