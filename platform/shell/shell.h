// SHELL: starting other programs.
#pragma once

#include <string>

#include "platform/windef.h"

// Starts file as a separate process with parameters split into separate
// arguments (never through a command shell), in directory when it exists,
// and does not wait for it. The program is looked for in the installed
// accessories' folder first (../lib/korvelt beside our own executable), then
// in the directory of our own executable, then on PATH, with and without an
// ".EXE" ending and without regard to case. Returns 33 or more on success, and Windows' error
// numbers below 32 on failure: 2 when the program is not found, 3 when the
// directory is not found, 5 when it may not be run, 8 when the process cannot
// be made, 11 when the file is no program, 31 for an operation other than
// "open". The show command goes to the program as the start-up hint of
// platform/shell/show_hint.h.
UINT ShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                  int showCommand);

// The program that ShellExecute would start for file, as a host path, or ""
// when it would find none.
std::string ShellFindProgram(LPCSTR file);
// Whether a program (a host path) is the bundled editor, the accessory that
// stands for WRITE.EXE and NOTEPAD.EXE where ShellExecute looks first.
bool ShellIsBundledEditor(const std::string& programPath);

// The id of the last process started, for the tests: 0 when none.
long LastShellExecuteProcess();
