// The print job: the selection several graphs to a page.
#pragma once

#include "platform/windows.h"

void PrintSelection(HWND mainWindow);
