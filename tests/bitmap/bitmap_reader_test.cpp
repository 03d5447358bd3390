// The bitmap reader and the tiled display: what the headers give, where the
// tiles go, and every malformed file ending with its message and no crash.
#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

#include "bitmap/bitmap.h"
#include "tests/app/program_test.h"
#include "tests/bitmap/bitmap_fixtures.h"

namespace {

using bitmap_fixtures::FixturePath;
using Lines = std::vector<std::string>;

class BitmapTest : public ProgramTest {
 protected:
  void TearDown() override {
    // LoadedBitmap outlives the test object, so a bitmap still held here would be carried into the
    // next test.
    ReleaseBitmap();
    ProgramTest::TearDown();
  }

  // The target folder is the current directory of the test, so the program can open the file by
  // its bare name.
  void Place(const std::string& fixture, const std::string& name) {
    std::filesystem::copy_file(fixture, directory_ / name, std::filesystem::copy_options::overwrite_existing);
  }

  // The selection as an earlier Select leaves it, with the graphs per page
  // the panel shows.
  static void Choose(const std::vector<std::string>& names, int panelChoice) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      SetFileTableEntry(i, names[i].c_str());
      App.Selection.push_back(i);
    }
    App.SelectedCount = static_cast<std::int16_t>(names.size());
    App.FilesChosen = 1;
    App.PanelChoice = static_cast<std::int16_t>(panelChoice);
    App.GraphsPerPage = static_cast<std::int16_t>(panelChoice - 600);
  }

  // Reads one file into LoadedBitmap, as the tiling does for a tile.
  int Read(const std::string& name) {
    HFILE file = _lopen(name.c_str(), OF_READ);
    EXPECT_NE(file, HFILE_ERROR) << name;
    if (file == HFILE_ERROR) return 0;
    int loaded = ReadBitmapFile(nullptr, file);
    // The handle is closed whatever the reader returned; a loaded bitmap stays in LoadedBitmap and
    // can be examined after the file is closed.
    _lclose(file);
    return loaded;
  }

  // Tiles the selection on a recording device context of width x height from
  // the panel, as the viewer's paint does; the messages it shows are answered
  // by the steps in messages. Returns the log's lines.
  Lines Tile(const std::vector<std::string>& names, int panelChoice, int width, int height,
             const std::vector<std::string>& messages = {}) {
    Lines log;
    automation::Script script;
    script.Dialog("KNOPPEN", [&](HWND dlg) {
      Choose(names, panelChoice);
      tilingWindow_ = dlg;
      App.TargetWidth = static_cast<std::int16_t>(width);
      App.TargetHeight = static_cast<std::int16_t>(height);
      HDC hdc = CreateRecordingDC(width, height);
      App.PaintRecord.hdc = hdc;
      ForgetBitmapReports();  // a window of an earlier run may have had this handle
      DrawBitmapTiles(dlg);
      std::istringstream in(RecordingLog(hdc));
      for (std::string line; std::getline(in, line);) log.push_back(line);
      DeleteDC(hdc);
      automation::Press(dlg, 114);
    });
    for (const std::string& text : messages) script.MessageBox(text, IDOK);
    script.MessageBox("Quit Korvelt ?", IDYES);
    EXPECT_EQ(Run(script), 0);
    EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
    return log;
  }

  // The messages the run showed before the quit question.
  std::vector<automation::MessageBoxShown> Messages() {
    std::vector<automation::MessageBoxShown> shown = Shown().messageBoxes;
    // The question is removed from a copy; the record of the run stays as it was.
    if (!shown.empty() && shown.back().text == "Quit Korvelt ?") shown.pop_back();
    return shown;
  }

  HWND tilingWindow_ = nullptr;
};

// Keeps the drawing calls and drops the mode settings between them, so that a test can count and
// place tiles without regard to the rest of the log.
Lines Stretches(const Lines& log) {
  Lines kept;
  std::copy_if(log.begin(), log.end(), std::back_inserter(kept),
               [](const std::string& line) { return line.rfind("stretchdibits", 0) == 0; });
  return kept;
}

