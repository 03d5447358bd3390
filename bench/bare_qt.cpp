// A bare Qt program, the yardstick of pictool's start-up: it starts Qt as
// pictool does (a QGuiApplication on the offscreen platform unless
// QT_QPA_PLATFORM names another, Qt's messages kept off standard error),
// saves a small white image as a PNG file, and ends as a Qt program ends,
// the application torn down. With --end-at-once it ends as pictool ends,
// as soon as the file is written.
//
// usage: bare_qt OUT.png [--end-at-once]
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void QuietQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bare_qt OUT.png [--end-at-once]\n", stderr);
    return 2;
  }
  const bool endAtOnce = argc > 2 && std::strcmp(argv[2], "--end-at-once") == 0;
  qInstallMessageHandler(QuietQtMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qtArgc = 1;
  static char name[] = "bare_qt";
  static char* qtArgv[] = {name, nullptr};
  auto application = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
  QImage image(64, 46, QImage::Format_RGB32);
  image.fill(Qt::white);
  const bool saved = image.save(QString::fromLocal8Bit(argv[1]), "PNG");
  if (endAtOnce) {
    std::fflush(stdout);
    std::_Exit(saved ? 0 : 1);
  }
  application.reset();
  return saved ? 0 : 1;
}
