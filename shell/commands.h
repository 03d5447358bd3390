// The commands of the control panel, each supplied by the folder that owns
// it, and the hooks of the main window that other folders call.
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

// shell/main_window.cpp
LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL KNOPPENPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateCaption(HWND window, const char* name);
void PaintSplash(HWND window, HINSTANCE instance);
int ConfirmQuit(HWND window);

// shell/settings.cpp
int LoadSettings(HWND owner);
int SaveSettings(HWND owner);

// shell/pic_commands.cpp
void Pic2PrnCommand(HWND mainWindow);
void Prn2PicCommand(HWND mainWindow);

// graph/viewer.cpp
void ViewCommand(HWND mainWindow);

// print/print_job.cpp
void PrintCommand(HWND mainWindow);

// files/select.cpp, files/drive_dir.cpp, files/volume_label.cpp
void SelectCommand(HWND mainWindow);
void DriveDirCommand(HWND mainWindow);
void DriveACommand(HWND mainWindow);
void DriveBCommand(HWND mainWindow);
void DiskNameCommand(HWND mainWindow);
// Fills buffer with the 11 characters of the drive's label (1 = A:), or
// leaves it as it was when the disk has none.
void ReadVolumeLabel(int drive, char* buffer);
BOOL INPUTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
