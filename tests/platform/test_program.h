// A small program of the tests' own, for driving USER without the shell:
// WinMain runs whatever the test sets, over a resource table of test
// dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"

extern std::function<int(HINSTANCE)> TestProgram;

const ResourceTable& TestResources();
// The icon "Plexo" of the table: empty until a test puts ICO data in it.
extern BinaryResource TestIcons[1];

// GetMessage / TranslateMessage / DispatchMessage until WM_QUIT; returns its
// wParam.
int RunMessageLoop();

// What a dialog procedure of the tests saw.
struct DialogLog {
  std::vector<int> commands;           // WM_COMMAND ids, in order
  std::vector<std::string> editTexts;  // the edit's text at each change of it
};
extern DialogLog Log;

// The dialog procedure of the test templates: radios 201..206 check
// themselves through CheckRadioButton; 102/104 are left alone; edits 122 and
// 130 log their text; 1, 2, 100, 300, 301 end the dialog with their id.
BOOL TESTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// What TESTDLGPROC checks at WM_INITDIALOG in 201..206 (0: nothing).
extern int InitialThickness;
