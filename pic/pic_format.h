// The PIC graph format: a fixed 17-byte header, then byte-coded records up
// to an END record. Words are 16 bits, high byte first, signed.
//
//   offset 0   17 bytes  01 00 00 00 01 00 08 00 44 00 00 00 00 0C 7F 09 06
//   offset 17  records   one code byte each, then the operands it implies:
//
//   A0 MOVE   x y            (words)
//   A2 DRAW   x y            (words)
//   30 FILL   n, n+1 points  (count byte 0..255, then x y words per point)
//   D0 FILLO  as FILL        (the polygon without the fill brush)
//   B0..BF    COLOR0..15     (no operands)
//   A7 FONT   f              (one byte; the renderer alone reads ten more
//                             bytes after 11..18, as an ellipse)
//   A8 TEXT   attribute, characters, NUL
//                            (attribute = direction * 16 + alignment)
//   AC SIZE   w h            (words)
//   60 END
//
// There is no length and no count: a reader walks the records one by one.
// A byte that is no record code is skipped, and a byte read past the end of
// the file is the end-of-file value PIC_EOF, which is no record code either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

constexpr int PIC_HEADER_SIZE = 17;
extern const unsigned char PicHeader[PIC_HEADER_SIZE];

// Record codes.
constexpr unsigned char PIC_MOVE = 0xA0;
constexpr unsigned char PIC_DRAW = 0xA2;
constexpr unsigned char PIC_FILL = 0x30;
constexpr unsigned char PIC_FILLO = 0xD0;
constexpr unsigned char PIC_COLOR0 = 0xB0;
constexpr unsigned char PIC_COLOR15 = 0xBF;
constexpr unsigned char PIC_FONT = 0xA7;
constexpr unsigned char PIC_TEXT = 0xA8;
constexpr unsigned char PIC_SIZE = 0xAC;
constexpr unsigned char PIC_END = 0x60;

// The value of a byte read at or past the end of a file.
constexpr int PIC_EOF = -1;

// Files of the program are opened through this (the desktop program points
// it at the DOS layer, so that names are found without regard to case).
using PicOpenFunction = std::FILE* (*)(const char* path, const char* mode);
extern PicOpenFunction PicOpenFile;

// Files that the program writes are begun through this, as a new file that
// replaces path when it is committed (base/atomic_file.h); false, with errno
// set, when it cannot be made. The desktop program points it at the DOS
// layer, so that PIC.PRN replaces a pic.prn that the folder already has.
class AtomicFile;
using PicCreateFunction = bool (*)(AtomicFile* file, const char* path);
extern PicCreateFunction PicCreateFile;

// The window that owns a message, as the program names it; the library only
// hands it on to PicMessageBox.
using PicOwner = void*;

// Styles of the messages: the values of the Windows message-box styles, so
// that the program's sink passes them on unchanged.
constexpr unsigned PIC_MB_OK = 0x0000;
constexpr unsigned PIC_MB_ICONERROR = 0x0010;

// Every message of the dump and the compiler is shown through this, and its
// result is not looked at. The desktop program points it at its message
// boxes when it starts, pictool at its console; until then a message goes to
// standard error as CAPTION: TEXT.
using PicMessageFunction = int (*)(PicOwner owner, const char* text, const char* caption, unsigned style);
extern PicMessageFunction PicMessageBox;

// ---- Keywords -----------------------------------------------------------
// Rows 0 to 23 are the statements of the listing in the character order of
// their names, rows 24 to 32 the alignment names in the order of their
// codes. Names are upper case and compared whole and case-sensitively.

constexpr int KEYWORD_COUNT = 33;
constexpr int KEYWORD_NAME_SIZE = 13;
constexpr int FIRST_STATEMENT_ROW = 0;
constexpr int STATEMENT_ROW_COUNT = 24;
constexpr int FIRST_ALIGNMENT_ROW = 24;
constexpr int ALIGNMENT_ROW_COUNT = 9;

struct Keyword {
  char name[KEYWORD_NAME_SIZE];
  unsigned char code;
};

extern const Keyword KeywordTable[KEYWORD_COUNT];

