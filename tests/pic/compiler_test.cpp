// The compiler of a listing to a PIC file: the bytes of every statement, its
// messages, and what a failed compilation leaves behind.
#include <random>

#include "tests/pic/pic_test_util.h"

namespace {

using pictest::Header;
using pictest::PicBuilder;

// Compiles listings and checks the bytes of the PIC file, the return value and the one message
// that each compilation shows. Two tables drive most of it: one pairs listings with the records
// they must give, the other pairs faulty listings with the text of their message. The fixture's
// Compile takes the listing text and hands back what OUT.PIC then holds, so a failure can be
// checked against a file put there beforehand. Shown messages pile up in a list shared by all
// compilations of a test, so the loops clear it before each round.
class CompilerTest : public pictest::PicFileTest {};

// Builds a string from byte values, since records are full of NUL bytes and of values above 0x7F
// that a plain literal can't carry well. The cast keeps the low eight bits, so 0xFF goes in as the
// byte FF even where char is signed.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text.push_back(static_cast<char>(b));
  return text;
}

// A listing with NUL bytes in it.
template <std::size_t N>
std::string Literal(const char (&text)[N]) {
  // N counts the NUL the language puts after a literal, so N - 1 drops that one and keeps those
  // inside. Building the string from the bare pointer would stop at the first NUL and lose the
  // rest of the listing.
  return std::string(text, N - 1);
}

// END is written as two bytes of 0x60, and every successful case below must finish with them.
const std::string kEnd = Bytes({0x60, 0x60});

struct CompileCase {
  const char* what;
  // The text is compiled exactly as given, with its line ends, because some cases depend on CR LF,
  // on LF alone or on a last line without either.
  std::string listing;
  std::string records;  // the bytes after the header
};

