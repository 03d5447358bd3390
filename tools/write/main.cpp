// The text editor that stands for Windows' WRITE.EXE and NOTEPAD.EXE: it
// opens the file named on its command line (the program's listing PIC.PRN).
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdlib>

#include "tools/write/write_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).baseName().toLower();
  QString title = program == QStringLiteral("notepad") ? QStringLiteral("Notepad") : QStringLiteral("Write");
  application.setApplicationName(title);
  // It comes with the program and is its editor: the program's icon.
  application.setWindowIcon(QIcon(QStringLiteral(":/korvelt/PLEXO.ICO")));

  WriteWindow window(title);
  QStringList arguments = application.arguments();
  // Windows hands a program its whole command line: a name with blanks in
  // it arrives here in pieces.
  if (arguments.size() > 1 && !window.OpenFile(arguments.mid(1).join(QLatin1Char(' ')))) return 1;
  // Pic2Prn asks for a maximized editor; the hint is ours alone and does not
  // go on to any program started from here.
  ShowAsHinted(window, ReadShowHint(std::getenv(SHOW_HINT_VARIABLE)));
  qunsetenv(SHOW_HINT_VARIABLE);
  return application.exec();
}
