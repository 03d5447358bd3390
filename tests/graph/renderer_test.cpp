// The PIC renderer, record by record, checked on the recording log of a
// 1600 x 1150 target: world (x, y) lands on device (x / 2, 1150 - y / 2).
#include "graph/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"

namespace {

using Lines = std::vector<std::string>;

// Tests build records with PicBuilder, Render plays the file onto a recording context, and the log
// is compared line by line. A test that needs the untouched log or a kept text point calls
// RenderPic itself.
class RendererTest : public ::testing::Test {
 protected:
  // The expected logs rest on this state: line choice 202 gives the "pen 2", and the 21-high bold
  // font gives the "font 32" and the 700. Setting it again before each test undoes what
  // PenWidthComesFromTheLineChoice changes.
  void SetUp() override {
    EnsureGuiApplication();
    PrepareGraphState();
  }

  // Renders the file and gives the log after the colour that every
  // rendering starts with. Each case starts with the text point at (0, 0).
  Lines Render(const std::string& path) {
    // The point lives in Drawing and outlasts a rendering, so without this a second Render in one
    // test would put its text where the first file's last MOVE left it.
    Drawing.CurrentPoint = {0, 0};
    HDC hdc = CreateRecordingDC(1600, 1150);
    result_ = RenderPic(hdc, path.c_str());
    Lines lines = LogLines(RecordingLog(hdc));
    DeleteDC(hdc);
    // Takes off one line at most, so a black set by a later colour record stays in the log. A
    // rejected file logs nothing, hence the check for an empty list.
    if (!lines.empty() && lines.front() == "settextcolor 000000") lines.erase(lines.begin());
    return lines;
  }
  // Every call in one test writes to the same file name, so a loop over cases overwrites the file
  // of the case before. The process number in the folder and the test name keep other tests' files
  // apart.
  Lines Render(const PicBuilder& pic) { return Render(pic.Write(TestName() + ".pic")); }

  static std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  // Starts at -1, which is neither the 1 of a file drawn nor the 0 of a file rejected.
  int result_ = -1;
};

// A header with no records, not even END, still counts as a PIC file: the result is 1.
TEST_F(RendererTest, AFileOfOnlyTheHeaderDrawsNothing) {
  EXPECT_EQ(Render(PicBuilder()), Lines{});
  EXPECT_EQ(result_, 1);
}

TEST_F(RendererTest, AFileThatIsNoPicFileIsRejected) {
  // A header ending in 07, a file of 16 bytes, and no file at all.
  std::string path = PicBuilder().Write("wrong_last_byte.pic");
  {
    // Opened for update so that the other header bytes stay as written; the byte at offset 16 is
    // the header's last.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    std::fseek(file, 16, SEEK_SET);
    std::fputc(0x07, file);
    std::fclose(file);
  }
  EXPECT_EQ(Render(path), Lines{});
  EXPECT_EQ(result_, 0);
  // Cuts off the wrong byte itself, so the file is now rejected for its length and no longer for
  // that byte.
  std::filesystem::resize_file(path, 16);
  EXPECT_EQ(Render(path), Lines{});
  EXPECT_EQ(result_, 0);
  // Goes round Render, which would strip an opening colour line: the raw log must be empty, so not
  // even the colour is set when the file cannot be opened.
  HDC hdc = CreateRecordingDC(10, 10);
  EXPECT_EQ(RenderPic(hdc, "/nonexistent/korvelt/graph.pic"), 0);
  EXPECT_EQ(RecordingLog(hdc), "");
  DeleteDC(hdc);
}

TEST_F(RendererTest, RecordsAfterEndAreNotDrawn) {
  EXPECT_EQ(Render(PicBuilder().Move(100, 200).End().Draw(300, 400).Move(5, 5)), Lines{"moveto 50 1050"});
  EXPECT_EQ(result_, 1);
}

// Each of these bytes is skipped alone. Were any taken to have operands, the bytes of the MOVE
// behind it would be swallowed and its line would be missing.
TEST_F(RendererTest, BytesThatAreNoRecordCodeArePassedOver) {
  EXPECT_EQ(Render(PicBuilder().Byte(0x00).Byte(0xFF).Byte(0x61).Move(100, 200)), Lines{"moveto 50 1050"});
}

// The count byte holds the number of points less one, so one point is written as 0. The MOVE
// behind it shows that reading stopped after that point: (2, 2) lands on (1, 1149).
TEST_F(RendererTest, FillWithCountZeroIsAPolygonOfOnePoint) {
  EXPECT_EQ(Render(PicBuilder().Color(2).Fill({{1000, 1000}}).Move(2, 2)),
            (Lines{"settextcolor 008000", "polygon 1 500 650 pen 2 008000 brush 008000", "moveto 1 1149"}));
}

TEST_F(RendererTest, FillWithCount255ReadsExactly256Points) {
  PicBuilder pic;
  pic.Byte(PIC_FILL).Byte(255);
  // Point i lands on (i, 1150), so the last, i = 255, ends the list as "255 1150". One point read
  // too many or too few would spoil the MOVE that follows.
  for (int i = 0; i < 256; ++i) pic.Word(2 * i).Word(0);
  pic.Move(4, 4);
  Lines lines = Render(pic);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 12), "polygon 256 ");
  EXPECT_NE(lines[0].find(" 255 1150 pen 2 000000 brush 000000"), std::string::npos);
  EXPECT_EQ(lines[1], "moveto 2 1148");
}

