// Qt's GUI for the tests that draw without a window of the program.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

// Fonts need a window system; the tests run on Qt's offscreen platform.
inline void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "graph_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}
