// The message boxes of the format library, recorded instead of shown: a
// program that links message_box_double.cpp points PicMessageBox here
// before its tests run.
#pragma once

#include <string>
#include <vector>

#include "pic/pic_format.h"

struct ShownMessage {
  std::string text;
  std::string caption;
  unsigned style;
  PicOwner owner;
};

// Every message box since the last ClearShownMessages, in order.
std::vector<ShownMessage>& ShownMessages();
void ClearShownMessages();
