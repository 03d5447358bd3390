// The start-up hint: how a program that ShellExecute starts is to show its
// first window.
//
// Windows hands ShellExecute's show command to the new program's WinMain,
// which passes it to its first ShowWindow. A Linux program has no such
// argument, and the desktop gives no portable way to ask for one: under X11
// a client chooses its own initial state (the window manager hints are the
// client's to set), and Wayland has no request for it either. So the show
// command travels in the started program's environment, as the variable
// KORVELT_SHOW with one of the words "normal", "maximized", "minimized" or
// "hidden"; its command line stays exactly as the caller gave it. The
// programs we ship read it (the editor shows its window accordingly; LABEL
// has no window and has nothing to show); any other program ignores it.
//
// Header-only and free of Qt and of the platform library, so that the
// accessories can read the hint without linking our Windows layer.
#pragma once

#include <cstring>

#include "platform/windef.h"

constexpr char SHOW_HINT_VARIABLE[] = "KORVELT_SHOW";

enum class ShowHint { None, Normal, Maximized, Minimized, Hidden };

// The word for a ShowWindow command, as Windows 3.1 numbers them; "normal"
// for the commands that show the window in its ordinary size, and for any
// number Windows does not know.
inline const char* ShowHintWord(int showCommand) {
  switch (showCommand) {
    case SW_HIDE:
      return "hidden";
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      return "minimized";
    case SW_SHOWMAXIMIZED:
      return "maximized";
    default:  // SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_SHOW, SW_SHOWNA, SW_RESTORE
      return "normal";
  }
}

// The hint that the variable's value gives: None when it is not set or holds
// no word of the hint (the program then shows itself as it would anyway).
inline ShowHint ReadShowHint(const char* value) {
  if (value == nullptr) return ShowHint::None;
  if (std::strcmp(value, "normal") == 0) return ShowHint::Normal;
  if (std::strcmp(value, "maximized") == 0) return ShowHint::Maximized;
  if (std::strcmp(value, "minimized") == 0) return ShowHint::Minimized;
  if (std::strcmp(value, "hidden") == 0) return ShowHint::Hidden;
  return ShowHint::None;
}