TEST_F(BitmapTest, AnEightBitBitmapWithoutSizesGetsTheFullColourTableAndItsImageSize) {
  Place(FixturePath("bmp8_101x10_sizes_zero.bmp"), "B101.BMP");
  ASSERT_EQ(Read("B101.BMP"), 1);
  ASSERT_NE(LoadedBitmap.Info, nullptr);
  EXPECT_EQ(LoadedBitmap.ColorCount, 256u);
  EXPECT_EQ(LoadedBitmap.Info->bmiHeader.biClrUsed, 256u);
  // A row of 101 one-byte pixels is padded to 104 bytes, and ten rows make 1040.
  EXPECT_EQ(LoadedBitmap.Info->bmiHeader.biSizeImage, 1040u);
  EXPECT_EQ(reinterpret_cast<BYTE*>(LoadedBitmap.ColorTable) - reinterpret_cast<BYTE*>(LoadedBitmap.Info),
            40);
  // The bits come after the 40-byte header and 256 colours of 4 bytes each.
  EXPECT_EQ(LoadedBitmap.Bits - reinterpret_cast<BYTE*>(LoadedBitmap.Info), 40 + 1024);
}

TEST_F(BitmapTest, TwentyFourBitBitsFollowTheInfoHeaderOrStandWhereTheOffsetSays) {
  Place(FixturePath("bmp24_5x3_offbits_zero.bmp"), "C24.BMP");
  Place(FixturePath("bmp24_5x3_offbits_60.bmp"), "C24GAP.BMP");
  ASSERT_EQ(Read("C24.BMP"), 1);
  EXPECT_EQ(LoadedBitmap.ColorCount, 0u);
  EXPECT_EQ(LoadedBitmap.Bits - reinterpret_cast<BYTE*>(LoadedBitmap.Info), 40);
  EXPECT_EQ(LoadedBitmap.Info->bmiHeader.biSizeImage, 48u);  // three rows of 15 bytes padded to 16
  // The first bitmap is given up before the second is read, and the checks show that this clears
  // the block as well as the pointers into it.
  ReleaseBitmap();
  EXPECT_EQ(LoadedBitmap.Block, nullptr);
  EXPECT_EQ(LoadedBitmap.Info, nullptr);
  ASSERT_EQ(Read("C24GAP.BMP"), 1);
  // The file's offset counts from its first byte, but Info stands after the 14-byte file header,
  // so offset 60 lies 46 bytes past Info.
  EXPECT_EQ(LoadedBitmap.Bits - reinterpret_cast<BYTE*>(LoadedBitmap.Info), 60 - 14);
}

TEST_F(BitmapTest, UnlockKeepsTheBlockAndClearsThePointers) {
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  ASSERT_EQ(Read("RB.BMP"), 1);
  // Unlocking and releasing are separate steps: after this one the memory is still held but can't
  // be reached through the pointers, and ReleaseBitmap must also work from that state.
  UnlockBitmap();
  EXPECT_NE(LoadedBitmap.Block, nullptr);
  EXPECT_EQ(LoadedBitmap.Info, nullptr);
  EXPECT_EQ(LoadedBitmap.ColorTable, nullptr);
  EXPECT_EQ(LoadedBitmap.Bits, nullptr);
  ReleaseBitmap();
  EXPECT_EQ(LoadedBitmap.Block, nullptr);
  EXPECT_EQ(LoadedBitmap.FileHeader.bfType, 0);
}

