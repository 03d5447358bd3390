// The program's start: Qt, the instance of its resources, and WinMain.
#include <QApplication>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/user_internal.h"
#include "platform/user/window_system.h"

int PlatformMain(int argc, char** argv, const ResourceTable& resources, ProgramEntry entry) {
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
  int code = entry(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
  ResetUserState();
  return code;
}
