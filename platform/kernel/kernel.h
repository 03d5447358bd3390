// KERNEL: modules, procedure instances, global memory, free memory and the
// low-level file calls.
#pragma once

#include <cstdio>

#include "base/regular_file.h"
#include "base/utf8.h"
#include "platform/windef.h"

// Libraries are ours and built in; loading one gives a handle that stands
// for it (BWCC.DLL registers its classes with the layer at start anyway).
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);

// Procedure instances were thunks on Windows 3.1; here the procedure itself.
DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE instance);
void FreeProcInstance(DLGPROC proc);

// The machine's available memory in bytes (MemAvailable), whole, for the
// caption: today's machines have far more than the 4 GB that GetFreeSpace's
// DWORD counted. 0 when it cannot be read.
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
// OpenRegularFile, base/regular_file.h).
HFILE _lopen(LPCSTR path, int mode);
long _hread(HFILE file, void* buffer, long count);
HFILE _lclose(HFILE file);
long _llseek(HFILE file, long offset, int origin);

// The program's command line as the C runtime hands it to a Windows program
// beside WinMain's lpCmdLine: __argv[0] names the program, the arguments
// follow, each whole (a file name with blanks stays one argument), and
// __argv[__argc] is null. Set before WinMain runs.
extern int __argc;
extern char** __argv;

LPSTR lstrcpy(LPSTR dest, LPCSTR source);
// Copies what fits maxCount - 1 bytes, cut between characters, and always
// ends with NUL.
LPSTR lstrcpyn(LPSTR dest, LPCSTR source, int maxCount);
// Compares two texts without regard to the case of their letters (A to Z);
// below, equal to or above 0 as the first sorts before, with or after the
// second.
int lstrcmpi(LPCSTR first, LPCSTR second);