TEST_F(BitmapTest, ThreeBitmapsSixToAScreenFillTheTopRowOfTiles) {
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "A.BMP");
  Place(FixturePath("bmp24_5x3_offbits_zero.bmp"), "B.BMP");
  Place(FixturePath("rle4_8x3_run_literal_delta.rle"), "C.BMP");
  Lines log = Tile({"A.BMP", "B.BMP", "C.BMP"}, 606, 1024, 768);
  // Six to a screen means three across and two down: 1024 / 3 is cut to 341 and 768 / 2 is 384.
  // The third tile thus starts at 682 and ends at 1023, one pixel short of the right edge. The
  // last two numbers of each call are the bitmap's own width and height, as the whole picture is
  // stretched over its tile.
  EXPECT_EQ(log, (Lines{"setstretchbltmode 3", "stretchdibits 0 0 341 384 0 0 4 4", "setstretchbltmode 3",
                        "stretchdibits 341 0 341 384 0 0 5 3", "setstretchbltmode 3",
                        "stretchdibits 682 0 341 384 0 0 8 3"}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(BitmapTest, ThirteenBitmapsTwelveToAScreenDrawTheFirstTwelveFourAcrossThreeDown) {
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  // One file listed thirteen times is enough, since each entry of the selection takes a tile of
  // its own.
  Lines log = Tile(std::vector<std::string>(13, "RB.BMP"), 612, 1024, 768);
  Lines expected;
  // Rows are the outer loop because tiles are filled from left to right and then downwards; 1024 /
  // 4 and 768 / 3 both give 256.
  for (int y : {0, 256, 512}) {
    for (int x : {0, 256, 512, 768}) {
      expected.push_back("stretchdibits " + std::to_string(x) + " " + std::to_string(y) + " 256 256 0 0 4 4");
    }
  }
  EXPECT_EQ(Stretches(log), expected);
}

TEST_F(BitmapTest, APicFileAmongTheBitmapsIsABadMagicNumberAndTheNextFileTakesTheNextTile) {
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  std::filesystem::copy_file(std::filesystem::path(KORVELT_TEST_DATA) / "realpic" / "DISK0571_PAYROLL.PIC",
                             directory_ / "PAYROLL.PIC");
  Lines log = Tile({"PAYROLL.PIC", "RB.BMP"}, 602, 800, 600, {"Bad magic number (0x0001) in bitmap"});
  // The file that failed still uses up its tile: the left half stays empty and the bitmap is drawn
  // at x = 400, half of 800.
  EXPECT_EQ(Stretches(log), (Lines{"stretchdibits 400 0 400 600 0 0 4 4"}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].caption, "Read error");
  EXPECT_EQ(Messages()[0].style, MB_ICONERROR);
  EXPECT_EQ(Messages()[0].owner, tilingWindow_);
}

TEST_F(BitmapTest, ATwelveByteInfoHeaderIsAnIllegalStructureSizeShownWithoutOwner) {
  Place(FixturePath("malformed/info_header_size_12_core.bmp"), "CORE.BMP");
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  Lines log =
      Tile({"CORE.BMP", "RB.BMP"}, 602, 800, 600, {"Error: Illegal structure size found in info header"});
  EXPECT_EQ(Stretches(log), (Lines{"stretchdibits 400 0 400 600 0 0 4 4"}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].caption, "File error");
  // This message has no owner, unlike the bad magic number, which belongs to the window passed to
  // DrawBitmapTiles.
  EXPECT_EQ(Messages()[0].owner, nullptr);
}

TEST_F(BitmapTest, TheSecondOfThreeFilesMissingEndsTheTilingAfterTheFirst) {
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  Lines log = Tile({"RB.BMP", "GONE.BMP", "RB.BMP"}, 606, 1024, 768,
                   {"Unable to open file 'GONE.BMP': No such file or directory"});
  EXPECT_EQ(Stretches(log), (Lines{"stretchdibits 0 0 341 384 0 0 4 4"}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].caption, "Open error");
  EXPECT_EQ(Messages()[0].style, MB_ICONERROR);
  EXPECT_EQ(Messages()[0].owner, tilingWindow_);
}

TEST_F(BitmapTest, TilesShowTheirBitmapsStretchedOverThem) {
  Place(FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  Place(FixturePath("rle8_6x4_run_literal_delta_clip.rle"), "R8.RLE");
  std::vector<COLORREF> pixels;
  automation::Script script;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    Choose({"RB.BMP", "R8.RLE"}, 602);
    App.TargetWidth = 120;
    App.TargetHeight = 40;
    // An image context is used in place of the recording one because this test looks at the
    // resulting pixels, not at the calls.
    HDC hdc = CreateImageDC(120, 40);
    App.PaintRecord.hdc = hdc;
    DrawBitmapTiles(dlg);
    // Left tile: red left half, blue right half. Right tile, 60 x 40 for
    // 6 x 4 pixels: top row white (7), bottom row red red red green blue
    // yellow.
    for (auto [x, y] : {std::pair{10, 20}, {50, 20}, {65, 5}, {65, 35}, {95, 35}, {115, 35}}) {
      // Each pixel of the left bitmap covers 15 x 10 here and each of the right one 10 x 10. The
      // point (95, 35) lies 35 into the right tile, so it falls in column 3 of the bottom row,
      // which is green.
      pixels.push_back(GetImagePixel(hdc, x, y));
    }
    DeleteDC(hdc);
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(pixels, (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(255, 0, 0),
                                           RGB(0, 255, 0), RGB(255, 255, 0)}));
}

// Every malformed file ends with the reader's own message, or, where its
// headers are sound and only its pixels are beyond us, with an empty tile.
struct MalformedCase {
  // The name within the malformed folder; its extension also decides the name under which the copy
  // is tiled.
  const char* file;
  const char* text;  // "" for no message
  const char* caption;
  bool drawn = false;  // the tile shows what the file holds
};

const char kFileHeader[] = "Error: Unable to read bitmap file header";
const char kInfoHeader[] = "Error: Unable to read bitmap info header";
const char kStructure[] = "Error: Illegal structure size found in info header";

const MalformedCase kMalformed[] = {
    {"empty.bmp", kFileHeader, "Read error"},
    {"file_header_cut_at_10_bytes.bmp", kFileHeader, "Read error"},
    {"magic_mb_swapped.bmp", "Bad magic number (0x424d) in bitmap", "Read error"},
    {"bfsize_10_below_file_header.bmp", kInfoHeader, "Read error"},
    {"bfsize_16_no_room_for_bisize.bmp", kInfoHeader, "Read error"},
    {"bfsize_beyond_end_of_file.bmp", kInfoHeader, "Read error"},
    {"bfsize_ffffffff.bmp", kInfoHeader, "Read error"},
    {"bfsize_cuts_info_header_at_30.bmp", kInfoHeader, "Read error"},
    {"info_header_size_12_core.bmp", kStructure, "File error"},
    // A V4 header is read, but this one's 108 bytes run into the colour
    // table and the bits, which then do not fit.
    {"info_header_size_108_v4.bmp", kInfoHeader, "Read error"},
    {"colour_table_past_block_clrused_1000.bmp", kInfoHeader, "Read error"},
    {"pixel_rows_past_block.bmp", kInfoHeader, "Read error"},
    {"offbits_past_end_of_block.bmp", kInfoHeader, "Read error"},
    {"offbits_5_inside_file_header.bmp", kInfoHeader, "Read error"},
    {"width_height_65536_size_overflows.bmp", kInfoHeader, "Read error"},
    // A negative height is a picture stored top down, drawn as any other.
    {"height_negative_size_overflows.bmp", "", "", true},
    {"rle8_sizeimage_past_block.rle", kInfoHeader, "Read error"},
    {"bitcount_16_no_colour_table.bmp", "", "", true},  // 5-5-5 pixels need no table
    {"rle8_with_bitcount_4.rle", "", ""},
    {"rle8_delta_off_picture.rle", "", "", true},
    {"rle8_literal_cut_short.rle", "", "", true},
    {"rle8_no_end_of_picture.rle", "", "", true},
    {"rle4_literal_past_row_end.rle", "", "", true},
};

class MalformedBitmapTest : public BitmapTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedBitmapTest, EndsWithItsMessage) {
  const MalformedCase& c = GetParam();
  // Run-length files keep their own extension, so that each kind reaches the program under the
  // name it would normally have.
  const std::string name = std::string(c.file).find(".rle") != std::string::npos ? "X.RLE" : "X.BMP";
  Place(FixturePath(std::string("malformed/") + c.file), name);
  std::vector<std::string> expected;
  // A case without a text adds no step to the script, so an unexpected box would have no answer
  // waiting for it.
  if (*c.text != '\0') expected.push_back(c.text);
  Lines log = Tile({name}, 601, 64, 48, expected);
  std::vector<automation::MessageBoxShown> shown = Messages();
  // This has to be an ASSERT, since the lines below read the first message and there may be none.
  ASSERT_EQ(shown.size(), expected.size());
  if (!expected.empty()) {
    EXPECT_EQ(shown[0].caption, c.caption);
    EXPECT_EQ(shown[0].style, MB_ICONERROR);
  }
  // A file with a message draws nothing, nor does one whose pixels are beyond
  // us; the run-length codes that stray draw what they hold.
  EXPECT_EQ(Stretches(log).size(), c.drawn ? 1u : 0u);
  EXPECT_EQ(LoadedBitmap.Info, nullptr);  // never left locked
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedBitmapTest, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in the name
                           // of a case, so the dot of "empty.bmp" becomes an underscore:
                           // "empty_bmp". File names that differ merely in punctuation would
                           // collide.
                           std::string name;
                           for (const char* c = info.param.file; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// Compares the folder with the table in both directions: a fixture added without a case fails
// here, and so does a case whose file is gone or that is listed twice.
TEST(MalformedFolder, EveryFileHasItsCase) {
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(FixturePath("malformed"))) {
    listed.push_back(entry.path().filename().string());
  }
  std::vector<std::string> cased;
  for (const MalformedCase& c : kMalformed) cased.push_back(c.file);
  // Directory entries come in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(listed.begin(), listed.end());
  std::sort(cased.begin(), cased.end());
  EXPECT_EQ(listed, cased);
}

}  // namespace
