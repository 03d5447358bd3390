// The numbers that the main window answers: the command ids with which the
// control panel ends (the wParam of the WM_COMMAND that follows), and the
// private messages of the main window.
#pragma once

#include "platform/windows.h"

// Command ids of the control panel.
constexpr int CMD_PRINT = 5;
constexpr int CMD_ABOUT = 7;
constexpr int CMD_SELECT = 100;
constexpr int CMD_DRIVEDIR = 103;
constexpr int CMD_DISKNAME = 105;
constexpr int CMD_FONT = 107;
constexpr int CMD_VIEW = 108;
constexpr int CMD_DRIVE_A = 109;
constexpr int CMD_PIC2PRN = 110;
constexpr int CMD_DRIVE_B = 111;
constexpr int CMD_PRN2PIC = 112;
constexpr int CMD_QUIT = 114;

// Private messages of the main window: fixed numbers below WM_USER, not
// offsets from it.
//
// WM_SHOWPANEL (posted): show the control panel.
constexpr UINT WM_SHOWPANEL = 67;
// WM_UPDATECAPTION (sent): rebuild the caption, with the name that lParam
// points to at its front (a zero-terminated string, read during the call).
constexpr UINT WM_UPDATECAPTION = 68;
// WM_PAINTSPLASH (sent): draw the splash picture again.
constexpr UINT WM_PAINTSPLASH = 69;