// The attribute byte of a TEXT record holds a four-bit alignment code, but
// only 0 to 8 have a name in the table. The codes 9 to 15 are listed as
// ALIGN9 to ALIGN15, names that the compiler reads back as those codes, so
// that the listing of any file compiles back to the same bytes. They are
// alignment names only, never statements.
constexpr int ALIGNMENT_CODE_COUNT = 16;

// Statement name -> record code. name need not end in a NUL; length is the
// whole name. Returns 1 and sets *code when found, 0 otherwise.
int LookupStatement(const char* name, std::size_t length, unsigned char* code);
// Alignment name -> alignment code 0 to 15, in the same way.
int LookupAlignment(const char* name, std::size_t length, unsigned char* code);
// The name of an alignment code 0 to 15 (its low four bits are used).
const char* AlignmentName(int alignment);
// The statement name of a record code, or nullptr for a byte (or PIC_EOF)
// that is no record code.
const char* StatementName(int code);

inline bool IsRecordCode(int code) { return code >= 0 && StatementName(code) != nullptr; }

// ---- Reading ------------------------------------------------------------

// A buffered byte reader that knows the end of its data: every read past the
// end yields PIC_EOF, and once the end has been met it stays there.
class PicReader {
 public:
  // Reads an open file, from where it stands; the caller closes the file.
  explicit PicReader(std::FILE* file);
  // Reads bytes in memory, which must outlive the reader.
  PicReader(const unsigned char* data, std::size_t size);

  PicReader(const PicReader&) = delete;
  PicReader& operator=(const PicReader&) = delete;

  // The next byte, 0 to 255, or PIC_EOF.
  int Byte() { return next_ < end_ ? *next_++ : Refill(); }

  // A word: first byte * 256 + second byte in 16 bits, as signed two's
  // complement. Missing bytes take part as PIC_EOF (-1), so a word cut off
  // by the end of the file is first * 256 - 1, and one read wholly past the
  // end is -257.
  std::int16_t Word() {
    int high = Byte();
    int low = Byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 256 + low));
  }

  // True once a read has met the end of the data.
  bool AtEnd() const { return atEnd_; }

  // Reads the 17 header bytes one at a time, comparing each as soon as it
  // has been read; stops at the first byte that differs or is missing.
  // Returns 1 for the PIC header, 0 otherwise.
  int CheckHeader();

 private:
  int Refill();

  static constexpr std::size_t kBufferSize = 64 * 1024;

  std::FILE* file_ = nullptr;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  bool atEnd_ = false;
};

constexpr int PIC_MAX_POINTS = 256;

struct PicPoint {
  std::int16_t x;
  std::int16_t y;
};
// A TEXT record is read up to and including its NUL, at most this many bytes.
constexpr int PIC_TEXT_LIMIT = 1024;

// One record as the dump, the compiler and the renderer read it: a FONT
// record always has exactly one operand byte here (the renderer reads its
// ellipse bytes after ReadPicRecord itself, and the rest of a text longer
// than PIC_TEXT_LIMIT).
struct PicRecord {
  int code;  // the byte read: a record code, a byte that is none, or PIC_EOF
  // MOVE, DRAW: the point; SIZE: w, h.
  std::int16_t x;
  std::int16_t y;
  // FILL, FILLO: the count byte n as read, or PIC_EOF when the file ended
  // before it (then no point follows); pointCount = n + 1 points otherwise.
  int count;
  int pointCount;
  PicPoint points[PIC_MAX_POINTS];
  // FONT: f; TEXT: the attribute byte. PIC_EOF when missing.
  int operand;
  // TEXT: the characters before the NUL, at most PIC_TEXT_LIMIT of them
  // (always followed by a NUL in text[]); textEnded tells whether the NUL
  // was read, rather than the limit or the end of the file stopping it.
  int textLength;
  bool textEnded;
  char text[PIC_TEXT_LIMIT + 1];
};

// Reads the next code byte and, for a record code, its operands. A byte that
// is no record code (PIC_EOF included) reads nothing more.
void ReadPicRecord(PicReader& reader, PicRecord* record);
