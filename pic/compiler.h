// The compiler: a text listing as the dump writes it (and the user edits
// it) back into a PIC file.
//
// Every line holds one statement. Its name is the first token up to a comma,
// space or semicolon and must be one of the statement names, exactly; the
// operands follow as tokens of their own (numbers up to a space or comma, the
// FILL count also up to a semicolon, the text of a TEXT line between double
// quotes). What follows the last operand a statement needs is not looked at.
// The compilation ends with the first END statement, which is written as the
// two bytes 60 60.
//
// Numbers are decimal, taken modulo 2^16 as signed 16-bit values; a word is
// written as its 16-bit two's complement, high byte first, so that the
// dump's negative numbers come back as the bytes they were listed from.
// A line holds at most PIC_LISTING_LINE_LIMIT characters, its line end
// included: over sixteen times the longest line that the dump writes (a polygon
// of 256 points), and a listing of longer lines is no listing.
//
// Messages, each with the caption "Error" unless said otherwise; those that
// end with a file's name, or with the byte count of a failed write, add the
// system's reason after ": " (strerror):
//   "cannot open input file %s: %s\n"
//   "onbekend keyword \"%s\" in regel %4ld\n"
//       an unknown statement or alignment name
//   "onvolledig statement \"%s\" in regel %4ld\n"
//       a line with fewer operands than its statement needs (the statement
//       name is shown)
//   "%s: regel %ld is langer dan %d tekens\n"
//       a line (the listing's name and the line's number, counted from 1,
//       are shown) holds more than PIC_LISTING_LINE_LIMIT characters
//   "%s eindigt zonder END\n"
//       the listing (its name is shown) ends before an END statement
//   "cannot open output file %s: %s\n"
//   "output file %s is the input file\n"
//       the PIC file named is the listing itself, under any name
//   "write error %d at bytecount %ld: %s\n"
//       the PIC file could not be written (the bytes written before)
//   "cannot replace %s: %s\n"
//       the new PIC file could not take the old one's place (the system's
//       reason)
//   "Conversie klaar\n gesaved als %s file\n", caption "Translation"
//       success
// "regel" is 30 plus the number of characters read up to the end of the
// offending line. The PIC file is replaced only by a whole compilation:
// after a failure it is as it was (or still missing).
#pragma once

#include "pic/pic_format.h"

constexpr int PIC_LISTING_LINE_LIMIT = 65536;

// Compiles inputPath into outputPath. Returns 1 after the END statement,
// when both files are closed, outputPath has been replaced and the success
// message has been shown; 0 after an error that has been shown in a message
// box owned by window.
int CompileTextToPic(PicOwner window, const char* inputPath, const char* outputPath);
