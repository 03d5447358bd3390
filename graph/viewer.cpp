// FIXME: stub until the viewer lands.
#include "shell/commands.h"

void ViewCommand(HWND) {}
