// pictool-print: pictool sheet, the Print command's job as the program runs
// it (its print dialog answered without a user, the drive's volume label),
// which stands on Qt's widgets and print support beside the GUI module.
// pictool hands it over with its own command line.
#include "app/pic_messages.h"
#include "tools/pictool/pictool.h"

int main(int argc, char** argv) {
  return PictoolProgram(
      argc, argv,
      {{"sheet",
        [](const PictoolCommandLine& line) { return PictoolSheet(line.files, line.options, line.trace); }}},
      ShowPicMessage);
}
