// The print job's pages as the recording device context sees them: the grid
// of cells, the disk line and one dated line per graph, the page breaks.
#include "tests/print/print_test_support.h"

namespace {

using print_test::JobLines;
using print_test::JobLog;
using print_test::JobsEnded;
using print_test::PrintTest;
using print_test::RecordingPage;
using Lines = std::vector<std::string>;

// The font that the recorder appends to a text line, with the leading space that divides it from
// the quoted text. Both page shapes use the same height, 31, which is also the step between header
// rows, so a change in the header font breaks every expected text line at once.
const char kFont[] = " font 31 0 0 700 \"Times New Roman\"";

// Builds a whole expected log line, so a comparison checks position, characters and font together.
// Text(1080, 3088, "A") gives textout 1080 3088 "A" followed by kFont.
std::string Text(int x, int y, const std::string& text) {
  return "textout " + std::to_string(x) + " " + std::to_string(y) + " \"" + text + "\"" + kFont;
}

class PrintLayoutTest : public PrintTest {};

// Seven graphs at six a page cover both ways a page can end: the first is full and is ejected
// before the next graph, the second is partly filled and is ejected before ENDDOC.
TEST_F(PrintLayoutTest, SevenGraphsSixToAPortraitPageMakeTwoPages) {
  std::vector<std::string> names = WriteDatedGraphs(7);
  EXPECT_EQ(Run(PrintScript(names, 606, false, RecordingPage(2400, 3150))), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_EQ(JobsEnded, 1);

  // What each page starts with. The window is 2 % taller than the viewport (3150 x 1.02 = 3213),
  // so text at y 3150 lands near device row 3088 and stays clear of the bottom edge.
  const Lines page = {"setmapmode 8",       "setwindowext 2400 3213", "setviewportext 2400 3150",
                      "setviewportorg 0 0", "settextalign 24",        Text(0, 3150, "Disk:KORVELTDISK")};
  Lines expected = {"escape STARTDOC \"KORVELT JOB\""};
  expected.insert(expected.end(), page.begin(), page.end());
  // All headers of a page come before its first cell, while the taller window is still set.
  // Columns end at multiples of (2400 - 240) / 2 = 1080; the three rows go up from 3150 in steps
  // of 31, so the first stands at 3088. Each graph has its own date and time, so exchanged lines
  // would show.
  const Lines firstHeaders = {
      "settextalign 26", Text(1080, 3088, "G1.PIC 01/03/1994  08:30:10"),
      "settextalign 26", Text(2160, 3088, "G2.PIC 02/03/1994  09:30:12"),
      "settextalign 26", Text(1080, 3119, "G3.PIC 03/03/1994  10:30:14"),
      "settextalign 26", Text(2160, 3119, "G4.PIC 04/03/1994  11:30:16"),
      "settextalign 26", Text(1080, 3150, "G5.PIC 05/03/1994  12:30:18"),
      "settextalign 26", Text(2160, 3150, "G6.PIC 06/03/1994  13:30:20"),
  };
  expected.insert(expected.end(), firstHeaders.begin(), firstHeaders.end());
  // Cells run row by row from 240, 126, in steps of nine tenths of the page divided by the grid:
  // 2400 x 0.9 / 2 = 1080 across and 3150 x 0.9 / 3 = 945 down. Each cell sets the window back to
  // the viewport's size, undoing the 2 % of the header lines.
  for (const char* origin : {"240 126", "1320 126", "240 1071", "1320 1071", "240 2016", "1320 2016"}) {
    Lines cellLines = {"setwindowext 2400 3150", "setviewportext 2400 3150",
                       std::string("setviewportorg ") + origin, "setrop2 13"};
    expected.insert(expected.end(), cellLines.begin(), cellLines.end());
  }
  expected.push_back("escape NEWFRAME");
  expected.insert(expected.end(), page.begin(), page.end());
  // The seventh graph starts again at the first header place and the first cell; nothing of the
  // first page's count carries over.
  Lines second = {"settextalign 26",        Text(1080, 3088, "G7.PIC 07/03/1994  14:30:22"),
                  "setwindowext 2400 3150", "setviewportext 2400 3150",
                  "setviewportorg 240 126", "setrop2 13",
                  "escape NEWFRAME",        "escape ENDDOC"};
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(JobLines(JobLog), expected);

  // The cells are 1019 x 732: 85 % of half the page's width, in the world's
  // shape.
  EXPECT_EQ(PrintJob.PrintLayout.CellWidth, 1019);
  EXPECT_EQ(PrintJob.PrintLayout.CellHeight, 732);
  EXPECT_EQ(PrintJob.PrintLayout.HeaderFontHeight, 31);
}

TEST_F(PrintLayoutTest, SixGraphsOnALandscapePageEjectItInTheLoopAndStartAPageWithTheDiskLineAlone) {
  std::vector<std::string> names = WriteDatedGraphs(6);
  EXPECT_EQ(Run(PrintScript(names, 606, true, RecordingPage(3150, 2400))), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_EQ(Shown().messageBoxes.size(), 2u);  // the advice, the quit question
  EXPECT_EQ(Shown().messageBoxes[0].text, print_test::kLandscapeAdvice);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Selection ");
  EXPECT_EQ(Shown().messageBoxes[0].style, MB_OK);

  // The same 2 % on the shorter side: 2400 x 1.02 = 2448.
  const Lines page = {"setmapmode 8",       "setwindowext 3150 2448", "setviewportext 3150 2400",
                      "setviewportorg 0 0", "settextalign 24",        Text(0, 2400, "Disk:KORVELTDISK")};
  Lines expected = {"escape STARTDOC \"KORVELT JOB\""};
  expected.insert(expected.end(), page.begin(), page.end());
  // Three columns and two rows now. The header step is (3150 - 240) / 3 = 970, which differs from
  // the cell step of 945 below; on the portrait page the two happen to be equal.
  const Lines headers = {
      "settextalign 26", Text(970, 2369, "G1.PIC 01/03/1994  08:30:10"),
      "settextalign 26", Text(1940, 2369, "G2.PIC 02/03/1994  09:30:12"),
      "settextalign 26", Text(2910, 2369, "G3.PIC 03/03/1994  10:30:14"),
      "settextalign 26", Text(970, 2400, "G4.PIC 04/03/1994  11:30:16"),
      "settextalign 26", Text(1940, 2400, "G5.PIC 05/03/1994  12:30:18"),
      "settextalign 26", Text(2910, 2400, "G6.PIC 06/03/1994  13:30:20"),
  };
  expected.insert(expected.end(), headers.begin(), headers.end());
  for (const char* origin : {"240 126", "1185 126", "2130 126", "240 1206", "1185 1206", "2130 1206"}) {
    Lines cellLines = {"setwindowext 3150 2400", "setviewportext 3150 2400",
                       std::string("setviewportorg ") + origin, "setrop2 13"};
    expected.insert(expected.end(), cellLines.begin(), cellLines.end());
  }
  // The sixth graph fills the page, so it is ejected at once and a new page is set up. No graph
  // follows, so ENDDOC comes without a second NEWFRAME.
  expected.push_back("escape NEWFRAME");
  expected.insert(expected.end(), page.begin(), page.end());
  expected.push_back("escape ENDDOC");
  EXPECT_EQ(JobLines(JobLog), expected);

  // 3150 / 3 x 0.85 = 892.5, cut to 892. The height of 641 is well under 85 % of half the page
  // (1020), so the width decides.
  EXPECT_EQ(PrintJob.PrintLayout.CellWidth, 892);
  EXPECT_EQ(PrintJob.PrintLayout.CellHeight, 641);
}

TEST_F(PrintLayoutTest, TwoGraphsToAPortraitPageTakeTheHeightRule) {
  // 85 % of the width gives 2039 x 1465, taller than 85 % of half the page
  // (1338.75): the cell becomes 1861 x 1338. 2400 x 0.85 is 2039, not 2040.
  std::vector<std::string> names = WriteDatedGraphs(2);
  EXPECT_EQ(Run(PrintScript(names, 602, false, RecordingPage(2400, 3150))), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();

  // Keeps the cell origins only; the origin 0 0 belongs to the page setup and the header lines.
  Lines origins;
  for (const std::string& line : JobLines(JobLog)) {
    if (line.rfind("setviewportorg", 0) == 0 && line != "setviewportorg 0 0") origins.push_back(line);
  }
  // One column, two rows: 3150 x 0.9 / 2 = 1417.5, cut to 1417, puts the second cell at 126 + 1417
  // = 1543.
  EXPECT_EQ(origins, (Lines{"setviewportorg 240 126", "setviewportorg 240 1543"}));
  EXPECT_EQ(PrintJob.PrintLayout.CellWidth, 1861);
  EXPECT_EQ(PrintJob.PrintLayout.CellHeight, 1338);
  EXPECT_EQ(PrintJob.PrintLayout.GridColumns, 1);
  EXPECT_EQ(PrintJob.PrintLayout.GridRows, 2);
}

// An emptied selection still prints once files have been chosen, unlike the case where nothing was
// ever chosen, which gets a message box. With no graph on the page there is no NEWFRAME.
TEST_F(PrintLayoutTest, AnEarlierChoiceWithNoFileSelectedNowPrintsThePageWithItsDiskLine) {
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) {
    ChooseFiles({"G1.PIC"});
    ClearSelection();  // a later Select that chose nothing
    automation::Press(dlg, 5);
  });
  script.Print(RecordingPage(2400, 3150));
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(JobLines(JobLog),
            (Lines{"escape STARTDOC \"KORVELT JOB\"", "setmapmode 8", "setwindowext 2400 3213",
                   "setviewportext 2400 3150", "setviewportorg 0 0", "settextalign 24",
                   Text(0, 3150, "Disk:KORVELTDISK"), "escape ENDDOC"}));
}

TEST_F(PrintLayoutTest, PrintBeforeAnySelectionSaysSoAndOpensNoDialog) {
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 5); });
  script.MessageBox("No File(s) Selected", IDOK);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_GE(Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Printer ");
  EXPECT_EQ(Shown().messageBoxes[0].style, MB_ICONERROR);
  EXPECT_EQ(JobsEnded, 0);
}

