// Files and disks as a user works them, in the real program: Select from
// the panel, Drive/Dir through the open dialog, A: and B:, and the disk's
// label in the caption and through DiskName. Drive C: is a temporary tree.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/messages.h"
#include "files/files.h"
#include "platform/kernel/dos.h"
#include "tests/files/fat_image.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;
namespace fs = std::filesystem;

// Control ids inside LISTSELECT: 101 is the list box whose rows the tests read and mark, 102 the
// button that copies the marked file to the head of the list.
constexpr int kList = 101;
constexpr int kCopyToFirst = 102;

// Drives the whole program from a script. A test queues its answers in the order in which the
// program will ask, and Run then plays them, so handlers run inside Run and not where they are
// written. KNOPPEN, the panel, comes back after a command, which is why a further command needs a
// further Panel step and QuitWithYes stands last. After Run the tests look at the globals App and
// DriveDir, at what was shown, and at the files on disk.
class FilesTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The drive table is global to the process, so it is reset before the mappings of this test
    // are made.
    DosResetDrives();
    // Drives count from 1 for A:, so 3 is C:. The temporary folder becomes its root: directory_ /
    // "Data" answers to C:\DATA.
    DosMapDrive(3, directory_.c_str());
    // No medium in A: or B:, whatever the machine has.
    DosMapDrive(1, nullptr);
    DosMapDrive(2, nullptr);
    // DriveDir is global too, and a picked path stays in its buffer after a run. Without the
    // clearing, a test could start from the path that an earlier one picked.
    std::memset(DriveDir.OpenFileBuffer, 0, sizeof DriveDir.OpenFileBuffer);
  }
  void TearDown() override {
    // The mapping points into directory_, so it goes before the base class takes down its own
    // part.
    DosResetDrives();
    ProgramTest::TearDown();
  }

  // Creates the parent folders first, so that a test can name a file in a folder that does not
  // exist yet. The content is a single byte, enough where only names matter.
  void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    WriteFile(path, "x");
  }
  void TouchAll(const fs::path& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) Touch(folder / name);
  }

  // Queues one press on the panel. The command is captured by value because the handler runs
  // later, when this function has long returned.
  static void Panel(Script& script, int command) {
    script.Dialog("KNOPPEN", [command](HWND dlg) { automation::Press(dlg, command); });
  }
  // A Select whose user marks rows and presses OK; rows seen are kept.
  static void SelectRows(Script& script, std::vector<int> rows, std::vector<std::string>* seen = nullptr) {
    Panel(script, CMD_SELECT);
    // The rows are copied into the handler, but seen is kept as a pointer, so the vector behind it
    // must live until Run has returned.
    script.Dialog("LISTSELECT", [rows, seen](HWND dlg) {
      // The rows are read before anything is marked or pressed, while the list is still as the
      // program filled it.
      if (seen != nullptr) *seen = automation::ListRows(dlg, kList);
      automation::MarkRows(dlg, kList, rows);
      automation::Press(dlg, IDOK);
    });
  }
  // The sizes are compared first: with a tail longer than the text, the unsigned subtraction would
  // wrap and compare would throw.
  static bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  // Takes the first SelectedCount entries as row numbers counted from 0. App.Selection must hold
  // at least that many, or the end iterator would lie beyond the vector.
  std::vector<int> Selection() {
    return std::vector<int>(App.Selection.begin(), App.Selection.begin() + App.SelectedCount);
  }
};

// ---- Select ----------------------------------------------------------------

TEST_F(FilesTest, SelectListsSortedCandidatesAndTakesTheMarkedRows) {
  // Written out of order, so that the sorting shows. NOTES.TXT has no graph extension and SUB.PIC,
  // made next, is a directory, so neither may appear among the rows; LONGERNAME.PIC must, though
  // its name has more than eight characters.
  TouchAll(directory_, {"B.PIC", "A.BMP", "A.PIC", "C.RLE", "NOTES.TXT", "LONGERNAME.PIC"});
  fs::create_directory(directory_ / "SUB.PIC");
  std::vector<std::string> rows;
  Script script;
  SelectRows(script, {1, 3}, &rows);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();

  EXPECT_EQ(rows, (std::vector<std::string>{"A.BMP", "A.PIC", "B.PIC", "C.RLE", "LONGERNAME.PIC"}));
  EXPECT_EQ(Selection(), (std::vector<int>{1, 3}));
  EXPECT_EQ(App.Selection.size(), 2u);
  // Two marked files choose the layout of two graphs a page, which is panel button 602.
  EXPECT_EQ(App.PanelChoice, 602);
  EXPECT_EQ(App.GraphsPerPage, 2);
  EXPECT_EQ(App.FilesChosen, 1);
  // The current file is the first marked row, row 1, and not the first row of the list, A.BMP.
  EXPECT_STREQ(CurrentFile(), "A.PIC");
  EXPECT_EQ(App.FileCount, 0);
  EXPECT_EQ(Shown().dialogs, (std::vector<std::string>{"KNOPPEN", "LISTSELECT", "KNOPPEN"}));
}

