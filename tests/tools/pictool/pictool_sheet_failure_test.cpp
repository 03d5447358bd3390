// pictool sheet with a file that cannot be drawn: the job prints what it
// can, the sheet (or the log) is still written, and the file is named on
// standard error with exit code 1, as render fails on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_child.h"

namespace {

namespace fs = std::filesystem;
using pictool_child::Names;
using pictool_child::ReadAll;

class PictoolSheetFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvelt_sheet_failure_tests." + std::to_string(getpid()));
    fs::remove_all(root_);
    work_ = root_ / "work";
    fs::create_directories(work_);
    const std::string data = KORVELT_TEST_DATA;
    fs::copy_file(data + "/realpic/DISK0588_DEMI.PIC", work_ / "A.PIC");
    fs::copy_file(data + "/pic/malformed/text_not_a_graph.pic", work_ / "NOTE.PIC");
    fs::copy_file(data + "/pic/malformed/graph_cut_at_9_bytes.pic", work_ / "CUT.PIC");
    fs::copy_file(data + "/bitmap/bmp8_4x4_red_blue.bmp", work_ / "GOOD.BMP");
    fs::copy_file(data + "/bitmap/malformed/file_header_cut_at_10_bytes.bmp", work_ / "BAD.BMP");
    inputs_ = Names(work_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, work_;
  std::vector<std::string> inputs_;
};

TEST_F(PictoolSheetFailureTest, AFileThatCannotBeDrawnFailsTheSheetAfterTheJob) {
  const struct {
    std::vector<std::string> files;
    const char* message;  // standard error; "" for a sheet without a failure
    const char* drawn;    // a line of the log that the files drawn give
  } cases[] = {
      {{"A.PIC"}, "", "lineto "},
      {{"GOOD.BMP"}, "", "stretchdibits "},
      {{"NOTE.PIC"}, "pictool: NOTE.PIC: not a PIC file\n", "escape ENDDOC"},
      {{"A.PIC", "NOTE.PIC"}, "pictool: NOTE.PIC: not a PIC file\n", "lineto "},
      {{"CUT.PIC", "A.PIC", "NOTE.PIC"},
       "pictool: CUT.PIC: not a PIC file\npictool: NOTE.PIC: not a PIC file\n",
       "lineto "},
      {{"BAD.BMP"},
       "Read error: Error: Unable to read bitmap file header\npictool: BAD.BMP: cannot be drawn\n",
       "escape ENDDOC"},
      {{"GOOD.BMP", "BAD.BMP"},
       "Read error: Error: Unable to read bitmap file header\npictool: BAD.BMP: cannot be drawn\n",
       "stretchdibits "},
  };
  for (const auto& c : cases) {
    std::string names;
    for (const std::string& file : c.files) names += file + " ";
    SCOPED_TRACE(names);
    const int expected = std::string(c.message).empty() ? 0 : 1;

    std::vector<std::string> trace{"sheet", "--trace", "--label", "DISK"};
    trace.insert(trace.end(), c.files.begin(), c.files.end());
    const pictool_child::Run log = pictool_child::Pictool(work_, trace);
    EXPECT_EQ(log.exitCode, expected);
    EXPECT_EQ(log.err, c.message);
    EXPECT_NE(log.out.find(c.drawn), std::string::npos);
    EXPECT_NE(log.out.find("escape ENDDOC"), std::string::npos);

    std::vector<std::string> sheet{"sheet", "OUT.PDF", "--label", "DISK"};
    sheet.insert(sheet.end(), c.files.begin(), c.files.end());
    const pictool_child::Run pdf = pictool_child::Pictool(work_, sheet);
    EXPECT_EQ(pdf.exitCode, expected);
    EXPECT_EQ(pdf.err, c.message);
    // The sheet holds what could be drawn, and is whole.
    const std::string written = ReadAll(work_ / "OUT.PDF");
    EXPECT_EQ(written.rfind("%PDF", 0), 0u);
    EXPECT_NE(written.find("%%EOF", written.size() - 8), std::string::npos);
    fs::remove(work_ / "OUT.PDF");
    EXPECT_EQ(Names(work_), inputs_);
  }
}

}  // namespace
