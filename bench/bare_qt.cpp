// A bare Qt program: it starts Qt as pictool does, a QGuiApplication on the
// offscreen platform, and exits. The yardstick of pictool's start-up.
#include <QGuiApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  return 0;
}
