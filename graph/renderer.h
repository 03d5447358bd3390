// The PIC renderer: draws one PIC file on a prepared device context.
#pragma once

#include <cstdint>

#include "platform/windows.h"

std::int16_t RenderPic(HDC hdc, const char* fileName);
