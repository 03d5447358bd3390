// The folder of malformed graphs and listings: each ends with the program's
// own message (or a listing of what could be read), and never worse.
#include <set>

#include "tests/pic/pic_test_util.h"

namespace {

// Runs stored malformed files through DumpPicToText and CompileTextToPic and checks each against a
// row of a table. One test compares the folder with the two tables, and the other two walk through
// one table each. Before every case they clear the messages and plant an old output file, so a
// result left by the case before cannot pass. Inputs are read from the folder itself, while output
// goes to the fixture's own directory. The closing slash matters, because file names are appended
// directly.
const std::string kFolder = std::string(KORVELT_TEST_DATA) + "/pic/malformed/";

struct MalformedCase {
  const char* file;
  int result;
  const char* message;  // after the file's path for a PIC file; "" for none
  std::string output;   // the listing written (a failure leaves the old one)
};

std::string Repeat(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

const MalformedCase kGraphs[] = {
    {"empty.pic", 0, " is geen PIC-file\n", ""},
    {"header_only_16_bytes.pic", 0, " is geen PIC-file\n", ""},
    {"header_last_byte_07.pic", 0, " is geen PIC-file\n", ""},
    {"graph_cut_at_9_bytes.pic", 0, " is geen PIC-file\n", ""},
    {"text_not_a_graph.pic", 0, " is geen PIC-file\n", ""},
    {"end_then_padding.pic", 1, "", "COLOR5;\r\nEND;\r\n"},
    {"move_cut_after_one_byte.pic", 1, "", "MOVE       255   -257;\r\nEND;\r\n"},
    {"fill_without_count.pic", 1, "", "COLOR2;\r\nFILL  -1;\r\nEND;\r\n"},
    {"fillo_without_count.pic", 1, "", "MOVE         1      2;\r\nFILLO  -1;\r\nEND;\r\n"},
    {"fill_256_points_cut_short.pic", 1, "",
     "FILL 255" + Repeat("  100  100", 10) + Repeat(" -257 -257", 246) + ";\r\nEND;\r\n"},
    {"font_ellipse_cut_short.pic", 1, "", "FONT 11;\r\nMOVE       767   -257;\r\nEND;\r\n"},
    {"text_without_nul.pic", 1, "", "TEXT  90 CENTERTOP \"abc\";\r\nEND;\r\n"},
    {"text_1024_bytes_without_nul.pic", 1, "",
     "TEXT   0 CENTER \"" + std::string(1024, 'x') + "\";\r\nCOLOR3;\r\nEND;\r\n"},
    {"twenty_unknown_codes.pic", 1, "", Repeat("COLOR1;\r\n", 19) + "END;\r\n"},
    {"random_after_header.pic", 1, "", "COLOR15;\r\nEND;\r\n"},
};

// Every malformed listing fails its compilation, so none of them replaces
// the PIC file of an earlier one.
const MalformedCase kListings[] = {
    {"listing_empty.prn", 0, "@ eindigt zonder END\n", ""},
    {"listing_without_end.prn", 0, "@ eindigt zonder END\n", ""},
    {"listing_blank_line.prn", 0, "onbekend keyword \"\r\n\" in regel   41\n", ""},
    {"listing_move_without_y.prn", 0, "onvolledig statement \"MOVE\" in regel   55\n", ""},
    {"listing_fill_short_of_points.prn", 0, "onvolledig statement \"FILL\" in regel   61\n", ""},
    // A polygon without its count can only end the file.
    {"listing_fill_without_count_then_more.prn", 0, "onvolledig statement \"FILL\" in regel   41\n", ""},
    {"listing_text_without_text.prn", 0, "onvolledig statement \"TEXT\" in regel   45\n", ""},
    {"listing_unknown_alignment.prn", 0, "onbekend keyword \"CENTRE\" in regel   52\n", ""},
    {"listing_nul_bytes.prn", 0, "onbekend keyword \"\" in regel   35\n", ""},
    {"listing_random_bytes.prn", 0, "onbekend keyword \"", ""},
};

class MalformedTest : public pictest::PicFileTest {};

// Comparing sets works both ways: a file added without a row fails, and so does a row whose file
// is gone.
TEST_F(MalformedTest, EveryFileOfTheFolderIsInATable) {
  std::set<std::string> listed;
  for (const MalformedCase& c : kGraphs) listed.insert(c.file);
  for (const MalformedCase& c : kListings) listed.insert(c.file);
  std::set<std::string> present;
  // The iterator does not descend, so a subfolder would appear as one unlisted name.
  for (const auto& entry : std::filesystem::directory_iterator(kFolder))
    present.insert(entry.path().filename());
  EXPECT_EQ(present, listed);
}

TEST_F(MalformedTest, GraphsEndInTheirListingOrTheirMessage) {
  for (const MalformedCase& c : kGraphs) {
    ClearShownMessages();
    pictest::WriteFile(directory_ / "OUT.PRN", "an old listing");
    const std::string input = kFolder + c.file;
    EXPECT_EQ(DumpPicToText(nullptr, input.c_str(), PathOf("OUT.PRN").c_str()), c.result) << c.file;
    // The output column counts only for a success; for a failure it is ignored and the planted
    // text must still be there.
    EXPECT_EQ(pictest::ReadFile(directory_ / "OUT.PRN"), c.result == 1 ? c.output : "an old listing")
        << c.file;
    if (c.message[0] == '\0') {
      EXPECT_TRUE(ShownMessages().empty()) << c.file;
    } else {
      ASSERT_EQ(ShownMessages().size(), 1u) << c.file;
      // The messages of refused graphs begin with the input path, which depends on where the test
      // data lies and so is added here.
      EXPECT_EQ(ShownMessages()[0].text, input + c.message) << c.file;
      EXPECT_EQ(ShownMessages()[0].caption, "Error") << c.file;
    }
  }
}

TEST_F(MalformedTest, ListingsEndWithTheirMessageAndLeaveTheOldGraph) {
  for (const MalformedCase& c : kListings) {
    ClearShownMessages();
    pictest::WriteFile(directory_ / "OUT.PIC", "an old graph");
    const std::string input = kFolder + c.file;
    EXPECT_EQ(CompileTextToPic(nullptr, input.c_str(), PathOf("OUT.PIC").c_str()), c.result) << c.file;
    EXPECT_EQ(pictest::ReadFile(directory_ / "OUT.PIC"), "an old graph") << c.file;
    ASSERT_EQ(ShownMessages().size(), 1u) << c.file;
    std::string expected = c.message;
    // Only messages about a missing END start with the path, marked by @ in the table; the others
    // start with their own words.
    if (expected[0] == '@') expected = input + expected.substr(1);
    // Only the start is compared, since the row for random bytes does not spell out the keyword
    // that follows the quote.
    EXPECT_EQ(ShownMessages()[0].text.substr(0, expected.size()), expected) << c.file;
    EXPECT_EQ(ShownMessages()[0].caption, "Error") << c.file;
  }
}

// The listing of every graph of the test data, cut short or whole,
// compiles, and the file compiled from it lists the same again (the
// hostile graphs hold texts with line ends, which no listing carries). A polygon
// that the end of its file cut off before its count lists as FILL -1, and
// compiles to the very bytes of its file, which end there.
TEST_F(MalformedTest, EveryListingOfAGraphCompilesToTheSameListing) {
  int graphs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KORVELT_TEST_DATA)) {
    if (entry.path().parent_path().filename() == "hostile") continue;
    std::string extension = entry.path().extension();
    if (extension != ".pic" && extension != ".PIC") continue;
    const std::string original = pictest::ReadFile(entry.path());
    int dumped = 0, compiled = 0;
    const std::string listing = Dump(original, &dumped);
    if (dumped != 1) continue;
    ++graphs;
    ClearShownMessages();
    const std::string back = Compile(listing, &compiled);
    EXPECT_EQ(compiled, 1) << entry.path() << (ShownMessages().empty() ? "" : ShownMessages()[0].text);
    EXPECT_EQ(Dump(back), listing) << entry.path();
    if (listing.find("  -1;\r\nEND;\r\n") != std::string::npos) {
      EXPECT_EQ(back, original) << entry.path();
    }
  }
  EXPECT_GE(graphs, 20);
}

}  // namespace
