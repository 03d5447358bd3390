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

// Dumps inputPath to outputPath (replaced). Returns 1 when the listing has
// been written to its end, 0 after an error that has been shown in a message
// box owned by window.
int DumpPicToText(PicOwner window, const char* inputPath, const char* outputPath);

// Shows "write error %d at bytecount %ld\n" (caption "Error") and returns 0.
int ReportWriteError(PicOwner window, int code, long byteCount);
