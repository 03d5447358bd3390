// The PIC header, the keyword table and the one reader of PIC records.
#include "pic/pic_format.h"

#include <array>
#include <cstring>

#include "base/atomic_file.h"

const unsigned char PicHeader[PIC_HEADER_SIZE] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                                  0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};

namespace {

int WriteToStandardError(PicOwner, const char* text, const char* caption, unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return 1;
}

// Without the DOS layer a name is one that the user gave, on pictool's
// command line or a test's.
bool CreateByName(AtomicFile* file, const char* path) { return file->Open(path, AtomicNaming::User); }

}  // namespace

PicOpenFunction PicOpenFile = std::fopen;
PicCreateFunction PicCreateFile = CreateByName;
PicMessageFunction PicMessageBox = WriteToStandardError;

const Keyword KeywordTable[KEYWORD_COUNT] = {
    {"COLOR0", 0xB0},     // 0
    {"COLOR1", 0xB1},     // 1
    {"COLOR10", 0xBA},    // 2
    {"COLOR11", 0xBB},    // 3
    {"COLOR12", 0xBC},    // 4
    {"COLOR13", 0xBD},    // 5
    {"COLOR14", 0xBE},    // 6
    {"COLOR15", 0xBF},    // 7
    {"COLOR2", 0xB2},     // 8
    {"COLOR3", 0xB3},     // 9
    {"COLOR4", 0xB4},     // 10
    {"COLOR5", 0xB5},     // 11
    {"COLOR6", 0xB6},     // 12
    {"COLOR7", 0xB7},     // 13
    {"COLOR8", 0xB8},     // 14
    {"COLOR9", 0xB9},     // 15
    {"DRAW", 0xA2},       // 16
    {"END", 0x60},        // 17
    {"FILL", 0x30},       // 18
    {"FILLO", 0xD0},      // 19
    {"FONT", 0xA7},       // 20
    {"MOVE", 0xA0},       // 21
    {"SIZE", 0xAC},       // 22
    {"TEXT", 0xA8},       // 23
    {"CENTER", 0},        // 24
    {"CENTERLEFT", 1},    // 25
    {"CENTERTOP", 2},     // 26
    {"CENTERRIGHT", 3},   // 27
    {"CENTERBOTTOM", 4},  // 28
    {"TOPLEFT", 5},       // 29
    {"TOPRIGHT", 6},      // 30
    {"BOTTOMLEFT", 7},    // 31
    {"BOTTOMRIGHT", 8},   // 32
};

namespace {

const char* const kUnnamedAlignments[ALIGNMENT_CODE_COUNT - ALIGNMENT_ROW_COUNT] = {
    "ALIGN9", "ALIGN10", "ALIGN11", "ALIGN12", "ALIGN13", "ALIGN14", "ALIGN15"};

bool NameIs(const char* name, std::size_t length, const char* candidate) {
  return std::strlen(candidate) == length && std::memcmp(name, candidate, length) == 0;
}

// The statement name of every byte value, nullptr where the byte is no code.
const std::array<const char*, 256>& StatementNames() {
  static const std::array<const char*, 256> names = [] {
    std::array<const char*, 256> table{};
    for (int row = FIRST_STATEMENT_ROW; row < FIRST_STATEMENT_ROW + STATEMENT_ROW_COUNT; ++row) {
      table[KeywordTable[row].code] = KeywordTable[row].name;
    }
    return table;
  }();
  return names;
}

}  // namespace

// The table's rows are scanned in order and the first whole, exact match
// wins. Only rows whose name has the token's length and first character can
// match, so the scan compares little more than one name per token.
int LookupStatement(const char* name, std::size_t length, unsigned char* code) {
  if (length == 0 || length >= KEYWORD_NAME_SIZE) return 0;
  for (int row = FIRST_STATEMENT_ROW; row < FIRST_STATEMENT_ROW + STATEMENT_ROW_COUNT; ++row) {
    const Keyword& keyword = KeywordTable[row];
    if (keyword.name[0] == name[0] && NameIs(name, length, keyword.name)) {
      *code = keyword.code;
      return 1;
    }
  }
  return 0;
}

