// The message boxes of the format library, recorded instead of shown.
#pragma once

#include <string>
#include <vector>

#include "platform/windef.h"

struct ShownMessage {
  std::string text;
  std::string caption;
  UINT style;
  HWND owner;
};

// Every message box since the last ClearShownMessages, in order.
std::vector<ShownMessage>& ShownMessages();
void ClearShownMessages();
