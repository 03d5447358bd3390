// The program's start: Qt, the instance of its resources, and WinMain.
// A file of its own, so that the rest of the layer links without WinMain.
#include <QApplication>
#include <string>

#include "platform/kernel.h"
#include "platform/user.h"
#include "platform/user_internal.h"
#include "platform/window_system.h"

int PlatformMain(int argc, char** argv, const ResourceTable& resources) {
  UseNoLaunchedSessionBus();
  WindowSystemStart start(argc > 0 ? argv[0] : "korvelt", "use pictool for work without a window");
  // Qt takes its own options (-platform, -style and the like) out of the
  // arguments; the program gets the rest.
  QApplication app(argc, argv);
  start.Opened();
  app.setQuitOnLastWindowClosed(false);
  HINSTANCE instance = MakeInstance(resources);
  __argc = argc;
  __argv = argv;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  int code = WinMain(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
  ResetUserState();
  return code;
}
