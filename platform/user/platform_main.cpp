// The program's start: Qt, the instance of its resources, and WinMain.
#include <QApplication>
#include <QFontDatabase>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/user_internal.h"
#include "platform/user/window_system.h"

int PlatformMain(int argc, char** argv, const ResourceTable& resources, ProgramEntry entry) {
  UseNoLaunchedSessionBus();
  // Every window draws with Qt's raster painter and none with OpenGL: Qt's
  // X11 plugin need not load the GL libraries and set up GLX for them, a
  // few milliseconds of every start. A user's own choice stands.
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  WindowSystemStart start(argc > 0 ? argv[0] : "korvelt", "use pictool for work without a window");
  // Qt takes its own options (-platform, -style and the like) out of the
  // arguments; the program gets the rest.
  QApplication app(argc, argv);
  start.Opened();
  // The machine's fonts are read (fontconfig's configuration, Qt's font
  // database) while the first windows come up, which wait on the X server
  // in between, rather than at the first text of a graph.
  std::thread fonts([] { QFontDatabase::families(); });
  app.setQuitOnLastWindowClosed(false);
  HINSTANCE instance = MakeInstance(resources);
  __argc = argc;
  __argv = argv;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  int code = entry(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
  fonts.join();
  ResetUserState();
  return code;
}