// The number of marked files is rounded up to the next layout of 1, 2, 6 or 12 graphs a page, and
// the panel button is 600 plus that layout. Three files give 606 and 6, seven give 612 and 12. The
// cases stand on both sides of the steps from 2 to 6 and from 6 to 12.
TEST_F(FilesTest, GraphsPerPageFollowTheNumberOfMarkedFiles) {
  // Counting from 10 gives G10.PIC to G21.PIC, twelve names of the same width and enough rows for
  // the largest case.
  for (int i = 0; i < 12; ++i) Touch(directory_ / ("G" + std::to_string(10 + i) + ".PIC"));
  struct Case {
    int marked, panelChoice, graphsPerPage;
  } cases[] = {{1, 601, 1}, {2, 602, 2}, {3, 606, 6}, {6, 606, 6}, {7, 612, 12}, {12, 612, 12}};
  for (const Case& c : cases) {
    // App outlives a run, so a case would otherwise begin with the selection and layout of the one
    // before it.
    ResetAppState();
    std::vector<int> rows;
    for (int i = 0; i < c.marked; ++i) rows.push_back(i);
    Script script;
    SelectRows(script, rows);
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
    EXPECT_EQ(App.SelectedCount, c.marked);
    EXPECT_EQ(App.PanelChoice, c.panelChoice) << c.marked;
    EXPECT_EQ(App.GraphsPerPage, c.graphsPerPage) << c.marked;
  }
}

// The sorted list is A.BMP, A.PIC, B.PIC, C.RLE. Copying row 2 puts a second B.PIC at row 0 and
// moves the others down by one, so the original, still marked, is now row 3. OK then gives the
// selection {3}, or {0, 3} when the copy is marked as well. In both cases the current file is
// B.PIC.
TEST_F(FilesTest, CopyToFirstPositionPutsTheMarkedFileAtTheHead) {
  TouchAll(directory_, {"B.PIC", "A.BMP", "A.PIC", "C.RLE"});
  struct Case {
    std::vector<int> extraMarks;  // marked after the copy, before OK
    std::vector<int> selection;
  } cases[] = {{{}, {3}}, {{0, 3}, {0, 3}}};
  for (const Case& c : cases) {
    ResetAppState();
    std::vector<std::string> rowsAfter;
    std::vector<int> marksAfter;
    Script script;
    Panel(script, CMD_SELECT);
    // Capturing by reference works here because the handler runs within Run, in the same pass of
    // the loop as the variables it fills.
    script.Dialog("LISTSELECT", [&](HWND dlg) {
      automation::MarkRows(dlg, kList, {2});
      automation::Press(dlg, kCopyToFirst);
      // Rows and marks are read between the copy and OK, since they belong to the open dialog.
      rowsAfter = automation::ListRows(dlg, kList);
      marksAfter = automation::MarkedRows(dlg, kList);
      if (!c.extraMarks.empty()) automation::MarkRows(dlg, kList, c.extraMarks);
      automation::Press(dlg, IDOK);
    });
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
    EXPECT_EQ(rowsAfter, (std::vector<std::string>{"B.PIC", "A.BMP", "A.PIC", "B.PIC", "C.RLE"}));
    EXPECT_EQ(marksAfter, std::vector<int>{3});
    EXPECT_EQ(Selection(), c.selection);
    EXPECT_STREQ(CurrentFile(), "B.PIC");
    // The copy is in the program's own table too, not just in the list box: five entries, with
    // C.RLE moved from index 3 to 4.
    EXPECT_EQ(App.FileTable.at(0), "B.PIC");
    EXPECT_EQ(App.FileTable.at(4), "C.RLE");
  }
}

