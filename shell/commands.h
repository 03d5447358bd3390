// The commands of the control panel, each supplied by the folder that owns
// it, and the hooks of the main window that other folders call.
#pragma once

#include "app/messages.h"
#include "platform/windows.h"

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
