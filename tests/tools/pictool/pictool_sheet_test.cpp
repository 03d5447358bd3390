// pictool sheet: the Print command's pages from the command line, the same
// as the desktop program prints them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <regex>

#include "tests/print/print_test_support.h"

// Runs pictool sheet as a child process on graphs that the print fixture has placed and dated. One
// test first prints the same job through the desktop program's code and demands an identical
// trace; the others look for single lines of a trace, count the pages of a PDF file or limit the
// memory used. The helper stores both output streams in files and returns them with the exit code
// and the peak memory. Graph names are mostly given without a folder, so they depend on the
// current directory, which the child inherits.
extern char** environ;

namespace {

using print_test::JobLog;
using print_test::PrintTest;
using print_test::RecordingPage;

// An exitCode of -1 stands for a run that did not start or was ended by a signal.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the most memory the run held at once
};

class PictoolSheetTest : public PrintTest {
 protected:
  ToolRun Pictool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KORVELT_BIN_DIR "/pictool");
    std::vector<char*> argv;
    // The pointers lead into arguments, so the vector must not change before the program has been
    // started.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string outPath = (directory_ / "pictool.out").string();
    const std::string errPath = (directory_ / "pictool.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      struct rusage usage {};
      // Waits and collects the resource use of this child alone; on Linux ru_maxrss is in
      // kilobytes.
      wait4(pid, &status, 0, &usage);
      if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
      run.peakKilobytes = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
  }

  // The real fixtures, dated, in the order of their names: under 8.3 names,
  // or under their own long names.
  std::vector<std::string> PlaceRealGraphs(bool ownNames = false) {
    std::vector<std::filesystem::path> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
      fixtures.push_back(entry.path());
    }
    std::sort(fixtures.begin(), fixtures.end());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
      std::string name =
          ownNames ? fixtures[i].filename().string() : "REAL" + std::to_string(10 + i) + ".PIC";
      std::filesystem::copy_file(fixtures[i], directory_ / name);
      SetFileTime(name, 1995, 8, 13, 12, 0, static_cast<int>(2 * i));
      names.push_back(name);
    }
    return names;
  }
};