// The same triangle twice: FILLO keeps the pen's colour but takes a white brush, so the brush of
// the FILL before it must not carry over.
TEST_F(RendererTest, FilloAfterFillIsOutlined) {
  Lines lines = Render(
      PicBuilder().Color(4).Fill({{0, 0}, {200, 0}, {200, 200}}).Fillo({{0, 0}, {200, 0}, {200, 200}}));
  EXPECT_EQ(lines,
            (Lines{"settextcolor 800000", "polygon 3 0 1150 100 1150 100 1050 pen 2 800000 brush 800000",
                   "polygon 3 0 1150 100 1150 100 1050 pen 2 800000 brush FFFFFF"}));
}

// World (3200, 2300) becomes (1600, 0) and (1600, 1150) becomes (800, 575). The second rendering
// has no polygon, so the zeros found after it can come from nothing but the clearing.
TEST_F(RendererTest, PointBufferHoldsTheDevicePointsOfTheLastPolygon) {
  Render(PicBuilder().Fill({{3200, 2300}, {1600, 1150}}));
  EXPECT_EQ(Drawing.PointBuffer[0].x, 1600);
  EXPECT_EQ(Drawing.PointBuffer[0].y, 0);
  EXPECT_EQ(Drawing.PointBuffer[1].x, 800);
  EXPECT_EQ(Drawing.PointBuffer[1].y, 575);
  EXPECT_EQ(Drawing.PointBuffer[2].x, 0);
  // The next rendering starts from a cleared buffer.
  Render(PicBuilder());
  EXPECT_EQ(Drawing.PointBuffer[0].x, 0);
  EXPECT_EQ(Drawing.PointBuffer[1].y, 0);
}