int LookupAlignment(const char* name, std::size_t length, unsigned char* code) {
  if (length == 0 || length >= KEYWORD_NAME_SIZE) return 0;
  for (int row = FIRST_ALIGNMENT_ROW; row < FIRST_ALIGNMENT_ROW + ALIGNMENT_ROW_COUNT; ++row) {
    if (NameIs(name, length, KeywordTable[row].name)) {
      *code = KeywordTable[row].code;
      return 1;
    }
  }
  for (int extra = 0; extra < ALIGNMENT_CODE_COUNT - ALIGNMENT_ROW_COUNT; ++extra) {
    if (NameIs(name, length, kUnnamedAlignments[extra])) {
      *code = static_cast<unsigned char>(ALIGNMENT_ROW_COUNT + extra);
      return 1;
    }
  }
  return 0;
}

const char* AlignmentName(int alignment) {
  alignment &= 0x0F;
  if (alignment < ALIGNMENT_ROW_COUNT) return KeywordTable[FIRST_ALIGNMENT_ROW + alignment].name;
  return kUnnamedAlignments[alignment - ALIGNMENT_ROW_COUNT];
}

const char* StatementName(int code) {
  if (code < 0 || code > 255) return nullptr;
  return StatementNames()[static_cast<std::size_t>(code)];
}

// ---- PicReader ----------------------------------------------------------

PicReader::PicReader(std::FILE* file) : file_(file), buffer_(new unsigned char[kBufferSize]) {
  next_ = end_ = buffer_.get();
}

PicReader::PicReader(const unsigned char* data, std::size_t size) : next_(data), end_(data + size) {}

int PicReader::Refill() {
  if (file_ == nullptr) {
    atEnd_ = true;
    return PIC_EOF;
  }
  std::size_t got = std::fread(buffer_.get(), 1, kBufferSize, file_);
  if (got == 0) {
    atEnd_ = true;
    // The end is final: a file that grows or a read error later must not
    // bring bytes back in the middle of a record.
    file_ = nullptr;
    next_ = end_ = buffer_.get();
    return PIC_EOF;
  }
  next_ = buffer_.get();
  end_ = next_ + got;
  return *next_++;
}

int PicReader::CheckHeader() {
  for (int i = 0; i < PIC_HEADER_SIZE; ++i) {
    if (Byte() != PicHeader[i]) return 0;
  }
  return 1;
}

void ReadPicRecord(PicReader& reader, PicRecord* record) {
  int code = reader.Byte();
  record->code = code;
  switch (code) {
    case PIC_MOVE:
    case PIC_DRAW:
    case PIC_SIZE:
      record->x = reader.Word();
      record->y = reader.Word();
      return;
    case PIC_FILL:
    case PIC_FILLO: {
      int count = reader.Byte();
      record->count = count;
      // The counter is wider than a byte, so that n = 255 ends after 256
      // points. A count lost to the end of the file brings no points.
      int points = count == PIC_EOF ? 0 : count + 1;
      record->pointCount = points;
      for (int i = 0; i < points; ++i) {
        record->points[i].x = reader.Word();
        record->points[i].y = reader.Word();
      }
      return;
    }
    case PIC_FONT:
      record->operand = reader.Byte();
      return;
    case PIC_TEXT: {
      record->operand = reader.Byte();
      int length = 0;
      bool ended = false;
      while (length < PIC_TEXT_LIMIT) {
        int byte = reader.Byte();
        if (byte == 0) {
          ended = true;
          break;
        }
        if (byte == PIC_EOF) break;
        record->text[length++] = static_cast<char>(byte);
      }
      record->text[length] = '\0';
      record->textLength = length;
      record->textEnded = ended;
      return;
    }
    default:
      // COLOR0 to COLOR15 carry nothing; END, a byte that is no record code
      // and the end of the file read nothing more either.
      return;
  }
}
