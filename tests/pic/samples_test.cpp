// The shipped sample graphs: each listing is the dump of its graph, and
// compiles back to it.
#include "tests/pic/pic_test_util.h"

namespace {

// Holds the shipped .PIC and .PRN pairs to each other in both directions, then looks in the graphs
// for the records they are meant to show. Both comparisons are byte for byte, so a change to the
// format of the listing or to the compiler's output means renewing the sample files as well.
class SampleTest : public pictest::PicFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleTest, ListingIsTheDumpOfTheGraphAndCompilesBackToIt) {
  const std::string name = GetParam();
  const std::string graph = std::string(KORVELT_SAMPLES) + "/" + name + ".PIC";
  const std::string listing = std::string(KORVELT_SAMPLES) + "/" + name + ".PRN";
  ASSERT_EQ(DumpPicToText(nullptr, graph.c_str(), PathOf("OUT.PRN").c_str()), 1);
  EXPECT_EQ(pictest::ReadFile(directory_ / "OUT.PRN"), pictest::ReadFile(listing));
  // Compiles the shipped listing, not the fresh dump, so each file of the pair is tested as an
  // input.
  ASSERT_EQ(CompileTextToPic(nullptr, listing.c_str(), PathOf("OUT.PIC").c_str()), 1);
  EXPECT_EQ(pictest::ReadFile(directory_ / "OUT.PIC"), pictest::ReadFile(graph));
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest, ::testing::Values("BARS", "PIE", "LINES"));

TEST(Samples, ShowWhatTheFormatCanDo) {
  auto records = [](const char* name) {
    return pictest::DescribeRecords(pictest::ReadFile(std::string(KORVELT_SAMPLES) + "/" + name + ".PIC"));
  };
  // Matches the start of a line: "FILL" also accepts FILLO, while the blank in "TEXT 16 " keeps
  // out 160.
  auto has = [](const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines) {
      if (line.compare(0, start.size(), start) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> bars = records("BARS");
  EXPECT_TRUE(has(bars, "TEXT 16 ")) << "a text of direction 1";
  // A count of 3 means four points.
  EXPECT_TRUE(has(bars, "FILL 3:"));
  std::vector<std::string> pie = records("PIE");
  EXPECT_TRUE(has(pie, "FONT 11"));
  EXPECT_TRUE(has(pie, "FONT 12"));
  EXPECT_TRUE(has(pie, "FILL"));
  std::vector<std::string> lines = records("LINES");
  EXPECT_TRUE(has(lines, "SIZE 140"));
  EXPECT_TRUE(has(lines, "SIZE 50"));
  EXPECT_TRUE(has(lines, "COLOR12") && has(lines, "COLOR9") && has(lines, "COLOR2"));
}

}  // namespace