// The cases cover the number rules, the packing of angle and alignment, the limits of a text, and
// what is ignored: anything behind COLOR1; on its line and all lines after END.
TEST_F(CompilerTest, WritesTheRecordOfEveryStatement) {
  // FILL stores the number of points minus one, so 255 announces 256 points, the most that one
  // byte can count. Each point adds four bytes with the high byte first: 3200 is 0x0C80, and -2300
  // is 65536 - 2300 = 63236, or 0xF704.
  std::string longFill = "FILL 255";
  std::string longFillBytes = Bytes({0x30, 0xFF});
  for (int i = 0; i < 256; ++i) {
    longFill += " 3200 -2300";
    longFillBytes += Bytes({0x0C, 0x80, 0xF7, 0x04});
  }
  // Words keep the low 16 bits, so 40000 becomes 9C 40 and 65537 becomes 00 01; byte operands keep
  // eight, so FONT 300 gives 44. The byte after A8 holds the angle divided by 90 in its high half
  // and the alignment in its low half: 270 TOPLEFT is 3 and 5, or 0x35. An angle of 45 divides to
  // 0, -90 gives -1 and so F, and 1350 gives 15, also F. The longest accepted line has exactly
  // PIC_LISTING_LINE_LIMIT characters, its CR LF included: 7 + (limit - 9) + 2.
  const CompileCase cases[] = {
      {"END alone", "END;\r\n", kEnd},
      {"move", "MOVE       100   2300;\r\nEND;\r\n", Bytes({0xA0, 0x00, 0x64, 0x08, 0xFC}) + kEnd},
      {"draw, commas", "DRAW,1,2;\r\nEND;\r\n", Bytes({0xA2, 0, 1, 0, 2}) + kEnd},
      {"size", "SIZE   80   60;\r\nEND;\r\n", Bytes({0xAC, 0, 80, 0, 60}) + kEnd},
      {"negative words", "MOVE -1 -32768;\r\nEND;\r\n", Bytes({0xA0, 0xFF, 0xFF, 0x80, 0x00}) + kEnd},
      {"largest word", "MOVE 32767 -257;\r\nEND;\r\n", Bytes({0xA0, 0x7F, 0xFF, 0xFE, 0xFF}) + kEnd},
      {"numbers modulo 2^16", "MOVE 40000 65537;\r\nEND;\r\n", Bytes({0xA0, 0x9C, 0x40, 0x00, 0x01}) + kEnd},
      {"numbers the C way", "MOVE +7 12abc;\r\nMOVE abc \r\nEND;\r\n",
       Bytes({0xA0, 0, 7, 0, 12, 0xA0, 0, 0, 0, 0}) + kEnd},
      {"line end as a number", "FONT;\r\nEND;\r\n", Bytes({0xA7, 0}) + kEnd},
      {"fill", "FILL   1    1    2   -3    4;\r\nEND;\r\n",
       Bytes({0x30, 1, 0, 1, 0, 2, 0xFF, 0xFD, 0, 4}) + kEnd},
      {"fillo", "FILLO   0   10   20;\r\nEND;\r\n", Bytes({0xD0, 0, 0, 10, 0, 20}) + kEnd},
      {"fill count modulo 256", "FILL 256 5 6;\r\nEND;\r\n", Bytes({0x30, 0, 0, 5, 0, 6}) + kEnd},
      {"fill count before a semicolon", "FILL 0;7,8;\r\nEND;\r\n", Bytes({0x30, 0, 0, 7, 0, 8}) + kEnd},
      {"fill of 256 points on a long line", longFill + ";\r\nEND;\r\n", longFillBytes + kEnd},
      {"colours", "COLOR0;\r\nCOLOR10;\r\nCOLOR15;\r\nCOLOR1; anything\r\nEND;\r\n",
       Bytes({0xB0, 0xBA, 0xBF, 0xB1}) + kEnd},
      {"font", "FONT  1;\r\nFONT 200;\r\nFONT 300;\r\nEND;\r\n",
       Bytes({0xA7, 1, 0xA7, 200, 0xA7, 44}) + kEnd},
      {"text", "TEXT  90 CENTER \"Hi\";\r\nEND;\r\n", Bytes({0xA8, 0x10, 'H', 'i', 0}) + kEnd},
      {"text angle 45", "TEXT 45 TOPRIGHT \"a\";\r\nEND;\r\n", Bytes({0xA8, 0x06, 'a', 0}) + kEnd},
      {"text 270 topleft", "TEXT 270 TOPLEFT \"a\";\r\nEND;\r\n", Bytes({0xA8, 0x35, 'a', 0}) + kEnd},
      {"text angle -90", "TEXT -90 CENTERLEFT \"a\";\r\nEND;\r\n", Bytes({0xA8, 0xF1, 'a', 0}) + kEnd},
      {"text 1350 bottomright", "TEXT 1350 BOTTOMRIGHT \"a\";\r\nEND;\r\n",
       Bytes({0xA8, 0xF8, 'a', 0}) + kEnd},
      {"unnamed alignments", "TEXT 0 ALIGN9 \"\";\r\nTEXT 180 ALIGN15 \"\";\r\nEND;\r\n",
       Bytes({0xA8, 0x09, 0, 0xA8, 0x2F, 0}) + kEnd},
      {"empty text", "TEXT   0 CENTER \"\";\r\nEND;\r\n", Bytes({0xA8, 0x00, 0}) + kEnd},
      {"text with a leading semicolon", "TEXT 0 CENTER \";x\";\r\nEND;\r\n", Bytes({0xA8, 0x00, 0}) + kEnd},
      {"text cut at a double quote", "TEXT 0 CENTER \"a\"b\";\r\nEND;\r\n",
       Bytes({0xA8, 0x00, 'a', 0}) + kEnd},
      {"text with separators", "TEXT 0 CENTER \" a, b; \";\r\nEND;\r\n",
       Bytes({0xA8, 0x00, ' ', 'a', ',', ' ', 'b', ';', ' ', 0}) + kEnd},
      {"text without closing quote", "TEXT 0 CENTER \"ab\r\nEND;\r\n",
       Bytes({0xA8, 0x00, 'a', 'b', '\r', '\n', 0}) + kEnd},
      {"NUL ends a line", Literal("MOVE 1 2\0 3;\r\nTEXT 0 CENTER \"a\0b\";\r\nEND;\r\n"),
       Bytes({0xA0, 0, 1, 0, 2, 0xA8, 0, 'a', 0}) + kEnd},
      {"lines after END", "END;\r\nMOVE 1 2;\r\nXYZ\r\n", kEnd},
      {"last line without line end", "COLOR2;\r\nEND;", Bytes({0xB2}) + kEnd},
      {"LF line ends", "COLOR2;\nEND;\n", Bytes({0xB2}) + kEnd},
      {"line of the largest length",
       "COLOR1;" + std::string(PIC_LISTING_LINE_LIMIT - 9, ' ') + "\r\nEND;\r\n", Bytes({0xB1}) + kEnd},
  };
  for (const CompileCase& c : cases) {
    ClearShownMessages();
    // A start value that is neither 0 nor 1 makes a result that was never set fail the check.
    int result = -1;
    EXPECT_EQ(Compile(c.listing, &result), Header() + c.records) << c.what;
    EXPECT_EQ(result, 1) << c.what;
    // An assertion that stops the test, because the next lines index the first message and must
    // not run on an empty list.
    ASSERT_EQ(ShownMessages().size(), 1u) << c.what;
    EXPECT_EQ(ShownMessages()[0].text, "Conversie klaar\n gesaved als " + PathOf("OUT.PIC") + " file\n");
    EXPECT_EQ(ShownMessages()[0].caption, "Translation");
    EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR);
  }
}

