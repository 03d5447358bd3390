// pictool-draw: the commands of pictool that draw (render, trace) or read
// diskette images and archives (list, and dump and compile of a file inside
// an image), on Qt's GUI module alone. pictool hands them over with its own
// command line. Nothing here opens a window or a dialog, so the format
// library's messages go to standard error as the platform's message boxes
// would show them without a window.
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

int main(int argc, char** argv) {
  return PictoolProgram(
      argc, argv,
      {{"dump", [](const PictoolCommandLine& line) { return PictoolDump(line.files, line.options); }},
       {"compile", [](const PictoolCommandLine& line) { return PictoolCompile(line.files, line.options); }},
       {"render", [](const PictoolCommandLine& line) { return PictoolRender(line.files, line.options); }},
       {"trace", [](const PictoolCommandLine& line) { return PictoolTrace(line.files, line.options); }},
       {"list", [](const PictoolCommandLine& line) { return PictoolList(line.files); }}},
      PictoolConsoleBox);
}