// With no mark there is nothing to copy: the rows stay as they were and no message appears. OK
// without a mark then counts as no choice, so FilesChosen stays 0.
TEST_F(FilesTest, CopyToFirstPositionWithNoRowMarkedDoesNothing) {
  TouchAll(directory_, {"B.PIC", "A.PIC"});
  std::vector<std::string> rows;
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    automation::Press(dlg, kCopyToFirst);
    rows = automation::ListRows(dlg, kList);
    // Escape is no way out of this dialog either.
    automation::Key(dlg, VK_ESCAPE);
    // This press needs the dialog to be still open after the Escape.
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(rows, (std::vector<std::string>{"A.PIC", "B.PIC"}));
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_EQ(App.FilesChosen, 0);
  // The quit question is the only box, so neither the copy without a mark nor the Escape brought
  // up a message.
  ASSERT_EQ(Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(Shown().messageBoxes[0].text, "Quit Korvelt ?");
}

TEST_F(FilesTest, SecondSelectListsTheDirectoryAnew) {
  TouchAll(directory_, {"A.PIC", "B.PIC", "C.PIC", "D.PIC"});
  std::vector<std::string> first, second;
  Script script;
  SelectRows(script, {0, 1, 2}, &first);
  // Between the two, the user removes three of the files.
  script.Dialog("KNOPPEN", [this](HWND dlg) {
    // The files go while the panel is up, after the first list was taken and before the second
    // Select is pressed. A list kept from the first time would still show them.
    for (const char* name : {"A.PIC", "B.PIC", "C.PIC"}) fs::remove(directory_ / name);
    automation::Press(dlg, CMD_SELECT);
  });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    second = automation::ListRows(dlg, kList);
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(first, (std::vector<std::string>{"A.PIC", "B.PIC", "C.PIC", "D.PIC"}));
  EXPECT_EQ(second, std::vector<std::string>{"D.PIC"});
  // Nothing marked: the selection is empty, the earlier choice stays, and
  // the current file is the first name of the list just shown.
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_EQ(App.FilesChosen, 1);
  // 606 comes from the three files marked in the first Select.
  EXPECT_EQ(App.PanelChoice, 606);
  EXPECT_STREQ(CurrentFile(), "D.PIC");
}

// The files have lower or mixed case on the host, but 8.3 names are listed in upper case. The name
// from the list must still open the host file, which the bytes read through DosFileOpen prove.
TEST_F(FilesTest, MixedCaseHostNamesAnswerToTheirDosNames) {
  TouchAll(directory_, {"graph1.pic", "Demo.Bmp", "scan.rle"});
  // Replaces the single byte from TouchAll with a text that can be recognised.
  WriteFile(directory_ / "graph1.pic", "graph bytes");
  std::vector<std::string> rows;
  Script script;
  SelectRows(script, {1}, &rows);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(rows, (std::vector<std::string>{"DEMO.BMP", "GRAPH1.PIC", "SCAN.RLE"}));
  ASSERT_STREQ(CurrentFile(), "GRAPH1.PIC");
  FILE* file = DosFileOpen(CurrentFile(), "rb");
  ASSERT_NE(file, nullptr);
  // The text has 11 bytes, so the zeroed array leaves a terminator behind it for the string
  // comparison.
  char bytes[16] = {};
  EXPECT_EQ(std::fread(bytes, 1, 11, file), 11u);
  std::fclose(file);
  EXPECT_STREQ(bytes, "graph bytes");
}

// ---- Drive/Dir, A:, B: -----------------------------------------------------

TEST_F(FilesTest, DriveDirPicksAFileInAnotherDirectory) {
  // On the host the names are in mixed case; the dialog below is given them in upper case, as a
  // DOS path.
  Touch(directory_ / "Data" / "graph1.pic");
  std::string cwdOnPanel, captionOnPanel;
  Script script;
  Panel(script, CMD_DRIVEDIR);
  script.OpenFile("C:\\DATA\\GRAPH1.PIC");
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    char cwd[80];
    // The directory is asked for while the panel is up, because quitting goes back to the start
    // directory and the pick's effect on it would be lost.
    cwdOnPanel = _getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    automation::Press(dlg, CMD_QUIT);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();

  EXPECT_EQ(App.FileTable.at(0), "GRAPH1.PIC");
  EXPECT_STREQ(App.CaptionName, "GRAPH1.PIC");
  EXPECT_STREQ(CurrentFile(), "GRAPH1.PIC");
  // A file picked through the dialog counts as a selection of one, with the same panel choice and
  // layout as one marked row in Select.
  EXPECT_EQ(App.SelectedCount, 1);
  EXPECT_EQ(App.PanelChoice, 601);
  EXPECT_EQ(App.GraphsPerPage, 1);
  EXPECT_EQ(App.FilesChosen, 1);
  EXPECT_EQ(cwdOnPanel, "C:\\DATA");
  EXPECT_STREQ(DriveDir.OpenFileBuffer, "C:\\DATA\\GRAPH1.PIC");

  // The caption names the file, then is rebuilt without it; every repaint
  // shows the name again.
  std::vector<std::string> captions = MainCaptions();
  bool named = false;
  for (const std::string& caption : captions) {
    // rfind with position 0 matches only at the start of the string, so this asks whether the
    // caption begins with the name.
    if (caption.rfind("GRAPH1.PIC   (", 0) == 0) named = true;
  }
  EXPECT_TRUE(named);
  // A caption that begins with the blanks and the bracket is one built without a file name.
  EXPECT_NE(std::find_if(captions.begin(), captions.end(),
                         [](const std::string& c) { return c.rfind("   (", 0) == 0; }),
            captions.end());

  // Quitting returns to the start directory and writes the settings there.
  EXPECT_TRUE(fs::exists(directory_ / "KORVELT.SET"));
  EXPECT_FALSE(fs::exists(directory_ / "Data" / "KORVELT.SET"));
  EXPECT_EQ(fs::current_path(), directory_);
}

// A link to a graph in another folder is picked as the link: its name and
// its folder, where the commands then find it.
TEST_F(FilesTest, DriveDirKeepsTheNameOfAPickedLink) {
  fs::create_directories(directory_ / "ARCHIVE");
  // A real graph is needed here, since Pic2Prn has to read it and write its listing.
  WriteFile(directory_ / "ARCHIVE" / "REAL.PIC", ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PIC"));
  fs::create_directories(directory_ / "DATA");
  // The target is relative to the folder of the link, DATA, and not to the current directory.
  fs::create_symlink("../ARCHIVE/REAL.PIC", directory_ / "DATA" / "LINK.PIC");
  std::string cwdOnPanel;
  Script script;
  Panel(script, CMD_DRIVEDIR);
  script.OpenFile("C:\\DATA\\LINK.PIC");
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    char cwd[80];
    cwdOnPanel = _getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    // An editor that cannot start: the listing is all that is looked at.
    automation::Type(dlg, 122, "NO_SUCH_EDITOR.EXE");
    // With the editor missing the run goes on to the error box, but the listing has been written
    // by then.
    automation::Press(dlg, CMD_PIC2PRN);
  });
  script.MessageBox("Exec failed; error code = 2", IDOK);
  // Standing answers take the place of a fixed number of steps for the panel and the quit question
  // after the failed start.
  script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
  script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(App.FileTable.at(0), "LINK.PIC");
  EXPECT_STREQ(App.CaptionName, "LINK.PIC");
  EXPECT_EQ(cwdOnPanel, "C:\\DATA");
  EXPECT_STREQ(DriveDir.OpenFileBuffer, "C:\\DATA\\LINK.PIC");
  // Pic2Prn found the graph through the link and listed it there.
  EXPECT_NE(ReadFile(directory_ / "DATA" / "PIC.PRN").find("END;\r\n"), std::string::npos);
  // The link must still be a link, not a file written in its place.
  EXPECT_TRUE(fs::is_symlink(directory_ / "DATA" / "LINK.PIC"));
}

