// FIXME: stub until the volume label lands.
#include "shell/commands.h"

void DiskNameCommand(HWND) {}
void ReadVolumeLabel(int, char*) {}
BOOL INPUTDLGPROC(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