// The second round does not press 104 again, yet the advice returns: the landscape choice outlives
// a cancelled dialog.
TEST_F(PrintLayoutTest, TheLandscapeAdviceComesBeforeEveryDialogAndACancelPrintsNothing) {
  std::vector<std::string> names = WriteDatedGraphs(1);
  automation::Script script;
  script.Dialog("KNOPPEN", [names](HWND dlg) {
    ChooseFiles(names);
    automation::Press(dlg, 104);
    automation::Press(dlg, 5);
  });
  script.MessageBox(print_test::kLandscapeAdvice, IDOK);
  script.PrintCancel();
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 5); });
  script.MessageBox(print_test::kLandscapeAdvice, IDOK);
  script.PrintCancel();
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(JobsEnded, 0);
}

// The file is removed after its name is listed and before the job runs. The job must still finish
// and keep the header's place, leaving out only the date and time.
TEST_F(PrintLayoutTest, AHeaderLineOfAFileThatIsGoneShowsTheNameAlone) {
  std::vector<std::string> names = WriteDatedGraphs(2);
  std::filesystem::remove(directory_ / names[1]);
  EXPECT_EQ(Run(PrintScript(names, 602, false, RecordingPage(2400, 3150))), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  Lines texts;
  for (const std::string& line : JobLines(JobLog)) {
    if (line.rfind("textout", 0) == 0) texts.push_back(line);
  }
  // Two graphs fill a page of two, so the last disk line belongs to the new page started after the
  // eject.
  EXPECT_EQ(texts, (Lines{Text(0, 3150, "Disk:KORVELTDISK"), Text(2160, 3119, "G1.PIC 01/03/1994  08:30:10"),
                          Text(2160, 3150, "G2.PIC"), Text(0, 3150, "Disk:KORVELTDISK")}));
}

}  // namespace
