// The dump: one PIC file as an editable text listing, one line per record.
//
// The listing is plain text with CR LF line ends and no header line; every
// line is the record's keyword, its operands and ";":
//
//   MOVE    %6d %6d;          DRAW    %6d %6d;          SIZE %4d %4d;
//   FILL %3d  %4d %4d ...;    FILLO %3d  %4d %4d ...;   (all points on one line)
//   COLOR0; ... COLOR15;      FONT %2d;
//   TEXT %3i ALIGNMENT "characters";                     (angle = direction * 90)
//   END;                                                 (always the last line)
//
// Words are listed as signed numbers. Texts are written as they stand,
// without escapes.
#pragma once

#include "pic/pic_format.h"

// Dumps inputPath to outputPath. Returns 1 when the listing has been written
// to its end and has replaced outputPath, 0 after an error that has been
// shown in a message box owned by window; outputPath is then as it was.
//
// Messages, each with the caption "Error"; those that end with a file's
// name, or with the byte count of a failed write, add the system's reason
// after ": " (strerror):
//   "cannot open input file %s: %s\n", "cannot open output file %s: %s\n"
//   "output file %s is the input file\n"  (the same file, under any name)
//   "%s is geen PIC-file\n"
//   "write error %d at bytecount %ld: %s\n"   (once; the dump stops there)
//   "cannot replace %s: %s\n"
int DumpPicToText(PicOwner window, const char* inputPath, const char* outputPath);

// Shows "write error %d at bytecount %ld\n" (caption "Error") and returns 0;
// with an errno, its reason after the byte count ("...: %s\n").
int ReportWriteError(PicOwner window, int code, long byteCount, int error = 0);

// Shows why a file (base/atomic_file.h) named name could not be committed:
// the write error with byteCount for a failed write, sync or close, and
// "cannot replace %s: %s\n" for a failed rename. Returns 0.
class AtomicFile;
int ReportCommitFailure(PicOwner window, const AtomicFile& file, const char* name, long byteCount);