TEST_F(FilesTest, TypedNameWithoutExtensionGetsPic) {
  Touch(directory_ / "GRAPH2.PIC");
  Script script;
  Panel(script, CMD_DRIVEDIR);
  // A bare name is looked up in the current directory, here the root of C:, and gets the extension
  // .PIC before it reaches the table and the caption.
  script.OpenFile("GRAPH2");
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(App.FileTable.at(0), "GRAPH2.PIC");
  EXPECT_STREQ(App.CaptionName, "GRAPH2.PIC");
}

// An empty name given to the open dialog stands for Cancel. The selection of three is dropped, but
// the file table, FilesChosen and the layout for three files, 606, stay as Select left them.
TEST_F(FilesTest, CancelAfterASelectOfSeveralClearsTheSelectionOnly) {
  TouchAll(directory_, {"A.PIC", "B.PIC", "C.PIC"});
  Script script;
  SelectRows(script, {0, 1, 2});
  Panel(script, CMD_DRIVEDIR);
  script.OpenFile("");
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_TRUE(App.Selection.empty());
  EXPECT_EQ(App.FilesChosen, 1);
  EXPECT_EQ(App.PanelChoice, 606);
  EXPECT_EQ(App.FileTable.at(0), "A.PIC");
  // A cancel is no failure: no message.
  EXPECT_EQ(Shown().messageBoxes.size(), 1u);
}

