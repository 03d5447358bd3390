// KERNEL: modules, procedure instances, global memory, free memory and the
// low-level file calls.
#pragma once

#include <cstdio>

#include "platform/windef.h"

// Libraries are ours and built in; loading one gives a handle that stands
// for it (BWCC.DLL registers its classes with the layer at start anyway).
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);

// Procedure instances were thunks on Windows 3.1; here the procedure itself.
DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE instance);
void FreeProcInstance(DLGPROC proc);

// The machine's available memory in bytes (MemAvailable), capped at what a
// DWORD holds.
DWORD GetFreeSpace(UINT flags);
// The same figure whole, for the caption: today's machines have far more
// than the 4 GB a DWORD counts. 0 when it cannot be read.
unsigned long long HostFreeMemory();
// Where the figure is read (the kernel's meminfo unless set): tests give
// the program a machine of the memory they need. nullptr for the kernel's.
void SetHostMemoryInfo(const char* path);

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Global blocks larger than this are refused, as a 16-bit heap would.
constexpr DWORD GLOBAL_BLOCK_LIMIT = 256u * 1024u * 1024u;

HGLOBAL GlobalAlloc(UINT flags, DWORD size);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // 0 on success
DWORD GlobalSize(HGLOBAL block);

constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;

// File names go through the DOS layer (drive letters, backslashes, names
// found without regard to case). _lopen opens regular files only (see
// OpenRegularFile).
HFILE _lopen(LPCSTR path, int mode);
long _hread(HFILE file, void* buffer, long count);
HFILE _lclose(HFILE file);
long _llseek(HFILE file, long offset, int origin);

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

// The program's command line as the C runtime hands it to a Windows program
// beside WinMain's lpCmdLine: __argv[0] names the program, the arguments
// follow, each whole (a file name with blanks stays one argument), and
// __argv[__argc] is null. Set before WinMain runs.
extern int __argc;
extern char** __argv;

// The program's text is UTF-8 where it is valid UTF-8, and otherwise bytes
// of the Windows code page, one character each (file names on Linux are
// mostly UTF-8; graphs made on Windows hold code-page text). Where a fixed
// buffer cuts a text, it cuts between characters, as the string functions
// of Windows never split a character of a multi-byte code page.

// The length of the longest start of text that takes at most maxBytes bytes
// and does not end inside a UTF-8 character.
int TextCutLength(LPCSTR text, int maxBytes);

LPSTR lstrcpy(LPSTR dest, LPCSTR source);
// Copies what fits maxCount - 1 bytes, cut between characters, and always
// ends with NUL.
LPSTR lstrcpyn(LPSTR dest, LPCSTR source, int maxCount);
// Compares two texts without regard to the case of their letters (A to Z);
// below, equal to or above 0 as the first sorts before, with or after the
// second.
int lstrcmpi(LPCSTR first, LPCSTR second);
