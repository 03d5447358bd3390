// The command line: "korvelt [--desktop] [--] [FILE...]".
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

struct CommandLine {
  bool desktop = false;  // --desktop: settings in the user's configuration folder
  bool help = false;     // --help, -h
  bool version = false;  // --version
  std::vector<std::string> files;
};

// Reads the arguments after the program's name ("--" ends the options).
// False for an option that is not known, with the complaint filled in.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* complaint);

// The usage, as --help prints it.
extern const char KORVELT_USAGE[];

// --help and --version, answered on standard output before anything else
// (no display is needed for them): 0 when one was answered, -1 otherwise.
int AnswerHelpOrVersion(int argc, char** argv);

// Takes the program's own command line (__argc, __argv, which Qt has rid of
// its own options) at start, before the main window is made. False for an
// option that is not known, after the complaint and the usage have gone to
// standard error.
bool ReadCommandLine();
bool StartedFromDesktop();
bool HaveCommandLineFiles();

// Selects the files named on the command line, as a pick of them in the
// folder of the first would: that folder becomes current, the files are
// the selection in their order, the first is the current file. A file that
// cannot be opened gets the message that the viewer gives a file it cannot
// open, and is left out; so are files of other folders (a note on standard
// error). Returns 1 when a file is selected, 0 when none could be.
int SelectCommandLineFiles(HWND mainWindow);
