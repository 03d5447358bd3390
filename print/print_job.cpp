// FIXME: stub until the print job lands.
#include "print/print_job.h"
#include "shell/commands.h"

void PrintSelection(HWND) {}
void PrintCommand(HWND) {}