struct FailureCase {
  const char* what;
  std::string listing;
  // An @ at the start is replaced by the path at run time, since the test directory isn't known
  // when the table is written.
  std::string message;  // PathOf("IN.PRN") stands for @
};

// The number after "regel" in the keyword and statement messages is no line number: it is 30 plus
// all characters read up to the end of the faulty line. XYZ; with CR LF has 6 characters and gives
// 36; COLOR1; and an empty line have 9 + 2 and give 41. Only the message about a line that is too
// long counts lines, starting at 1.
TEST_F(CompilerTest, StopsAtTheFirstFaultyLineWithItsMessage) {
  std::string longText(5000, 'x');
  // A statement name ends at a space, comma or semicolon but not at a tab or line end, so END
  // without its semicolon is looked up together with its CR LF and isn't found. Statements and
  // alignments are told apart: TEXT is no alignment and CENTER no statement. A last line of
  // separators holds no name at all, so it counts as a missing END and not as an unknown keyword.
  // The first case past the line limit is one character over it: (limit - 1) + 2.
  const FailureCase cases[] = {
      {"unknown name", "XYZ;\r\n", "onbekend keyword \"XYZ\" in regel   36\n"},
      {"blank line", "COLOR1;\r\n\r\nEND;\r\n", "onbekend keyword \"\r\n\" in regel   41\n"},
      {"lower case", "move 1 2;\r\nEND;\r\n", "onbekend keyword \"move\" in regel   41\n"},
      {"END without semicolon", "END\r\n", "onbekend keyword \"END\r\n\" in regel   35\n"},
      {"tab after the name", "MOVE\t100 200;\r\nEND;\r\n", "onbekend keyword \"MOVE\t100\" in regel   45\n"},
      {"unknown alignment", "MOVE 1 2;\r\nTEXT 0 CENTRE \"x\";\r\nEND;\r\n",
       "onbekend keyword \"CENTRE\" in regel   61\n"},
      {"statement as alignment", "TEXT 0 TEXT \"x\";\r\nEND;\r\n",
       "onbekend keyword \"TEXT\" in regel   48\n"},
      {"alignment before the line end", "TEXT 0 CENTER\r\nEND;\r\n",
       "onbekend keyword \"CENTER\r\n\" in regel   45\n"},
      {"alignment as statement", "CENTER;\r\n", "onbekend keyword \"CENTER\" in regel   39\n"},
      {"position counts characters", std::string(2000, ' ') + "\r\nEND;\r\n",
       "onbekend keyword \"\r\n\" in regel 2032\n"},
      {"name in a long line", "COLOR3;\r\n" + longText + "\r\n",
       "onbekend keyword \"" + longText.substr(0, 990)},
      {"NUL at the start of a line", Literal("\0MOVE 1 2;\r\nEND;\r\n"),
       "onbekend keyword \"\" in regel   42\n"},
      {"move without y", "MOVE 1\r\nEND;\r\n", "onvolledig statement \"MOVE\" in regel   38\n"},
      {"move without numbers", "COLOR1;\r\nMOVE;\r\nEND;\r\n",
       "onvolledig statement \"MOVE\" in regel   46\n"},
      {"size with one number", "SIZE 80;\r\nEND;\r\n", "onvolledig statement \"SIZE\" in regel   40\n"},
      {"font without number", "FONT;", "onvolledig statement \"FONT\" in regel   35\n"},
      {"fill without count", "FILL;\r\nEND;\r\n", "onvolledig statement \"FILL\" in regel   37\n"},
      {"fill short of points", "FILL 2 1 2 3 4;\r\nEND;\r\n",
       "onvolledig statement \"FILL\" in regel   47\n"},
      {"fillo short of a y", "FILLO 0 1\r\nEND;\r\n", "onvolledig statement \"FILLO\" in regel   41\n"},
      {"text without alignment", "TEXT 0\r\nEND;\r\n", "onvolledig statement \"TEXT\" in regel   38\n"},
      {"text without text", "COLOR1;\r\nTEXT 0 CENTER \"\"", "onvolledig statement \"TEXT\" in regel   55\n"},
      {"empty listing", "", "@ eindigt zonder END\n"},
      {"no END", "MOVE 1 2;\r\nCOLOR4;\r\n", "@ eindigt zonder END\n"},
      {"last line of separators", "COLOR4;\r\n , ;", "@ eindigt zonder END\n"},
      {"line past the limit", "COLOR1;\r\n" + std::string(PIC_LISTING_LINE_LIMIT - 1, ' ') + "\r\nEND;\r\n",
       "@: regel 2 is langer dan 65536 tekens\n"},
      {"text line past the limit",
       "TEXT 0 CENTER \"" + std::string(PIC_LISTING_LINE_LIMIT, 'x') + "\";\r\nEND;\r\n",
       "@: regel 1 is langer dan 65536 tekens\n"},
      {"last line past the limit without a line end",
       "COLOR1;\nCOLOR2;\nEND" + std::string(3 * PIC_LISTING_LINE_LIMIT, 'x'),
       "@: regel 3 is langer dan 65536 tekens\n"},
  };
  for (const FailureCase& c : cases) {
    ClearShownMessages();
    // The PIC file of an earlier compilation stays as it was.
    pictest::WriteFile(directory_ / "OUT.PIC", "the old graph");
    int result = -1;
    std::string compiled = Compile(c.listing, &result);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(compiled, "the old graph") << c.what;
    ASSERT_EQ(ShownMessages().size(), 1u) << c.what;
    std::string expected = c.message;
    if (expected[0] == '@') expected = PathOf("IN.PRN") + expected.substr(1);
    // Just the beginning is compared, because the message for the name of 5000 characters is cut
    // off; its table entry holds the first 990 of them.
    EXPECT_EQ(ShownMessages()[0].text.substr(0, expected.size()), expected) << c.what;
    // However long the faulty name is, the whole message stays below 1024 characters.
    EXPECT_LT(ShownMessages()[0].text.size(), 1024u) << c.what;
    EXPECT_EQ(ShownMessages()[0].caption, "Error") << c.what;
    EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR) << c.what;
  }
}

