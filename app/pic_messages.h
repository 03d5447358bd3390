// The format library's messages as the program's message boxes. The
// program's start points PicMessageBox (pic/pic_format.h) here.
#pragma once

#include "pic/pic_format.h"

// MessageBox with the owner window, text, caption and style as the library
// gives them.
int ShowPicMessage(PicOwner owner, const char* text, const char* caption, unsigned style);
