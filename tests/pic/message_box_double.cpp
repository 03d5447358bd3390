// Stands in for the platform's MessageBox, so that the format library's
// tests need no window system.
#include "tests/pic/message_box_double.h"

#include "platform/user.h"

std::vector<ShownMessage>& ShownMessages() {
  static std::vector<ShownMessage> shown;
  return shown;
}

void ClearShownMessages() { ShownMessages().clear(); }

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  ShownMessages().push_back({text, caption, style, owner});
  return IDOK;
}
