// BWCC: the Borland custom-control library. Its dialog classes ("bordlg",
// "BorDlg_Gray") behave as standard modal dialogs; its controls ("BorBtn",
// "BorRadio", "BorShade") are our own look on Qt widgets. A BorBtn with the
// id 1 or 2 and no text shows a check mark or a cross.
#pragma once

#include "platform/windef.h"

// The library's modal dialog call (its export number 2): the same contract
// as DialogBox. Template names are matched without regard to case.
int BWCCDialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc);

// Shade styles of "BorShade".
constexpr DWORD BSS_GROUP = 0x0001;
constexpr DWORD BSS_HDIP = 0x0002;
constexpr DWORD BSS_CAPTION = 0x0100;
