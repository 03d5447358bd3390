// What the rest of the layer asks of the automation while a script runs.
#pragma once

#include <cstddef>

#include "platform/user/script.h"

namespace automation {

// The start and end of RunProgram's run (kept apart from it, so that the
// layer links without a program's WinMain): the script starts afresh, and
// at the end every step not taken is a failure.
void BeginRun(const Script& script);
void EndRun();

// True inside RunProgram (a script answers the user's part).
bool Active();
// True after UseConsole (pictool: no user at all).
bool Console();
const PrintAnswer& ConsolePrintAnswer();

// Takes the next step if it is of this kind and matches name (or a standing
// answer that does); nullptr when none does, after recording the failure and
// asking the program to end (the caller then answers as a cancel would).
const Script::Step* TakeStep(Script::Step::Kind kind, const std::string& name);

// A window has become visible: a Window step for its class waits for it.
void OnWindowShown(HWND hwnd);
// A loop has nothing to do: runs what the script's user does next (the
// action of the innermost dialog, message box or shown window). False when
// nothing is scripted: the failure is recorded and the run must end.
bool RunIdleAction(HWND loopDialog);

// Records of what the program showed. NoteMessageBox returns the index of
// the record, whose answer NoteMessageBoxAnswer fills in when the box ends.
std::size_t NoteMessageBox(const MessageBoxShown& shown);
void NoteMessageBoxAnswer(std::size_t index, int answer);
void NoteCaption(HWND hwnd, const std::string& text);
void NoteDialog(const std::string& templateName);
void NoteWindow(const std::string& className);
void NoteBeep();
void NoteFailure(const std::string& what);

}  // namespace automation