// The text is well beyond the 1024 bytes that the dump reads as one text, and the compiler must
// still write all 3000 characters and the closing NUL.
TEST_F(CompilerTest, LongTextLineIsCompiledWhole) {
  std::string text(3000, 'w');
  std::string compiled = Compile("TEXT 0 CENTER \"" + text + "\";\r\nEND;\r\n");
  EXPECT_EQ(compiled, Header() + Bytes({0xA8, 0}) + text + std::string(1, '\0') + kEnd);
}

TEST_F(CompilerTest, MissingListingLeavesThePicFileAlone) {
  pictest::WriteFile(directory_ / "OUT.PIC", "old");
  // A made-up owner value, used just to see that the message box gets the same owner the caller
  // passed in.
  PicOwner owner = reinterpret_cast<PicOwner>(0x99);
  EXPECT_EQ(CompileTextToPic(owner, PathOf("NONE.PRN").c_str(), PathOf("OUT.PIC").c_str()), 0);
  EXPECT_EQ(pictest::ReadFile(directory_ / "OUT.PIC"), "old");
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text,
            "cannot open input file " + PathOf("NONE.PRN") + ": No such file or directory\n");
  EXPECT_EQ(ShownMessages()[0].caption, "Error");
  EXPECT_EQ(ShownMessages()[0].owner, owner);
}