TEST_F(FilesTest, SecondDriveDirStartsFromThePreviousPath) {
  Touch(directory_ / "Data" / "ONE.PIC");
  Touch(directory_ / "Data" / "TWO.PIC");
  Script script;
  Panel(script, CMD_DRIVEDIR);
  script.OpenFile("C:\\DATA\\ONE.PIC");
  std::string bufferAtSecond;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    // Read before the second dialog opens, so it shows what the first pick left behind.
    bufferAtSecond = DriveDir.OpenFileBuffer;
    automation::Press(dlg, CMD_DRIVEDIR);
  });
  // Relative to the directory the first pick left current.
  script.OpenFile("TWO.PIC");
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(bufferAtSecond, "C:\\DATA\\ONE.PIC");
  EXPECT_STREQ(DriveDir.OpenFileBuffer, "C:\\DATA\\TWO.PIC");
  EXPECT_STREQ(CurrentFile(), "TWO.PIC");
}

// A: and B: without a medium change nothing, and each says so.
TEST_F(FilesTest, DriveAWithoutMediumChangesNothing) {
  TouchAll(directory_, {"A.PIC", "B.PIC"});
  fs::create_directory(directory_ / "work");
  // The program starts in a subfolder, so a fallback to the root of C: would show as a changed
  // directory.
  fs::current_path(directory_ / "work");
  Script script;
  Panel(script, CMD_DRIVE_A);
  script.MessageBox("No disk in drive A:", IDOK);
  // Offered a disk image for the empty drive, the user cancels.
  script.OpenFile("");
  std::string cwd;
  unsigned drive = 0;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    char buffer[80];
    cwd = _getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    // _dos_getdrive counts from 1 for A:, so C: gives 3.
    _dos_getdrive(&drive);
    automation::Press(dlg, CMD_DRIVE_B);
  });
  script.MessageBox("No disk in drive B:", IDOK);
  script.OpenFile("");
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(cwd, "C:\\WORK");
  EXPECT_EQ(drive, 3u);
  EXPECT_EQ(App.FilesChosen, 0);
  // Two notices, for A: and B:, and the quit question. The loop below checks the first two only.
  ASSERT_EQ(Shown().messageBoxes.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(Shown().messageBoxes[i].caption, "Drive");
    EXPECT_EQ(Shown().messageBoxes[i].style, static_cast<UINT>(MB_ICONINFORMATION));
  }
  EXPECT_EQ(fs::current_path(), directory_ / "work");
}

TEST_F(FilesTest, DriveAGoesToTheMediumRootAndShowsItsLabel) {
  // mkdtemp writes the final name over the six X's, so the pattern must be a writable array.
  char pattern[] = "/tmp/korvelt-floppy-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path floppy = fs::canonical(pattern);
  fs::create_directory(floppy / "deep");
  // The diskette in A: is a FAT medium with its own label.
  const fs::path image = floppy.string() + ".img";
  // The folder serves as the content of A:, while the label comes from this image. The two are
  // tied together by the drive number in the calls below.
  ASSERT_TRUE(fat_image::Make(image, "FLOPPY"));
  DosMapDrive(1, floppy.c_str());
  DosDeclareFatMedium(1, image.c_str());
  std::string cwd;
  Script script;
  Panel(script, CMD_DRIVE_A);
  // The caption shows the new drive's label at the main window's next
  // repaint: the About box gives it one.
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    char buffer[80];
    cwd = _getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    InvalidateRect(GetParent(dlg), nullptr, TRUE);
    automation::Press(dlg, CMD_ABOUT);
  });
  script.Dialog("ABOUTBOX", [](HWND dlg) { automation::Press(dlg, IDOK); });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(cwd, "A:\\");
  bool shown = false;
  // The label is filled up with blanks to 11 characters, so FLOPPY is followed by five. All
  // captions are searched, since later ones can show the label of another drive.
  for (const std::string& caption : MainCaptions())
    shown = shown || EndsWith(caption, "   Disk name: FLOPPY     ");
  EXPECT_TRUE(shown);
  // Quitting brings the program back to C: and its start directory.
  EXPECT_EQ(fs::current_path(), directory_);
  EXPECT_TRUE(fs::exists(directory_ / "KORVELT.SET"));
  fs::remove_all(floppy);
  fs::remove(image);
}

