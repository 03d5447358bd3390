// Stands in for the program's message boxes, so that the format library's
// tests need no window system.
#include "tests/pic/message_box_double.h"

std::vector<ShownMessage>& ShownMessages() {
  static std::vector<ShownMessage> shown;
  return shown;
}

void ClearShownMessages() { ShownMessages().clear(); }

namespace {

int RecordMessageBox(PicOwner owner, const char* text, const char* caption, unsigned style) {
  ShownMessages().push_back({text, caption, style, owner});
  return 1;
}

// Set at load, before any test runs, as a program sets it when it starts.
struct Recording {
  Recording() { PicMessageBox = RecordMessageBox; }
} recording;

}  // namespace
