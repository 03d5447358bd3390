// The PIC header, the keyword table and the reader of records.
#include <cstring>

#include "tests/pic/pic_test_util.h"

namespace {

using pictest::Header;
using pictest::PicBuilder;

// Checks both directions of the keyword table, then feeds hand-built bytes through PicReader and
// ReadPicRecord. Record tests go from Header or PicBuilder to ReaderOf and then CheckHeader, which
// has to come first because it takes the header bytes off the front and leaves the reader at the
// first record code. ReaderOf hands on just a pointer and a length, so a test that keeps a reader
// also keeps its bytes in a named variable. Several tests read one record more than they examine,
// to prove where the previous one stopped.
PicReader ReaderOf(const std::string& bytes) {
  return PicReader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// MOV and MOVES rule out matching by prefix in either direction, and "END\r\n" shows that a caller
// has to cut the line end off before the lookup. CENTER is refused because alignment names are
// looked up separately.
TEST(KeywordTable, StatementLookupIsExactAndWhole) {
  struct Case {
    const char* name;
    int code;  // -1: not a statement
  } cases[] = {
      {"MOVE", 0xA0},    {"DRAW", 0xA2},    {"FILL", 0x30}, {"FILLO", 0xD0},  {"FONT", 0xA7},
      {"TEXT", 0xA8},    {"SIZE", 0xAC},    {"END", 0x60},  {"COLOR0", 0xB0}, {"COLOR9", 0xB9},
      {"COLOR10", 0xBA}, {"COLOR15", 0xBF}, {"move", -1},   {"Move", -1},     {"MOV", -1},
      {"MOVES", -1},     {"COLOR16", -1},   {"CENTER", -1}, {"ALIGN9", -1},   {"", -1},
      {"END\r\n", -1},   {"COLORFUL", -1},
  };
  for (const Case& c : cases) {
    unsigned char code = 0;
    int found = LookupStatement(c.name, std::strlen(c.name), &code);
    // The code is compared after a hit only, so the test makes no promise about what a miss leaves
    // in it.
    EXPECT_EQ(found, c.code >= 0 ? 1 : 0) << c.name;
    if (found) {
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
}

// Each code has one spelling. ALIGN8 is refused because 8 is written BOTTOMRIGHT; the numbered
// form starts at ALIGN9, where the position names run out, and ends at ALIGN15.
TEST(KeywordTable, AlignmentLookupKnowsOnlyAlignmentNames) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"CENTER", 0},   {"CENTERLEFT", 1}, {"CENTERTOP", 2},  {"CENTERRIGHT", 3}, {"CENTERBOTTOM", 4},
      {"TOPLEFT", 5},  {"TOPRIGHT", 6},   {"BOTTOMLEFT", 7}, {"BOTTOMRIGHT", 8}, {"ALIGN9", 9},
      {"ALIGN15", 15}, {"Center", -1},    {"CENTRE", -1},    {"TEXT", -1},       {"ALIGN8", -1},
      {"ALIGN16", -1}, {"ALIGN0", -1},    {"", -1},
  };
  for (const Case& c : cases) {
    unsigned char code = 0;
    int found = LookupAlignment(c.name, std::strlen(c.name), &code);
    EXPECT_EQ(found, c.code >= 0 ? 1 : 0) << c.name;
    if (found) {
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
}

TEST(KeywordTable, EveryNameReadsBackToItsCode) {
  for (int code = 0; code < 256; ++code) {
    const char* name = StatementName(code);
    if (name == nullptr) continue;
    unsigned char back = 0;
    ASSERT_EQ(LookupStatement(name, std::strlen(name), &back), 1) << code;
    EXPECT_EQ(back, code);
  }
  for (int alignment = 0; alignment < ALIGNMENT_CODE_COUNT; ++alignment) {
    // Unlike statement codes, alignments may have no gaps: the name goes to strlen without a null
    // check.
    const char* name = AlignmentName(alignment);
    unsigned char back = 0;
    ASSERT_EQ(LookupAlignment(name, std::strlen(name), &back), 1) << alignment;
    EXPECT_EQ(back, alignment);
    // The two sets of names must stay apart, so a new alignment name may not equal a statement's.
    EXPECT_EQ(LookupStatement(name, std::strlen(name), &back), 0) << name;
  }
}

TEST(KeywordTable, RecordCodesAreExactlyTheTwentyFourStatements) {
  int codes = 0;
  for (int code = 0; code < 256; ++code) codes += IsRecordCode(code) ? 1 : 0;
  // Eight named statements (MOVE, DRAW, FILL, FILLO, FONT, TEXT, SIZE, END) and the sixteen
  // colours.
  EXPECT_EQ(codes, 24);
  EXPECT_FALSE(IsRecordCode(PIC_EOF));
  EXPECT_STREQ(StatementName(0xBF), "COLOR15");
  EXPECT_EQ(StatementName(0x61), nullptr);
}

TEST(PicReader, HeaderMustMatchEveryByte) {
  EXPECT_EQ(ReaderOf(Header()).CheckHeader(), 1);
  EXPECT_EQ(ReaderOf(Header().substr(0, 16)).CheckHeader(), 0);
  EXPECT_EQ(ReaderOf("").CheckHeader(), 0);
  // One flipped bit in each position in turn shows that no header byte is skipped by the
  // comparison.
  for (int i = 0; i < PIC_HEADER_SIZE; ++i) {
    std::string bytes = Header();
    bytes[i] = static_cast<char>(bytes[i] ^ 0x01);  // the last one becomes 07
    EXPECT_EQ(ReaderOf(bytes).CheckHeader(), 0) << i;
  }
}

TEST(PicReader, HeaderCheckReadsNoFurtherThanTheFirstDifference) {
  std::string bytes = Header();
  bytes[3] = 0x55;
  PicReader reader = ReaderOf(bytes);
  EXPECT_EQ(reader.CheckHeader(), 0);
  // Byte 3 differs and is consumed, so the next read gives byte 4. A check that fetched the whole
  // header first would fail here.
  EXPECT_EQ(reader.Byte(), PicHeader[4]);
}

// For example 0C 80 is 12 * 256 + 128 = 3200, and 80 00 wraps to -32768.
TEST(PicReader, WordsAreSignedHighByteFirst) {
  struct Case {
    unsigned char high, low;
    int value;
  } cases[] = {{0xFF, 0xFF, -1},   {0x80, 0x00, -32768}, {0x7F, 0xFF, 32767},
               {0x0C, 0x80, 3200}, {0x08, 0xFC, 2300},   {0x00, 0x00, 0}};
  for (const Case& c : cases) {
    std::string bytes{static_cast<char>(c.high), static_cast<char>(c.low)};
    EXPECT_EQ(ReaderOf(bytes).Word(), c.value) << int(c.high) << " " << int(c.low);
  }
}

TEST(PicReader, BytesPastTheEndAreTheEndOfFileValue) {
  const std::string bytes("\x12", 1);
  PicReader reader = ReaderOf(bytes);
  // The missing low byte counts as -1, giving 18 * 256 - 1 = 4607. With both bytes missing the
  // word is -1 * 256 - 1 = -257, so a word alone does not tell a caller that the file has ended.
  EXPECT_EQ(reader.Word(), static_cast<std::int16_t>(0x12 * 256 - 1));
  EXPECT_EQ(reader.Word(), -257);
  EXPECT_EQ(reader.Byte(), PIC_EOF);
}

TEST(PicReader, ReadsFilesThroughItsBuffer) {
  std::string bytes = Header();
  // As 7 is odd, the low bytes of i * 7 run through all 256 values. A data byte FF must therefore
  // come back as 255, distinct from PIC_EOF.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // A stream needs repositioning between writing and reading, and the reader has to start at the
  // header.
  std::rewind(file);
  PicReader reader(file);
  ASSERT_EQ(reader.CheckHeader(), 1);
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(reader.Byte(), (i * 7) & 0xFF) << i;
  EXPECT_EQ(reader.Byte(), PIC_EOF);
  EXPECT_EQ(reader.Byte(), PIC_EOF);
  std::fclose(file);
}

std::vector<std::string> Records(const PicBuilder& builder) {
  return pictest::DescribeRecords(builder.bytes());
}

TEST(ReadPicRecord, OperandsOfEveryRecord) {
  std::vector<std::pair<int, int>> many;
  for (int i = 0; i < 256; ++i) many.push_back({i, -i});
  PicBuilder file;
  file.Move(100, 2300).Draw(-1, 3200).Size(80, 60).Color(15).Font(11).Move(800, 600).Move(100, 50).Font(200);
  file.Fill(PIC_FILL, {{1, 2}}).Fill(PIC_FILLO, many).Text(0x31, "Hi").Text(0xF8, "").End().Move(1, 1);
  std::vector<std::string> records = Records(file);
  // Twelve, not thirteen: DescribeRecords stops at END, so the MOVE after it is not listed. The
  // two MOVEs after FONT 11 count as records of their own.
  ASSERT_EQ(records.size(), 12u);
  EXPECT_EQ(records[0], "MOVE 100 2300");
  EXPECT_EQ(records[1], "DRAW -1 3200");
  EXPECT_EQ(records[2], "SIZE 80 60");
  EXPECT_EQ(records[3], "COLOR15");
  EXPECT_EQ(records[4], "FONT 11");
  EXPECT_EQ(records[5], "MOVE 800 600");
  EXPECT_EQ(records[6], "MOVE 100 50");
  EXPECT_EQ(records[7], "FONT 200");
  EXPECT_EQ(records[8], "FILL 0: 1,2");
  // The count byte holds the number of points less one, so 256 points are listed as 255.
  EXPECT_EQ(records[9].substr(0, 20), "FILLO 255: 0,0 1,-1 ");
  EXPECT_NE(records[9].find(" 255,-255"), std::string::npos);
  EXPECT_EQ(records[10], "TEXT 49 [Hi]");
  EXPECT_EQ(records[11], "TEXT 248 []");
}

TEST(ReadPicRecord, FillOfTwoHundredFiftySixPointsTakesAllItsBytes) {
  std::vector<std::pair<int, int>> points(256, {7, 8});
  PicBuilder file;
  file.Fill(PIC_FILL, points).Color(3);
  PicReader reader = ReaderOf(file.bytes());
  ASSERT_EQ(reader.CheckHeader(), 1);
  auto record = std::make_unique<PicRecord>();
  ReadPicRecord(reader, record.get());
  EXPECT_EQ(record->count, 255);
  EXPECT_EQ(record->pointCount, 256);
  ReadPicRecord(reader, record.get());
  // The points take 256 * 4 = 1024 bytes. Were fewer consumed, this code would come from the
  // middle of the polygon instead of the COLOR record.
  EXPECT_EQ(record->code, PIC_COLOR0 + 3);
}

TEST(ReadPicRecord, TextStopsAtTheLimitWithoutANul) {
  std::string text(1030, 'x');
  PicBuilder file;
  // Built with Raw because Text would append the NUL that this test has to do without.
  file.Byte(PIC_TEXT).Byte(0).Raw(text);
  PicReader reader = ReaderOf(file.bytes());
  ASSERT_EQ(reader.CheckHeader(), 1);
  auto record = std::make_unique<PicRecord>();
  ReadPicRecord(reader, record.get());
  EXPECT_EQ(record->textLength, 1024);
  EXPECT_FALSE(record->textEnded);
  EXPECT_EQ(record->text[1024], '\0');
  ReadPicRecord(reader, record.get());
  EXPECT_EQ(record->code, 'x');  // the rest is read as codes
}

TEST(ReadPicRecord, TextOfTenTwentyThreeCharactersEndsWithItsNul) {
  PicBuilder file;
  // 1023 characters and the NUL make 1024 bytes, just within the limit. The COLOR record behind
  // them shows that the NUL was consumed too.
  file.Text(0, std::string(1023, 'y')).Color(1);
  PicReader reader = ReaderOf(file.bytes());
  ASSERT_EQ(reader.CheckHeader(), 1);
  auto record = std::make_unique<PicRecord>();
  ReadPicRecord(reader, record.get());
  EXPECT_EQ(record->textLength, 1023);
  EXPECT_TRUE(record->textEnded);
  ReadPicRecord(reader, record.get());
  EXPECT_EQ(record->code, PIC_COLOR0 + 1);
}

TEST(ReadPicRecord, RecordsCutShortReadTheEndOfFileValue) {
  auto record = std::make_unique<PicRecord>();
  {
    const std::string bytes = PicBuilder().Byte(PIC_MOVE).Byte(0x01).bytes();
    PicReader reader = ReaderOf(bytes);
    ASSERT_EQ(reader.CheckHeader(), 1);
    ReadPicRecord(reader, record.get());
    EXPECT_EQ(record->x, 255);  // 01 and the end: 1 * 256 - 1
    EXPECT_EQ(record->y, -257);
  }
  {
    const std::string bytes = PicBuilder().Byte(PIC_FILL).bytes();
    PicReader reader = ReaderOf(bytes);
    ASSERT_EQ(reader.CheckHeader(), 1);
    ReadPicRecord(reader, record.get());
    EXPECT_EQ(record->count, PIC_EOF);
    // The missing count reads as -1, and one more than that is no points, so nothing is read into
    // the array.
    EXPECT_EQ(record->pointCount, 0);
  }
  {
    const std::string bytes = PicBuilder().Byte(PIC_TEXT).Byte(0x12).Raw("abc").bytes();
    PicReader reader = ReaderOf(bytes);
    ASSERT_EQ(reader.CheckHeader(), 1);
    ReadPicRecord(reader, record.get());
    EXPECT_EQ(record->operand, 0x12);
    EXPECT_EQ(std::string(record->text), "abc");
    EXPECT_FALSE(record->textEnded);
    ReadPicRecord(reader, record.get());
    EXPECT_EQ(record->code, PIC_EOF);
  }
}

}  // namespace
