// The format library's messages as the program's message boxes.
#include "app/pic_messages.h"

#include "platform/windows.h"

// The library names its styles by the values of the Windows ones, so they
// pass on unchanged.
static_assert(PIC_MB_OK == MB_OK && PIC_MB_ICONERROR == MB_ICONERROR);

int ShowPicMessage(PicOwner owner, const char* text, const char* caption, unsigned style) {
  return MessageBox(static_cast<HWND>(owner), text, caption, style);
}
