// Where the running program's own files lie: the folder of its executable,
// and the folder of the accessories that it starts, which the build names
// relative to that folder, so that an installation moved as a whole still
// finds its own.
#pragma once

#include <string>

// The folder that holds the running executable, symbolic links followed,
// or "" where the system does not tell it (no /proc, and the program was
// started by a name that is no full path).
std::string ProgramFolder();

// The folder of the installed accessories, as the build configured it
// (relative to programFolder, or absolute), or "" when there is no such
// folder.
std::string AccessoryFolder(const std::string& programFolder);
