// The start of the window system: the session bus that the program uses,
// and the end of a start whose display cannot be opened.
#include "platform/user/window_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

void UseNoLaunchedSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return;
  // The user's bus of a systemd session, which D-Bus finds by itself.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat bus {};
    const std::string path = std::string(runtime) + "/bus";
    if (stat(path.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == getuid()) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

namespace {

// A message of Qt's, kept until the start has succeeded.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

struct Watch {
  std::mutex mutex;
  std::vector<HeldMessage> held;
  QtMessageHandler previous = nullptr;
  std::string program, advice;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

// Why Qt could not start: the first note of its platform plugins (as "could
// not connect to display :64"), else the first line of its last word.
std::string Reason(const Watch& watch, const QString& fatal) {
  for (const HeldMessage& message : watch.held) {
    if (message.category.rfind("qt.qpa", 0) == 0 && !message.text.isEmpty())
      return message.text.section(QLatin1Char('\n'), 0, 0).toStdString();
  }
  return fatal.section(QLatin1Char('\n'), 0, 0).toStdString();
}

void WatchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  Watch& watch = TheWatch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (type == QtFatalMsg) {
    std::string line = watch.program + ": cannot open the display (" + Reason(watch, text) + ")";
    if (!watch.advice.empty()) line += "; " + watch.advice;
    line += "\n";
    // Nothing else is to run: Qt is half made, and would abort once this
    // handler returns.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    _exit(1);
  }
  watch.held.push_back({type, context.file != nullptr ? context.file : "",
                        context.function != nullptr ? context.function : "",
                        context.category != nullptr ? context.category : "", context.line, text});
}

}  // namespace

WindowSystemStart::WindowSystemStart(const char* program, const char* advice) {
  Watch& watch = TheWatch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  const char* slash = program != nullptr ? std::strrchr(program, '/') : nullptr;
  watch.program = slash != nullptr ? slash + 1 : (program != nullptr ? program : "");
  watch.advice = advice != nullptr ? advice : "";
  watch.held.clear();
  watch.previous = qInstallMessageHandler(WatchMessage);
}

WindowSystemStart::~WindowSystemStart() { Opened(); }

void WindowSystemStart::Opened() {
  if (!watching_) return;
  watching_ = false;
  Watch& watch = TheWatch();
  std::vector<HeldMessage> held;
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    qInstallMessageHandler(watch.previous);
    held.swap(watch.held);
  }
  for (const HeldMessage& message : held) {
    QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                               message.category.c_str());
    qt_message_output(message.type, context, message.text);
  }
}
