// The program's start: Qt, the instance of its resources, and WinMain.
// A file of its own, so that the rest of the layer links without WinMain.
#include <QApplication>

#include "platform/user.h"
#include "platform/user_internal.h"

int PlatformMain(int argc, char** argv, const ResourceTable& resources) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  HINSTANCE instance = MakeInstance(resources);
  static char empty[] = "";
  int code = WinMain(instance, nullptr, empty, SW_SHOWNORMAL);
  ResetUserState();
  return code;
}