// ---- Volume label ------------------------------------------------------------

TEST_F(FilesTest, CaptionShowsTheLabelWithItsTrailingBlanks) {
  // DATA is filled up to the 11 characters of a volume label, so seven blanks follow it in the
  // caption and in App.VolumeLabel alike.
  ASSERT_EQ(DosSetVolumeLabel(3, "DATA"), 0);
  Script script;
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  std::vector<std::string> captions = MainCaptions();
  ASSERT_FALSE(captions.empty());
  EXPECT_TRUE(EndsWith(captions.back(), "   Disk name: DATA       ")) << captions.back();
  EXPECT_STREQ(App.VolumeLabel, "DATA       ");
}

// A label holds 11 bytes, filled up with blanks. ABC gets eight blanks, and sixteen letters are
// cut after K. The third name is 8 bytes long, as its two accented letters take two each, and gets
// three blanks. In the fourth, ten letters and a two-byte one make 12 bytes; a cut at 11 would
// split the last letter, so it is dropped whole and a blank takes its place.
TEST_F(FilesTest, DiskNameRenamesTheLabel) {
  struct Case {
    const char* typed;
    const char* label;
    const char* message;  // besides the quit question
  } cases[] = {
      {"ABC", "ABC        ", nullptr},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJK", nullptr},
      // Eleven bytes, cut between characters.
      {"\xc3\x89T\xc3\x89 94", "\xc3\x89T\xc3\x89 94   ", nullptr},
      {"AAAAAAAAAA\xc3\x89", "AAAAAAAAAA ", nullptr},
      // OK on an empty entry changes nothing.
      {"", "DATA       ", nullptr},
      // A name that DOS refuses leaves the label, and the user is told.
      {"A.B", "DATA       ", "Volumelabel failed: Invalid characters in volume label"},
  };
  for (const Case& c : cases) {
    ResetAppState();
    // Set again for each case, because the case before may have renamed the label.
    ASSERT_EQ(DosSetVolumeLabel(3, "DATA"), 0);
    std::string shownInEdit;
    Script script;
    Panel(script, CMD_DISKNAME);
    script.Dialog("INPUTDIALOG", [&](HWND dlg) {
      shownInEdit = automation::ItemText(dlg, 101);
      automation::Type(dlg, 101, c.typed);
      automation::Press(dlg, IDOK);
    });
    if (c.message != nullptr) script.MessageBox(c.message, IDOK);
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
    // The entry field starts with the present label, trailing blanks included.
    EXPECT_EQ(shownInEdit, "DATA       ");
    EXPECT_EQ(DosGetVolumeLabel(3), c.label) << c.typed;
    // One box is the quit question; the second is there only when DOS refused the name.
    EXPECT_EQ(Shown().messageBoxes.size(), c.message != nullptr ? 2u : 1u) << c.typed;
  }
}