TEST_F(RendererTest, EllipseFontRecords) {
  struct Case {
    const char* what;
    PicBuilder pic;
    Lines expected;
  };
  // With centre (1600, 1150) and radii 100 and 50, the x from 1500 to 1700 gives 750 to 850, and
  // the y from 1200 down to 1100 gives 550 to 600. In the last case 32000 + 1000 = 33000 wraps to
  // -32536, which halves to -16268.
  const Case cases[] = {
      {"FONT 11 outlines the ellipse, moves to its centre and stops drawing",
       PicBuilder().FontEllipse(11, 1600, 1150, 100, 50).Draw(0, 0).Font(1).Draw(3200, 0),
       {"ellipse 750 550 850 600 pen 2 000000 brush FFFFFF", "moveto 800 575",
        "lineto 1600 1150 pen 2 000000"}},
      {"FONT 12 fills it and stops drawing",
       PicBuilder().Color(12).FontEllipse(12, 1600, 1150, 100, 50).Move(0, 0).Font(10).Move(0, 0),
       {"settextcolor FF0000", "ellipse 750 550 850 600 pen 2 FF0000 brush FF0000", "moveto 800 575",
        "moveto 0 1150"}},
      {"FONT 15 draws nothing, moves to the centre and leaves drawing on",
       PicBuilder().FontEllipse(15, 1000, 1000, 300, 300).Draw(0, 0),
       {"moveto 500 650", "lineto 0 1150 pen 2 000000"}},
      {"FONT 18 is the last with ten more bytes",
       PicBuilder().FontEllipse(18, 10, 10, 0, 0).Move(0, 0),
       {"moveto 5 1145", "moveto 0 1150"}},
      {"FONT 19 reads nothing more and stops drawing",
       PicBuilder().Font(19).Move(2, 2).Draw(4, 4).Font(0).Move(6, 6),
       {"moveto 3 1147"}},
      {"the ellipse's corners are formed in 16-bit arithmetic",
       PicBuilder().FontEllipse(11, 32000, 0, 1000, 0),
       {"ellipse 15500 1150 -16268 1150 pen 2 000000 brush FFFFFF", "moveto 16000 1150"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(c.pic), c.expected) << c.what;
}

// The DRAW to (0, 0) leaves no line while drawing is off, yet both colours are logged, and the
// line drawn after FONT 1 has the later one, 008000.
TEST_F(RendererTest, ColourRecordsWorkWhileDrawingIsOff) {
  Lines lines = Render(PicBuilder()
                           .FontEllipse(11, 1600, 1150, 100, 50)
                           .Color(9)
                           .Draw(0, 0)
                           .Color(2)
                           .Font(1)
                           .Draw(3200, 2300));
  EXPECT_EQ(lines, (Lines{"ellipse 750 550 850 600 pen 2 000000 brush FFFFFF", "moveto 800 575",
                          "settextcolor 0000FF", "settextcolor 008000", "lineto 1600 0 pen 2 008000"}));
}

TEST_F(RendererTest, ATextMetWhileDrawingIsOffIsReadWhole) {
  // The text holds bytes that would be records if read as such.
  std::string tricky = {'\xA0', '\x01', '\x02', '\x03', '\x04', '\x60'};
  // The MOVE to (10, 10) is logged only if reading resumes right behind the text's NUL, at the
  // FONT 1 that turns drawing on again.
  EXPECT_EQ(Render(PicBuilder().FontEllipse(11, 0, 0, 0, 0).Text(0x05, tricky).Font(1).Move(10, 10)),
            (Lines{"ellipse 0 1150 0 1150 pen 2 000000 brush FFFFFF", "moveto 0 1150", "moveto 5 1145"}));
}

TEST_F(RendererTest, TextAttributesGiveAlignmentAndAngle) {
  // The font is 21 x 1600 / 1024 = 32 high; the centred codes move the
  // point up by 16.
  struct Case {
    int attribute;
    Lines expected;
  };
  const std::string font = " font 32 0 ";
  // The low four bits choose the alignment: 0 and 4 both give 30, 1 and 7 give 24, 3 and 8 give
  // 26, but only 0, 1 and 3 also move the point, 650 - 16 = 634. Codes 9 and 15 set no alignment.
  // The high four bits choose the angle: 1 and 3 give 900, 0 and 2 give 0, while 5 gives 50 and 15
  // gives 150.
  const Case cases[] = {
      {0x12, {"settextalign 6", "textout 500 650 \"T\"" + font + "900 700 \"Times New Roman\""}},
      {0x30, {"settextalign 30", "textout 500 634 \"T\"" + font + "900 700 \"Times New Roman\""}},
      {0x59, {"textout 500 650 \"T\"" + font + "50 700 \"Times New Roman\""}},
      {0x05, {"settextalign 0", "textout 500 650 \"T\"" + font + "0 700 \"Times New Roman\""}},
      {0x26, {"settextalign 2", "textout 500 650 \"T\"" + font + "0 700 \"Times New Roman\""}},
      {0x31, {"settextalign 24", "textout 500 634 \"T\"" + font + "900 700 \"Times New Roman\""}},
      {0x03, {"settextalign 26", "textout 500 634 \"T\"" + font + "0 700 \"Times New Roman\""}},
      {0x04, {"settextalign 30", "textout 500 650 \"T\"" + font + "0 700 \"Times New Roman\""}},
      {0x07, {"settextalign 24", "textout 500 650 \"T\"" + font + "0 700 \"Times New Roman\""}},
      {0x08, {"settextalign 26", "textout 500 650 \"T\"" + font + "0 700 \"Times New Roman\""}},
      {0xF0, {"settextalign 30", "textout 500 634 \"T\"" + font + "150 700 \"Times New Roman\""}},
      {0x0F, {"textout 500 650 \"T\"" + font + "0 700 \"Times New Roman\""}},
  };
  for (const Case& c : cases) {
    Lines expected = {"moveto 500 650"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Render(PicBuilder().Move(1000, 1000).Text(c.attribute, "T")), expected)
        << std::hex << c.attribute;
  }
}

TEST_F(RendererTest, TextStandsAtTheLastMoveAfterALine) {
  // The DRAW ends at device (1000, 150), but the text stays at the MOVE's (500, 650). The centred
  // texts then go up by 16 each, to 634 and 618.
  Lines lines = Render(
      PicBuilder().Move(1000, 1000).Draw(2000, 2000).Text(0x05, "here").Text(0x00, "a").Text(0x01, "b"));
  EXPECT_EQ(lines[2], "settextalign 0");
  EXPECT_EQ(lines[3].rfind("textout 500 650 \"here\" ", 0), 0u) << lines[3];
  // Two centred texts without a move: each moves the point again.
  EXPECT_EQ(lines[5].rfind("textout 500 634 \"a\" ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[7].rfind("textout 500 618 \"b\" ", 0), 0u) << lines[7];
}

TEST_F(RendererTest, SizeScalesTheText) {
  struct Case {
    int width, height;
    int fontHeight;
  };
  // 21 x scale x 1600 / 1024, truncated.
  const Case cases[] = {{160, 0, 65}, {80, 9999, 32}, {40, 40, 16}, {0, 80, 32}, {-80, 80, 32}, {100, 1, 41}};
  // A width of 80 is scale 1, so 160 gives 21 x 2 x 1600 / 1024 = 65.6, cut to 65. The height has
  // no effect, as 9999 shows, and a width of zero or less leaves the text at 32.
  for (const Case& c : cases) {
    Lines lines = Render(PicBuilder().Size(c.width, c.height).Text(0x05, "S"));
    ASSERT_EQ(lines.size(), 2u);
    // With no MOVE the text stands at device (0, 0), where Render put the point; world (0, 0)
    // would be (0, 1150).
    EXPECT_EQ(lines[1],
              "textout 0 0 \"S\" font " + std::to_string(c.fontHeight) + " 0 0 700 \"Times New Roman\"")
        << c.width;
  }
  // A SIZE holds for the rest of its own file only.
  Lines next = Render(PicBuilder().Text(0x05, "S"));
  EXPECT_EQ(next[1], "textout 0 0 \"S\" font 32 0 0 700 \"Times New Roman\"");
}

TEST_F(RendererTest, PenWidthComesFromTheLineChoice) {
  const int cases[][2] = {{201, 1}, {202, 2}, {203, 3}, {204, 4}, {206, 6}};
  for (const auto& c : cases) {
    // Sets the whole state anew to change the line choice; the pen is as wide as the choice less
    // 200, for lines and polygons alike.
    PrepareGraphState(1600, 1150, c[0]);
    Lines lines = Render(PicBuilder().Color(1).Draw(3200, 0).Fill({{0, 0}, {10, 10}}));
    EXPECT_EQ(lines[1], "lineto 1600 1150 pen " + std::to_string(c[1]) + " 000080") << c[0];
    EXPECT_NE(lines[2].find(" pen " + std::to_string(c[1]) + " 000080 brush 000080"), std::string::npos)
        << c[0];
  }
}

TEST_F(RendererTest, TruncatedRecordsReadMissingBytesAsMinusOne) {
  struct Case {
    const char* what;
    PicBuilder pic;
    Lines expected;
  };
  // Device of the word -257 (both bytes missing): x -128, y 1278; of a
  // word whose second byte is missing, 0x01 then -1: 255, x 127.
  const Case cases[] = {
      {"DRAW cut after its first byte",
       PicBuilder().Byte(PIC_DRAW).Byte(0x01),
       {"lineto 127 1278 pen 2 000000"}},
      {"MOVE cut after its x", PicBuilder().Byte(PIC_MOVE).Word(800), {"moveto 400 1278"}},
      {"TEXT cut in its string",
       PicBuilder().Byte(PIC_TEXT).Byte(0x05).Byte('a').Byte('b'),
       {"settextalign 0", "textout 0 0 \"ab\" font 32 0 0 700 \"Times New Roman\""}},
      {"SIZE cut after its first byte", PicBuilder().Byte(PIC_SIZE).Byte(0x00), {}},
  };
  // Running out of bytes inside a record is no failure: the result stays 1. A missing byte counts
  // as -1 in the sum, so a word missing both is -1 x 256 - 1 = -257.
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.pic), c.expected) << c.what;
    EXPECT_EQ(result_, 1) << c.what;
  }
  // FILL without its count: 255, so 256 points of (-257, -257).
  Lines lines = Render(PicBuilder().Byte(PIC_FILL));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 24), "polygon 256 -128 1278 -1");
  // FONT 11 cut in its centre: the ellipse is still drawn.
  lines = Render(PicBuilder().Font(11).Byte(PIC_MOVE).Word(1600));
  // The centre is (1600, -257) and both radii are -257, so the corners come out swapped: x is 1857
  // / 2 = 928 and then 1343 / 2 = 671, y is 1150 + 257 = 1407 and then 1150.
  EXPECT_EQ(lines, (Lines{"ellipse 928 1407 671 1150 pen 2 000000 brush FFFFFF", "moveto 800 1278"}));
}

