// FIXME: stub until Pic2Prn and Prn2Pic land.
#include "shell/commands.h"

void Pic2PrnCommand(HWND) {}
void Prn2PicCommand(HWND) {}
