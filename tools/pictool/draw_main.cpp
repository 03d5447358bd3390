// pictool-draw: the commands of pictool that draw, render and trace, on Qt's
// GUI module alone. pictool hands them over with its own command line.
// Nothing here opens a window or a dialog, so the format library's messages
// go to standard error as the platform's message boxes would show them
// without a window.
#include "tools/pictool/pictool.h"

int main(int argc, char** argv) {
  return PictoolProgram(
      argc, argv,
      {{"render", [](const PictoolCommandLine& line) { return PictoolRender(line.files, line.options); }},
       {"trace", [](const PictoolCommandLine& line) { return PictoolTrace(line.files, line.options); }}},
      PictoolConsoleBox);
}