// The parameter chooses the names: false for the short ones, true for the fixtures' own.
class PictoolSheetNamesTest : public PictoolSheetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PictoolSheetNamesTest, TraceIsTheJobThatTheDesktopProgramPrints) {
  std::vector<std::string> names = PlaceRealGraphs(GetParam());
  // Seven graphs at six to a page need a second page, so the trace also covers the change of page.
  names.resize(7);
  // The print run comes first: it fills JobLog, the reference for the comparison.
  EXPECT_EQ(Run(PrintScript(names, 606, false, RecordingPage(2400, 3150))), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  // An empty log would match a tool that prints nothing.
  ASSERT_FALSE(JobLog.empty());

  // The desktop program scaled the graph text by its main window's client
  // size; pictool is told the same size.
  const std::string client = std::to_string(App.MainClientWidth) + "x" + std::to_string(App.MainClientHeight);
  std::vector<std::string> arguments = {"sheet", "--trace", "--page",      "2400x3150", "--per-page",
                                        "6",     "--label", "KORVELTDISK", "--client",  client};
  // The graphs follow in the order in which they were printed, since the order decides which cell
  // each one gets.
  arguments.insert(arguments.end(), names.begin(), names.end());
  ToolRun run = Pictool(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, JobLog);
}

// Under 8.3 names, and under the real graphs' own long names.
INSTANTIATE_TEST_SUITE_P(Names, PictoolSheetNamesTest, ::testing::Bool());

TEST_F(PictoolSheetTest, LongNamesAppearWholeAsSelectListsThemWithTheirOwnDates) {
  WriteEmptyGraph("quarterly_results.pic");
  SetFileTime("quarterly_results.pic", 1994, 12, 31, 23, 59, 58);
  WriteEmptyGraph("plan.pic");
  SetFileTime("plan.pic", 1995, 1, 2, 3, 4, 6);
  std::filesystem::create_directory(directory_ / "older");
  WriteEmptyGraph("older/Quarterly_Results.PIC");
  SetFileTime("older/Quarterly_Results.PIC", 1993, 6, 7, 8, 9, 10);
  // A dotless i in capitals is an I, but the name is no 8.3 name to DOS.
  WriteEmptyGraph("p\u0131c.pic");
  SetFileTime("p\u0131c.pic", 1996, 3, 4, 5, 6, 8);
  ToolRun run = Pictool({"sheet", "--trace", "--page", "2400x3150", "--per-page", "6", "--label", "ARCHIVE",
                         "quarterly_results.pic", "plan.pic", "older/Quarterly_Results.PIC", "p\u0131c.pic"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\"Disk:ARCHIVE\""), std::string::npos) << run.out;
  // The name as it stands; an 8.3 name in capitals, as Select lists it; a
  // second file of the same name, in any case, under its short alias.
  EXPECT_NE(run.out.find("\"quarterly_results.pic 31/12/1994  23:59:58\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"PLAN.PIC 02/01/1995  03:04:06\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"QUARTE~1.PIC 07/06/1993  08:09:10\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"p\\xc4\\xb1c.pic 04/03/1996  05:06:08\""), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(PictoolSheetTest, LandscapeShowsTheAdviceOnStandardErrorAndLaysOutTheLandscapeGrid) {
  WriteDatedGraphs(3);
  ToolRun run = Pictool({"sheet", "--trace", "--page", "3150x2400", "--landscape", "--label", "KORVELTDISK",
                         "G1.PIC", "G2.PIC", "G3.PIC"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The advice is no failure: the exit code stays 0, and the trace on standard output is kept free
  // of it.
  EXPECT_EQ(run.err, "Selection : Choose SETUP in dialogbox\nSelect LANDSCAPE orientation\n");
  // Three origins with the same height, each 945 further right (240, 1185, 2130): the three graphs
  // stand side by side in one row.
  for (const char* line :
       {"setviewportorg 240 126\n", "setviewportorg 1185 126\n", "setviewportorg 2130 126\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
}

TEST_F(PictoolSheetTest, ThirteenRealGraphsMakeAPdfOfThreePages) {
  std::vector<std::string> names = PlaceRealGraphs();
  std::vector<std::string> arguments = {"sheet", (directory_ / "out.pdf").string(), "--label", "KORVELTDISK"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  ToolRun run = Pictool(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  std::string pdf = ReadFile(directory_ / "out.pdf");
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // The lookahead refuses a letter after Page. Without it the /Pages node that holds the page tree
  // would be counted as a page too.
  std::regex page(R"(/Type\s*/Page(?![a-zA-Z]))");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 3);
}

// Twelve bitmaps of 1090 bytes that describe 8192 x 8192 pixels each, on
// one page: each is decoded no larger than its cell, and the page costs a
// few megabytes where decoding the pictures would take gigabytes.
TEST_F(PictoolSheetTest, TwelveBitmapBombsOnOnePageCostTheirCellsNotTheirPictures) {
  std::vector<std::string> arguments = {"sheet", (directory_ / "out.pdf").string(), "--per-page", "12"};
  // Twelve copies under different names, BOMB10 to BOMB21, one for each cell of the page.
  for (int i = 10; i < 22; ++i) {
    const std::string name = "BOMB" + std::to_string(i) + ".RLE";
    std::filesystem::copy_file(KORVELT_TEST_DATA "/bitmap/rle8_8192x8192_in_1090_bytes.rle",
                               directory_ / name);
    arguments.push_back(name);
  }
  ToolRun run = Pictool(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(directory_ / "out.pdf").rfind("%PDF-", 0), 0u);
  // The limit is 512 MB. At four bytes a pixel one picture of 8192 x 8192 takes 256 MB, and twelve
  // take 3 GB.
  EXPECT_LT(run.peakKilobytes, 512 * 1024);

  // Puts --trace in the place of the output file; the rest of the command line stays the same.
  arguments[1] = "--trace";
  run = Pictool(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The first four numbers are the cell and may vary. The last four are the source, which must
  // still be the whole picture although it is decoded smaller.
  std::regex drawn("stretchdibits [0-9]+ [0-9]+ [0-9]+ [0-9]+ 0 0 8192 8192\n");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), drawn), std::sregex_iterator()), 12);
}

TEST_F(PictoolSheetTest, AWrongCommandLineIsAUsageError) {
  WriteEmptyGraph("G1.PIC");
  const std::vector<std::vector<std::string>> wrong = {
      {"sheet"},
      {"sheet", "out.pdf"},
      {"sheet", "--trace"},
      {"sheet", "out.png", "G1.PIC"},
      {"sheet", "--trace", "--label", "TWELVE_CHARS", "G1.PIC"},
  };
  for (const std::vector<std::string>& arguments : wrong) {
    ToolRun run = Pictool(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments.back();
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << arguments.back();
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