// The listing is valid, so the missing directories in the output path are the one cause of
// failure.
TEST_F(CompilerTest, PicFileThatCannotBeCreatedIsReported) {
  pictest::WriteFile(directory_ / "IN.PRN", "END;\r\n");
  std::string output = PathOf("NO/SUCH/PIC.PIC");
  EXPECT_EQ(CompileTextToPic(nullptr, PathOf("IN.PRN").c_str(), output.c_str()), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text, "cannot open output file " + output + ": No such file or directory\n");
  EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR);
}

TEST_F(CompilerTest, FullDiskIsAFailureNotASuccess) {
  pictest::WriteFile(directory_ / "IN.PRN", "MOVE 1 2;\r\nEND;\r\n");
  // On Linux /dev/full opens like a file and fails each write with "No space left on device", so
  // the error comes up in writing and not in opening. The count in the message is 0, as no byte
  // had been written before the failure.
  EXPECT_EQ(CompileTextToPic(nullptr, PathOf("IN.PRN").c_str(), "/dev/full"), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text, "write error -1 at bytecount 0: No space left on device\n");
  EXPECT_EQ(ShownMessages()[0].caption, "Error");
}

TEST_F(CompilerTest, ListingOfRandomBytesEndsWithAMessage) {
  // The fixed seed gives the same 200 listings on every run, so the round number printed on
  // failure is enough to find the listing again.
  std::mt19937 random(1994);
  for (int round = 0; round < 200; ++round) {
    std::string listing;
    // Sizes run from 0 to 3999, so an empty listing is possible too.
    int size = static_cast<int>(random() % 4000);
    for (int i = 0; i < size; ++i) listing.push_back(static_cast<char>(random()));
    // Some rounds start from a valid statement, so that more than the
    // first token is looked at.
    if (round % 2 == 1) listing = (round % 4 == 1 ? "FILL 255 " : "TEXT 0 CENTER \"") + listing;
    ClearShownMessages();
    // Without this a file left by an earlier successful round would make a later failure look as
    // if it had written one.
    std::filesystem::remove(directory_ / "OUT.PIC");
    int result = -1;
    std::string compiled = Compile(listing, &result);
    // Whatever the bytes are, the compilation must end with one message, neither silently nor with
    // a series of them.
    ASSERT_EQ(ShownMessages().size(), 1u) << round;
    if (result == 0) {
      EXPECT_EQ(ShownMessages()[0].caption, "Error") << round;
      EXPECT_FALSE(std::filesystem::exists(directory_ / "OUT.PIC")) << round;
    } else {
      // Random bytes may happen to form a valid listing; then just the header is checked, since
      // the records can't be known beforehand.
      EXPECT_EQ(compiled.substr(0, PIC_HEADER_SIZE), Header()) << round;
    }
  }
}

}  // namespace
