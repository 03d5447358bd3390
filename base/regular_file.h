// Regular files opened without waiting.
#pragma once

#include <cstdio>

// Every file that the program reads (graphs, bitmaps, listings, the
// settings) is opened through these, by its host path. Only a regular file
// is opened: a folder, a named pipe or a device under the name is a file
// that cannot be opened (errno EISDIR for a folder, ENXIO for the others),
// and the open never waits, where an ordinary open of a named pipe waits
// for a writer for as long as there is none. Links are followed, unless
// O_NOFOLLOW is given: a link is then no file (errno ELOOP).
// OpenRegularFile takes open's access flags (O_RDONLY, O_WRONLY, O_RDWR),
// optionally with O_NOFOLLOW, and gives a descriptor or -1.
int OpenRegularFile(const char* hostPath, int accessFlags);
// fopen's twin: a reading mode ("r", "rb", "r+"...) opens through
// OpenRegularFile; the modes that create or append are fopen's own.
FILE* HostFileOpen(const char* hostPath, const char* mode);