TEST_F(FilesTest, CancelOnDiskNameKeepsTheLabel) {
  ASSERT_EQ(DosSetVolumeLabel(3, "DATA"), 0);
  Script script;
  Panel(script, CMD_DISKNAME);
  script.Dialog("INPUTDIALOG", [](HWND dlg) {
    automation::Type(dlg, 101, "OTHER");
    automation::Press(dlg, IDCANCEL);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  // The label of a mapped folder is kept in a file, without the blanks and with a newline. It is
  // read directly here, so that the comparison sees what is on disk.
  EXPECT_EQ(ReadFile(DosUserLabelFile(3)), "DATA\n");
}

// A disk without a label: DiskName starts LABEL. The program is looked for
// beside the test and on PATH; a stand-in on PATH notes what it was given,
// so the machine's own disk is never labelled.
class LabelProgramTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    char pattern[] = "/tmp/korvelt-fakelabel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tools_ = fs::canonical(pattern);
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (tools_.string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    // PATH is put back before the folder it names is removed.
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(tools_);
    FilesTest::TearDown();
  }
  void InstallStandIn() {
    fs::path script = tools_ / "LABEL";
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$KORVELT_SHOW\" > '" + tools_.string() +
                          "/show'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + tools_.string() +
                          "/args.tmp'\nmv '" + tools_.string() + "/args.tmp' '" + tools_.string() +
                          "/args'\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  // The started program runs beside the test, so its result may come after Run has returned. The
  // wait looks for args every 50 ms, at most 200 times, about 10 seconds in all.
  std::string WaitForArguments() {
    for (int i = 0; i < 200 && !fs::exists(tools_ / "args"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ReadFile(tools_ / "args");
  }
  // Runs DiskName on a disk without a label and takes the warning that comes before LABEL is
  // started. It serves both tests below, whether the start succeeds or fails.
  void RunDiskName(const char* typed) {
    Script script;
    Panel(script, CMD_DISKNAME);
    script.Dialog("INPUTDIALOG", [typed](HWND dlg) {
      automation::Type(dlg, 101, typed);
      automation::Press(dlg, IDOK);
    });
    script.MessageBox("Do not panic\nscreen will be blackened", IDOK);
    // A standing answer, since this box comes only when LABEL cannot be started. The tests check
    // afterwards which boxes were shown.
    script.AlwaysMessageBox("Volumelabel failed, program LABEL not found?", IDOK);
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
  }

  fs::path tools_;
  std::string savedPath_;
};

TEST_F(LabelProgramTest, DiskWithoutLabelStartsLabelWithDriveAndName) {
  InstallStandIn();
  fs::create_directory(directory_ / "dos");
  RunDiskName("NEW");
  // An ASSERT, because the lines below index the first two boxes and must not run without them.
  ASSERT_GE(Shown().messageBoxes.size(), 2u);
  const automation::MessageBoxShown& warning = Shown().messageBoxes[0];
  EXPECT_EQ(warning.text, "Do not panic\nscreen will be blackened");
  EXPECT_EQ(warning.caption, "Disk labeling ");
  EXPECT_EQ(warning.style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(Shown().messageBoxes[1].text, "Quit Korvelt ?");
  EXPECT_NE(LastShellExecuteProcess(), 0);
  // Two arguments, the drive and the typed name, each on its own line. The wait also makes it
  // certain that show can be read next.
  EXPECT_EQ(WaitForArguments(), "C:\nNEW\n");
  // Started minimized, as DiskName asks.
  EXPECT_EQ(ReadFile(tools_ / "show"), "minimized");
}

// InstallStandIn is not called, so the tools folder is empty, and PATH is cut down to that folder
// alone. TearDown brings the full PATH back.
TEST_F(LabelProgramTest, LabelThatCannotBeStartedIsReported) {
  // Neither beside the test nor on PATH.
  setenv("PATH", tools_.c_str(), 1);
  fs::create_directory(directory_ / "dos");
  RunDiskName("NEW");
  // The warning comes before the attempt, so a failed start shows three boxes: warning, error and
  // quit question.
  ASSERT_EQ(Shown().messageBoxes.size(), 3u);
  EXPECT_EQ(Shown().messageBoxes[0].text, "Do not panic\nscreen will be blackened");
  EXPECT_EQ(Shown().messageBoxes[1].text, "Volumelabel failed, program LABEL not found?");
  EXPECT_EQ(Shown().messageBoxes[1].caption, "Error");
  EXPECT_EQ(Shown().messageBoxes[1].style, MB_OK | MB_ICONERROR);
  // A failed start must not leave a label behind by another way.
  EXPECT_FALSE(fs::exists(DosUserLabelFile(3)));
}

// Without a label ReadVolumeLabel leaves the buffer as the caller emptied it; with one it writes
// the 11 padded characters and a terminator. FindVolumeLabel gives a null pointer when there is
// nothing to find, as for A: without a medium.
TEST_F(FilesTest, ReadVolumeLabelLeavesAnEmptiedBufferEmptyWithoutLabel) {
  char buffer[14] = "";
  ReadVolumeLabel(3, buffer);
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(DosSetVolumeLabel(3, "DATA"), 0);
  ReadVolumeLabel(3, buffer);
  EXPECT_STREQ(buffer, "DATA       ");
  // Built from exactly 11 characters, so the comparison does not depend on a terminator after
  // them.
  EXPECT_EQ(std::string(FindVolumeLabel(3), 11), "DATA       ");
  EXPECT_EQ(FindVolumeLabel(1), nullptr);
}

}  // namespace
