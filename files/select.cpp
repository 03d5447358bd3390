// FIXME: stub until Select lands.
#include "shell/commands.h"

void SelectCommand(HWND) {}
