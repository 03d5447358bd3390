// The dump of a PIC file to its listing: the lines, the ends of a dump and
// its messages.
#include <cerrno>

#include "tests/pic/pic_test_util.h"

namespace {

using pictest::Header;
using pictest::PicBuilder;

// Dumps PIC files built in memory and compares the listing text, the return value and the
// messages. The fixture's Dump takes the bytes of a file and hands back what OUT.PRN then holds,
// which is how a refused file can be seen to leave an older listing untouched. A dump that
// succeeds shows no message, unlike a compilation. Other tests call DumpPicToText directly, where
// the paths or the owner matter.
class DumpTest : public pictest::PicFileTest {};

struct ListingCase {
  const char* what;
  std::string bytes;
  std::string listing;
};

std::string Points(int count, const char* point) {
  std::string text;
  for (int i = 0; i < count; ++i) text += point;
  return text;
}

// Numbers are padded to a least width and never cut: 80 in a SIZE takes four places, while -1000
// and 12345 take five, and the space before each number keeps them apart. The listing ends with
// END; whether or not the file has an end record, and nothing behind the first end record is
// listed.
TEST_F(DumpTest, ListsEveryRecordInItsOwnFormat) {
  // 256 points are the most a fill can hold, listed with the count 255 because the count is one
  // less than the number of points.
  std::vector<std::pair<int, int>> many(256, {3200, 2300});
  const ListingCase cases[] = {
      {"header only", Header(), "END;\r\n"},
      {"move", PicBuilder().Move(100, 2300).End().bytes(), "MOVE       100   2300;\r\nEND;\r\n"},
      {"negative words", PicBuilder().Draw(-1, -32768).End().bytes(), "DRAW        -1 -32768;\r\nEND;\r\n"},
      {"word bytes 0C 80", PicBuilder().Move(0x0C80, 0x7FFF).End().bytes(),
       "MOVE      3200  32767;\r\nEND;\r\n"},
      {"size", PicBuilder().Size(80, 60).End().bytes(), "SIZE   80   60;\r\nEND;\r\n"},
      {"size wider than its width", PicBuilder().Size(-1000, 12345).End().bytes(),
       "SIZE -1000 12345;\r\nEND;\r\n"},
      {"fill of one point", PicBuilder().Fill(PIC_FILL, {{10, 20}}).End().bytes(),
       "FILL   0   10   20;\r\nEND;\r\n"},
      {"fillo", PicBuilder().Fill(PIC_FILLO, {{1, 2}, {-3, 4}}).End().bytes(),
       "FILLO   1    1    2   -3    4;\r\nEND;\r\n"},
      {"fill of 256 points", PicBuilder().Fill(PIC_FILL, many).End().bytes(),
       "FILL 255" + Points(256, " 3200 2300") + ";\r\nEND;\r\n"},
      {"colours", PicBuilder().Color(0).Color(9).Color(10).Color(15).End().bytes(),
       "COLOR0;\r\nCOLOR9;\r\nCOLOR10;\r\nCOLOR15;\r\nEND;\r\n"},
      {"font", PicBuilder().Font(1).Font(200).End().bytes(), "FONT  1;\r\nFONT 200;\r\nEND;\r\n"},
      {"ellipse font", PicBuilder().Font(11).Move(800, 600).Move(100, 50).End().bytes(),
       "FONT 11;\r\nMOVE       800    600;\r\nMOVE       100     50;\r\nEND;\r\n"},
      {"text", PicBuilder().Text(0x10, "Hi").End().bytes(), "TEXT  90 CENTER \"Hi\";\r\nEND;\r\n"},
      {"text 0x31", PicBuilder().Text(0x31, "a b").End().bytes(), "TEXT 270 CENTERLEFT \"a b\";\r\nEND;\r\n"},
      {"text 0xF8", PicBuilder().Text(0xF8, "x").End().bytes(), "TEXT 1350 BOTTOMRIGHT \"x\";\r\nEND;\r\n"},
      {"empty text", PicBuilder().Text(0x05, "").End().bytes(), "TEXT   0 TOPLEFT \"\";\r\nEND;\r\n"},
      {"alignment 9", PicBuilder().Text(0x09, "n").End().bytes(), "TEXT   0 ALIGN9 \"n\";\r\nEND;\r\n"},
      {"alignment 15", PicBuilder().Text(0x2F, "n").End().bytes(), "TEXT 180 ALIGN15 \"n\";\r\nEND;\r\n"},
      {"text as it stands", PicBuilder().Text(0, "\"q\";\r\n\xE9").End().bytes(),
       "TEXT   0 CENTER \"\"q\";\r\n\xE9\";\r\nEND;\r\n"},
      {"no END", PicBuilder().Move(1, 2).bytes(), "MOVE         1      2;\r\nEND;\r\n"},
      {"records after END", PicBuilder().Color(1).End().Color(2).End().bytes(), "COLOR1;\r\nEND;\r\n"},
      {"padding after END", PicBuilder().Color(1).End().Raw(std::string("\x1A\0\0\0", 4)).bytes(),
       "COLOR1;\r\nEND;\r\n"},
      {"codes that are none", PicBuilder().Byte(0x00).Color(4).Byte(0x61).Byte(0xFF).Color(5).End().bytes(),
       "COLOR4;\r\nCOLOR5;\r\nEND;\r\n"},
  };
  for (const ListingCase& c : cases) {
    int result = -1;
    // The name of the case goes into the failure output, as the loop gives the same line number
    // for all of them.
    EXPECT_EQ(Dump(c.bytes, &result), c.listing) << c.what;
    EXPECT_EQ(result, 1) << c.what;
  }
  // Nothing clears the messages inside the loop, so this one check covers all the cases.
  EXPECT_TRUE(ShownMessages().empty());
}

// With its NUL the text takes 1024 bytes, just what is read for one text; one character more and
// the NUL falls outside, as in the next test.
TEST_F(DumpTest, TextOfTenTwentyThreeCharactersIsListedWhole) {
  std::string text(1023, 'T');
  EXPECT_EQ(Dump(PicBuilder().Text(0, text).End().bytes()), "TEXT   0 CENTER \"" + text + "\";\r\nEND;\r\n");
}

TEST_F(DumpTest, TextWithoutNulShowsOnlyTheBytesRead) {
  // 1024 bytes are read as the text; the bytes behind them are codes: here
  // a colour, then the NUL, which is none.
  std::string text(1024, 'L');
  // The record is put together byte by byte so that no NUL follows the 1024 letters. The attribute
  // 0 lists as angle 0 and CENTER.
  std::string listing = Dump(PicBuilder().Byte(PIC_TEXT).Byte(0).Raw(text).Color(7).Byte(0).End().bytes());
  EXPECT_EQ(listing, "TEXT   0 CENTER \"" + text + "\";\r\nCOLOR7;\r\nEND;\r\n");
}

TEST_F(DumpTest, TwentiethUnrecognisedCodeEndsTheListing) {
  PicBuilder file;
  // Unrecognised codes are skipped and counted over the whole file: a valid colour follows each of
  // the 19, and still the next one, 0x02, is the twentieth. It ends the listing, so the two
  // colours behind it are not expected.
  for (int i = 0; i < 19; ++i) file.Byte(0x01).Color(i % 16);
  file.Byte(0x02).Color(1).Color(2).End();
  std::string expected;
  for (int i = 0; i < 19; ++i) expected += "COLOR" + std::to_string(i % 16) + ";\r\n";
  expected += "END;\r\n";
  int result = 0;
  EXPECT_EQ(Dump(file.bytes(), &result), expected);
  // Ending early this way still counts as a successful dump.
  EXPECT_EQ(result, 1);
}

// A byte missing at the end of the file reads as -1. A word is the high byte times 256 plus the
// low byte, so a word wholly missing gives -256 - 1 = -257, and one with just its high byte 1
// gives 256 - 1 = 255. A fill without a count lists -1 and no points. A missing attribute acts as
// 0xFF: 15 times 90 is 1350, with alignment 15.
TEST_F(DumpTest, RecordsCutShortAreStillListed) {
  const ListingCase cases[] = {
      {"move without y", PicBuilder().Byte(PIC_MOVE).Word(5).bytes(), "MOVE         5   -257;\r\nEND;\r\n"},
      {"move with half a word", PicBuilder().Byte(PIC_MOVE).Byte(1).bytes(),
       "MOVE       255   -257;\r\nEND;\r\n"},
      {"fill without count", PicBuilder().Byte(PIC_FILL).bytes(), "FILL  -1;\r\nEND;\r\n"},
      {"fill short of points", PicBuilder().Byte(PIC_FILL).Byte(1).Word(4).Word(5).bytes(),
       "FILL   1    4    5 -257 -257;\r\nEND;\r\n"},
      {"font without operand", PicBuilder().Byte(PIC_FONT).bytes(), "FONT -1;\r\nEND;\r\n"},
      {"text without attribute", PicBuilder().Byte(PIC_TEXT).bytes(), "TEXT 1350 ALIGN15 \"\";\r\nEND;\r\n"},
      {"text without NUL", PicBuilder().Byte(PIC_TEXT).Byte(0x12).Raw("abc").bytes(),
       "TEXT  90 CENTERTOP \"abc\";\r\nEND;\r\n"},
  };
  for (const ListingCase& c : cases) {
    int result = -1;
    EXPECT_EQ(Dump(c.bytes, &result), c.listing) << c.what;
    EXPECT_EQ(result, 1) << c.what;
  }
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(DumpTest, FileThatIsNoPicFileLeavesTheOldListingWhole) {
  pictest::WriteFile(directory_ / "OUT.PRN", "an old listing\r\n");
  std::string wrongLast = Header();
  // The header has 17 bytes, so index 16 is its last; a difference there shows that the comparison
  // runs to the end.
  wrongLast[16] = 0x07;
  // The three beginnings are a wrong last byte, a header one byte short and nothing at all.
  for (const std::string& bytes : {wrongLast, Header().substr(0, 16), std::string()}) {
    ClearShownMessages();
    int result = -1;
    // Two bytes that would be COLOR15 and an end record are added, so a dump that ignored the bad
    // header would replace the old listing.
    EXPECT_EQ(Dump(bytes + "\xBF\x60", &result), "an old listing\r\n");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].text, PathOf("IN.PIC") + " is geen PIC-file\n");
    EXPECT_EQ(ShownMessages()[0].caption, "Error");
    EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR);
  }
  // Here the file really ends after 16 bytes, whereas in the loop the added bytes filled the place
  // of the seventeenth.
  EXPECT_EQ(Dump(Header().substr(0, 16)), "an old listing\r\n");
  std::filesystem::remove(directory_ / "OUT.PRN");
  Dump(Header().substr(0, 16));
  // With no older listing present, a refused file must not leave an empty one behind either.
  EXPECT_FALSE(std::filesystem::exists(directory_ / "OUT.PRN"));
}