TEST_F(RendererTest, ALongTextKeepsItsFirst79CharactersAndSkipsTheRest) {
  std::string text(100, 'x');
  // Running letters instead of one repeated character, so that a text kept from the wrong place
  // would show.
  for (int i = 0; i < 100; ++i) text[i] = static_cast<char>('A' + i % 26);
  Lines lines = Render(PicBuilder().Text(0x05, text).Move(10, 10));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "textout 0 0 \"" + text.substr(0, 79) + "\" font 32 0 0 700 \"Times New Roman\"");
  EXPECT_EQ(lines[2], "moveto 5 1145");
  // Exactly 79 characters fit whole.
  lines = Render(PicBuilder().Text(0x05, text.substr(0, 79)).Move(10, 10));
  EXPECT_EQ(lines[1], "textout 0 0 \"" + text.substr(0, 79) + "\" font 32 0 0 700 \"Times New Roman\"");
}

// The format's reader holds 1024 characters of a text; the renderer still
// skips the rest up to the NUL, whose bytes would otherwise read as records
// (here DRAW codes).
TEST_F(RendererTest, ATextLongerThanTheFormatsRecordIsStillSkippedToItsNul) {
  // Fills the reader's limit exactly, so that whatever is appended lies beyond it.
  std::string text(PIC_TEXT_LIMIT, 'T');
  for (int i = 0; i < 40; ++i) text += "\xA2\x01\x00\x01\x00";
  Lines lines = Render(PicBuilder().Text(0x05, text).Move(10, 10));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "textout 0 0 \"" + text.substr(0, 79) + "\" font 32 0 0 700 \"Times New Roman\"");
  EXPECT_EQ(lines[2], "moveto 5 1145");
}

// Calls RenderPic directly because Render would reset the point. The opening colour line therefore
// stays in the log, which makes the text the third line, at the (500, 650) left by the first file.
TEST_F(RendererTest, CurrentPointOutlivesTheRendering) {
  HDC hdc = CreateRecordingDC(1600, 1150);
  RenderPic(hdc, PicBuilder().Move(1000, 1000).Write("move.pic").c_str());
  ClearRecordingLog(hdc);
  RenderPic(hdc, PicBuilder().Text(0x05, "t").Write("text.pic").c_str());
  Lines lines = LogLines(RecordingLog(hdc));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(0, 17), "textout 500 650 \"");
  DeleteDC(hdc);
}

}  // namespace
