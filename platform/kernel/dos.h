// DOS: drives and paths, the current drive and directory, the directory
// search, file dates and the volume label, on the host's file system.
//
// Drive C: is the host's root directory. A: and B: are the first and second
// removable media mounted on the machine and do not exist when there are
// none. Tests may map any drive onto a directory of their own (DosMapDrive).
// The current drive and directory are the process's own working directory.
// Names are looked up without regard to case, as DOS does.
#pragma once

#include <cstdio>
#include <string>

#include "platform/windef.h"

// ---- Case ---------------------------------------------------------------

// DOS capitals: a to z become A to Z and every other byte stays as it is, so
// no byte of a UTF-8 character changes. Names and paths of DOS compare and
// list in these.
char AsciiUpper(char c);
std::string AsciiUpper(std::string text);

// ---- Drives and paths ---------------------------------------------------

// Drive numbers count A: as 1. A null or empty hostDirectory makes the drive
// absent, whatever the machine has (a test's "no medium in the drive").
void DosMapDrive(int drive, const char* hostDirectory);
void DosUnmapDrive(int drive);
void DosResetDrives();  // back to the machine's own drives
// The host directory of a drive's root, or "" when the drive does not exist.
std::string DosDriveRoot(int drive);

// A DOS path ("C:\WORK\GRAPH1.PIC", "c:dos", "GRAPH1.PIC", "..\X.PIC") as a
// host path, each existing component found without regard to case; the
// components that do not exist are kept as written. A path that exists on
// the host as it stands (such as /tmp/x.pic) is taken as it is.
std::string DosToHostPath(const char* dosPath);
// A host directory or file as a DOS path, such as C:\WORK: the components
// that fit the 8.3 form in upper case, any other one as it stands.
std::string HostToDosPath(const std::string& hostPath);

// fopen through DosToHostPath; a file opened for reading must be a regular
// file (HostFileOpen, platform/kernel/kernel.h).
FILE* DosFileOpen(const char* dosPath, const char* mode);
// Begins a file that replaces the one a DOS path names (base/atomic_file.h):
// an existing spelling of the name in the folder ("pic.prn" for PIC.PRN) is
// the entry replaced, so a folder never ends up with both. False, with
// errno set, when the file cannot be made.
class AtomicFile;
bool DosFileCreate(AtomicFile* file, const char* dosPath);

// ---- Current drive and directory ----------------------------------------

void _dos_getdrive(unsigned* drive);                  // 1 = A:
void _dos_setdrive(unsigned drive, unsigned* count);  // count of drives
int _chdir(const char* dosPath);                      // 0 on success, -1 on failure
int _chdrive(int drive);                              // 0 on success, -1 on failure
// The current drive and directory in DOS form ("C:\WORK"), upper case.
char* _getcwd(char* buffer, int size);

// ---- Path split (the C runtime's _splitpath) ----------------------------

// Splits a path into drive ("C:"), directory ("\DATA\"), name and extension
// (from the last dot, with its dot), each up to 255 bytes and cut between
// characters; any part may be null.
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;
void _splitpath(const char* path, char* drive, char* dir, char* name, char* ext);

// ---- Directory search ---------------------------------------------------

constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_HIDDEN = 0x02;
constexpr unsigned _A_SYSTEM = 0x04;
constexpr unsigned _A_VOLID = 0x08;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

struct find_t {
  char reserved[21];
  char attrib;
  unsigned wr_time;
  unsigned wr_date;
  long size;
  char name[13];
  // Our own: where the search stands.
  void* search;
};

// Find first / find next with a pattern such as "*.PIC" and attribute 0:
// ordinary files whose names fit the 8.3 form, in upper case. 0 when an
// entry was found.
unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* result);
unsigned _dos_findnext(find_t* result);
// The rules of that search, for the open dialog: whether a host file name is
// a DOS name (8.3), and whether a name fits a DOS pattern such as "*.PIC",
// without regard to case.
bool DosFitsName(const char* hostName);
bool DosNameMatches(const char* pattern, const char* name);
void _dos_findclose(find_t* result);

// The long-name search (as DOS 7 and Windows 95 gave it): every ordinary
// file whose name fits the pattern, without regard to case, "*" for any run
// of characters and "?" for one, "*.*" for all. Names that fit the 8.3
// form come in upper case, as from the search above; every other name
// comes whole, as it stands on the disk (see dos_search.cpp for the names left
// out), and so does the second of two names that differ only in case
// (LINEAR.PIC, then linear.pic), which would otherwise share one DOS name.
// 0 when an entry was found.
constexpr int DOS_LONG_NAME_SIZE = 256;  // a host name's 255 bytes and the NUL
struct DosLongFind {
  char attrib;
  unsigned wr_time;
  unsigned wr_date;
  long size;
  char name[DOS_LONG_NAME_SIZE];
  // Our own: where the search stands.
  void* search;
};
unsigned DosLongFindFirst(const char* pattern, unsigned attributes, DosLongFind* result);
unsigned DosLongFindNext(DosLongFind* result);
void DosLongFindClose(DosLongFind* result);
// The rules of that search, for the open dialog: whether a DOS path can
// name a host file of that name at all, whether the search lists it (it is
// no hidden file either), and whether a name fits a pattern.
bool DosCanNameHostFile(const char* hostName);
bool DosLongNameListed(const char* hostName);
bool DosLongNameMatches(const char* pattern, const char* name);

// The date and time of the last write of an open file (a descriptor from
// fileno or _lopen), in DOS form, local time. 0 on success.
unsigned _dos_getftime(int handle, unsigned* date, unsigned* time);

// ---- Volume label through file control blocks ---------------------------

// Makes buffer the disk transfer area (function 1Ah).
void DosSetDiskTransferArea(void* buffer);
// Searches the first entry matching an extended FCB (function 11h); on a
// match the disk transfer area receives the entry's extended FCB image.
// Returns 0 when found, 0xFF otherwise.
int DosFcbFindFirst(const void* extendedFcb);
// Renames the entry that an extended FCB names to the name at its offsets
// 24 to 34 (function 17h). Returns 0 on success, 0xFF otherwise.
int DosFcbRename(const void* extendedFcb);

// ---- Volume label, as the FCB functions and LABEL see it ------------------

// Declares a drive's root a removable FAT medium on the device or image
// given (nullptr: no longer), as a diskette in drive A: is: its label is
// the medium's own. For the tests, which cannot mount one.
void DosDeclareFatMedium(int drive, const char* image);
// Declares a drive's root the copy of a disk image's files, which is never
// written: while the drive stands for that folder, its label is the one
// given and cannot be changed (DosSetVolumeLabel fails with EROFS).
// nullptr: no longer.
void DosDeclareImageLabel(int drive, const char* label);
// The file that holds this user's label of the drive's file system, or ""
// for a FAT medium, a drive that does not exist, or a user without a
// configuration folder (see dos_volume.cpp for the rules).
std::string DosUserLabelFile(int drive);
// The drive's label as exactly 11 characters, padded with spaces, or "" when
// the drive has none (or does not exist).
std::string DosGetVolumeLabel(int drive);
// Gives the drive the label (at most 11 characters; trailing spaces do not
// count). 0 on success; -1 with errno set when the drive does not exist,
// the label is blank or holds a character that DOS refuses in labels, or it
// cannot be kept (a medium that is not writable, no configuration folder).
int DosSetVolumeLabel(int drive, const char* label);
