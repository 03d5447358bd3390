// FIXME: stub until Drive/Dir, A: and B: land.
#include "shell/commands.h"

void DriveDirCommand(HWND) {}
void DriveACommand(HWND) {}
void DriveBCommand(HWND) {}