TEST_F(DumpTest, MissingInputLeavesAnExistingListingAlone) {
  pictest::WriteFile(directory_ / "OUT.PRN", "an old listing\r\n");
  // The value points to nothing and is only compared with the owner recorded for the message.
  PicOwner owner = reinterpret_cast<PicOwner>(0x1234);
  EXPECT_EQ(DumpPicToText(owner, PathOf("NONE.PIC").c_str(), PathOf("OUT.PRN").c_str()), 0);
  EXPECT_EQ(pictest::ReadFile(directory_ / "OUT.PRN"), "an old listing\r\n");
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text,
            "cannot open input file " + PathOf("NONE.PIC") + ": No such file or directory\n");
  EXPECT_EQ(ShownMessages()[0].caption, "Error");
  EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR);
  EXPECT_EQ(ShownMessages()[0].owner, owner);
}

TEST_F(DumpTest, ListingThatCannotBeCreatedIsReported) {
  // A bare header is enough for a valid file, so the failure can come only from the output path.
  pictest::WriteFile(directory_ / "IN.PIC", Header());
  std::string listing = PathOf("NO/SUCH/DIR/PIC.PRN");
  EXPECT_EQ(DumpPicToText(nullptr, PathOf("IN.PIC").c_str(), listing.c_str()), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text, "cannot open output file " + listing + ": No such file or directory\n");
  EXPECT_EQ(ShownMessages()[0].caption, "Error");
}

