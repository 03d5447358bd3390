// The shell's own procedures: the main window and its dialogs, the settings
// file, and the Pic2Prn and Prn2Pic commands. Only the shell calls them; the
// other folders reach the main window through its private messages
// (app/messages.h).
#pragma once

#include <string>

#include "platform/windows.h"

// shell/main_window.cpp
LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL KNOPPENPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// The caption: name, free memory, release date and the current drive's
// label. The main window calls it itself and on WM_UPDATECAPTION.
void UpdateCaption(HWND window, const char* name);
// The splash picture in the top left quarter of the client area; also on
// WM_PAINTSPLASH.
void PaintSplash(HWND window, HINSTANCE instance);
int ConfirmQuit(HWND window);

// shell/settings.cpp
int LoadSettings(HWND owner);
int SaveSettings(HWND owner);
// The message that the settings could not be written, with the system's
// reason.
void ReportSettingsNotWritten(HWND owner, int error);
// The program's folder in the user's configuration folder, where a start
// from the desktop keeps its settings and the trusted editors are kept:
// $XDG_CONFIG_HOME/korvelt, else ~/.config/korvelt (the home from the
// password database where HOME names none); "" when there is no home.
std::string ConfigurationFolder();
// Makes the folder and the missing ones above it, private to the user as
// the configuration folder should be; false, errno set, when there is no
// folder there after all.
bool MakeConfigurationFolder(const std::string& folder);

// shell/editor_trust.cpp
// 1 when Pic2Prn may start the editor that App.EditorName names: typed on
// the panel in this run, the bundled editor, one the user has trusted
// before, or one the user trusts now when asked; 0 when the user said no.
int EditorMayStart(HWND mainWindow);

// shell/start_folder.cpp
// "" when the program can work in the current folder; otherwise the
// message that says why not, naming the folder and the system's reason
// (its path is too long to be asked for, it is gone, a folder above it may
// not be read).
std::string StartFolderProblem();

// shell/image_open.cpp
// A: (drive 1) and B: (2): the root of the drive; a drive with no medium
// first offers to open a diskette image or archive as that drive.
void DriveOrImageCommand(HWND mainWindow, int drive);

// shell/pic_commands.cpp
void Pic2PrnCommand(HWND mainWindow);
void Prn2PicCommand(HWND mainWindow);
