// LABEL: gives a drive a volume label, as the DOS program of that name did.
#pragma once

#include <cstdio>

// label [D:] NEWNAME: the words after the drive make the label, joined by
// single blanks. Messages go to err. Returns the exit code: 0 when the label
// was set, 1 when it could not be, 2 for a wrong command line.
int LabelProgram(int argc, const char* const* argv, std::FILE* err);