TEST_F(DumpTest, FullDiskIsReportedOnceAndFailsTheDump) {
  // /dev/full takes the listing and fails every write of it.
  pictest::WriteFile(directory_ / "IN.PIC", PicBuilder().Move(1, 2).Color(3).Text(0, "ab").End().bytes());
  EXPECT_EQ(DumpPicToText(nullptr, PathOf("IN.PIC").c_str(), "/dev/full"), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  // 35 at the first code, 4 for the move, 1 for each of the three codes
  // after it, 1 for the attribute and 3 for the text and its NUL.
  EXPECT_EQ(ShownMessages()[0].text, "write error -1 at bytecount 46: No space left on device\n");
  EXPECT_EQ(ShownMessages()[0].caption, "Error");
  EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR);
}

TEST_F(DumpTest, ReportWriteErrorFormatsItsMessage) {
  // Without an error number the message ends after the count and has no colon or system text. The
  // count is the largest 32-bit signed value, to see that it prints unchanged. The return value is
  // 0, the same as that of a failed dump.
  EXPECT_EQ(ReportWriteError(nullptr, -28, 2147483647L), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text, "write error -28 at bytecount 2147483647\n");
  EXPECT_EQ(ReportWriteError(nullptr, -1, 54644L, ENOSPC), 0);
  // The first message is still in the list, so the second one is found at index 1.
  ASSERT_EQ(ShownMessages().size(), 2u);
  EXPECT_EQ(ShownMessages()[1].text, "write error -1 at bytecount 54644: No space left on device\n");
}

TEST_F(DumpTest, LongFilesAreListedAcrossTheBuffers) {
  PicBuilder file;
  std::string expected;
  // A move takes 5 bytes in the file and 24 in the listing, so about 500,000 bytes are read and
  // 2,400,000 written, and records can fall across the edges of a buffer. The two remainders run
  // through 0 to 3200 and 0 to 2300, and as a pair they don't repeat within 100,000 rounds, so a
  // block lost, doubled or swapped would show.
  for (int i = 0; i < 100000; ++i) {
    file.Move(i % 3201, i % 2301);
    char line[64];
    std::snprintf(line, sizeof line, "MOVE    %6d %6d;\r\n", i % 3201, i % 2301);
    expected += line;
  }
  file.End();
  expected += "END;\r\n";
  EXPECT_EQ(Dump(file.bytes()), expected);
}

}  // namespace
