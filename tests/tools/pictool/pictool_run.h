// pictool run as a script runs it, with the exit code and what it wrote to
// standard output and standard error.
#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

struct ToolRun {
  int exitCode;
  std::string out, err;
};

inline ToolRun Pictool(const QStringList& arguments, int timeoutMs = 60000) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("QT_QPA_PLATFORM");  // pictool needs no display of its own
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KORVELT_BIN_DIR "/pictool"), arguments);
  process.waitForFinished(timeoutMs);
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}
