// A folder of graphs as a user on Linux keeps them: long names, mixed case,
// blanks and UTF-8 beside 8.3 names. Select lists them all, Drive/Dir takes
// them, and View, Print, Pic2Prn and the caption use the whole name.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sstream>

#include "app/messages.h"
#include "files/files.h"
#include "pic/dump.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/dos.h"
#include "print/print_job.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr int kList = 101;
// Twelve characters but 14 bytes, as each accented letter takes two. The t and the blank may
// follow the escapes directly only because they are no hexadecimal digits.
const char kEte[] = "\xc3\xa9t\xc3\xa9 1994.Pic";  // "été 1994.Pic"

// Kept outside the fixture because the hook that fills it is a plain function and has no test
// object to reach.
std::string PrintedLog;

// Copies the log when a print job ends, while the printer's context is at hand; the test reads the
// copy after Run.
void KeepPrintedLog(HDC printer) { PrintedLog = RecordingLog(printer); }

// Maps the temporary folder as C: with no medium in A: or B:, and hooks the end of print jobs so
// that the printed text can be checked. WriteFolder then provides the same mixed set of names to
// whichever folder a test uses.
class LongNamesTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosResetDrives();
    DosMapDrive(3, directory_.c_str());
    DosMapDrive(1, nullptr);
    DosMapDrive(2, nullptr);
    // The path buffer, the log and the hook are globals, so they are set afresh here and the hook
    // is taken off again in TearDown.
    std::memset(DriveDir.OpenFileBuffer, 0, sizeof DriveDir.OpenFileBuffer);
    PrintedLog.clear();
    PrintJobEnded = KeepPrintedLog;
  }
  void TearDown() override {
    PrintJobEnded = nullptr;
    DosResetDrives();
    ProgramTest::TearDown();
  }

  // Real graphs under the names of the folder, each written on 13 March
  // 1994 at 10:20:30.
  void WriteFolder(const fs::path& folder) {
    fs::create_directories(folder);
    // The names differ but the content is one real graph, since these files are viewed, printed
    // and dumped and not just listed.
    const std::string graph = ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMO.PIC");
    for (const char* name : {"DISK0571_PAYROLL.PIC", "Demo graph.pic", kEte, "b.pic"}) {
      WriteFile(folder / name, graph);
      std::tm local{};
      // tm_year counts from 1900 and tm_mon from 0, so 94 and 2 mean March 1994.
      local.tm_year = 94;
      local.tm_mon = 2;
      local.tm_mday = 13;
      local.tm_hour = 10;
      local.tm_min = 20;
      local.tm_sec = 30;
      // A negative value lets mktime work out whether summer time applied, so the local time stays
      // 10:20:30 in any time zone.
      local.tm_isdst = -1;
      utimbuf times{};
      times.actime = times.modtime = std::mktime(&local);
      ASSERT_EQ(utime((folder / name).c_str(), &times), 0);
    }
    // The bitmap is a candidate for the list and is never opened here. The text file and the
    // hidden graph after it must not be listed, which leaves five rows.
    WriteFile(folder / "Scan of May.bmp", "BM");
    WriteFile(folder / "notes about graphs.txt", "x");
    WriteFile(folder / ".hidden graph.pic", graph);
  }

  static void Panel(Script& script, int command) {
    script.Dialog("KNOPPEN", [command](HWND dlg) { automation::Press(dlg, command); });
  }
};

// The print header's text as the recording log writes it.
std::string Logged(const std::string& text) {
  std::string out;
  // Bytes are taken as unsigned: a negative char would pass the first comparison and print as more
  // than two digits. The first letter of kEte becomes the eight characters \xc3\xa9.
  for (unsigned char byte : text) {
    if (byte < 0x20 || byte > 0x7E) {
      // Room for the backslash, the x, two digits and the terminator.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// Rows 1, 2 and 4 are marked, passing over B.PIC and the bitmap. Viewing shows them one after
// another in list order, and printing puts them into a single recorded job.
TEST_F(LongNamesTest, SelectListsEveryGraphAndViewAndPrintUseTheWholeNames) {
  WriteFolder(directory_);
  Names rows;
  std::vector<std::string> titles;
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [&rows](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::MarkRows(dlg, kList, {1, 2, 4});
    automation::Press(dlg, IDOK);
  });
  Panel(script, CMD_VIEW);
  // One window step for each marked graph. The click comes after the title is read, since it ends
  // the view of that graph.
  for (int i = 0; i < 3; ++i) {
    script.Window("Graph", [&titles](HWND hwnd) {
      titles.push_back(automation::WindowText(hwnd));
      automation::LeftClick(hwnd);
    });
  }
  Panel(script, CMD_PRINT);
  automation::PrintAnswer page;
  page.device = automation::PrintAnswer::Device::Recording;
  page.pageWidth = 2400;
  page.pageHeight = 3150;
  script.Print(page);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();

  // Sorted without regard to case; 8.3 names in upper case as before.
  EXPECT_EQ(rows, (Names{"B.PIC", "Demo graph.pic", "DISK0571_PAYROLL.PIC", "Scan of May.bmp", kEte}));
  EXPECT_EQ(titles, (Names{"Demo graph.pic", "DISK0571_PAYROLL.PIC", kEte}));
  // After the last view its name remains, with the accented letters as they were.
  EXPECT_STREQ(App.ViewName, kEte);

  // One header line for each graph, the whole name with its date.
  Names headers;
  std::istringstream log(PrintedLog);
  for (std::string line; std::getline(log, line);) {
    // Other text of the graphs is in the log too, so only text lines with the date and time of the
    // files count as headers.
    if (line.rfind("textout ", 0) == 0 && line.find("/03/1994  10:20:30\"") != std::string::npos) {
      // The name is what stands between the opening quote and the blank before the date.
      headers.push_back(line.substr(line.find('"') + 1, line.find(" 13/03/1994") - line.find('"') - 1));
    }
  }
  std::sort(headers.begin(), headers.end());
  EXPECT_EQ(headers, (Names{"DISK0571_PAYROLL.PIC", "Demo graph.pic", Logged(kEte)}));
}

// The folder name has a blank and the file name has accented letters. The file table, the caption,
// the path buffer and the title of the viewer must all carry the name unchanged.
TEST_F(LongNamesTest, DriveDirTakesALongNameWholeForTheCaptionAndTheViewer) {
  WriteFolder(directory_ / "My Graphs");
  std::string title;
  Script script;
  Panel(script, CMD_DRIVEDIR);
  script.OpenFile(std::string("C:\\My Graphs\\") + kEte);
  Panel(script, CMD_VIEW);
  script.Window("Graph", [&title](HWND hwnd) {
    title = automation::WindowText(hwnd);
    automation::LeftClick(hwnd);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(App.FileTable.at(0), kEte);
  EXPECT_STREQ(App.CaptionName, kEte);
  EXPECT_STREQ(DriveDir.OpenFileBuffer, (std::string("C:\\My Graphs\\") + kEte).c_str());
  EXPECT_EQ(title, kEte);
  std::vector<std::string> captions = MainCaptions();
  EXPECT_NE(std::find_if(captions.begin(), captions.end(),
                         [](const std::string& c) { return c.rfind(std::string(kEte) + "   (", 0) == 0; }),
            captions.end());
}

// A graph deep in folders of long names: its path is longer than the 256
// bytes that paths had, and Drive/Dir takes it all the same.
TEST_F(LongNamesTest, DriveDirTakesAFileDeepInLongFolders) {
  // The host path and the DOS path are built side by side. A folder name has 45 characters, 46
  // with its backslash, so six of them, the drive and the file name come to 2 + 276 + 21 = 299.
  fs::path deep = directory_;
  std::string dosPath = "C:";
  for (int i = 0; i < 6; ++i) {
    const std::string folder = "Graphs of the year 199" + std::to_string(i) + " and what came of them";
    deep /= folder;
    dosPath += "\\" + folder;
  }
  WriteFolder(deep);
  dosPath += "\\DISK0571_PAYROLL.PIC";
  // Guards the test itself: with shorter folder names it would pass without trying a long path.
  ASSERT_GT(dosPath.size(), 256u);
  Script script;
  Panel(script, CMD_DRIVEDIR);
  script.OpenFile(dosPath);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(Shown().messageBoxes.size(), 1u);  // the quit question only
  EXPECT_STREQ(DriveDir.OpenFileBuffer, dosPath.c_str());
  EXPECT_STREQ(CurrentFile(), "DISK0571_PAYROLL.PIC");
  EXPECT_EQ(App.SelectedCount, 1);
}

// Row 1 is Demo graph.pic. What Pic2Prn writes from the panel is compared with a dump made by
// calling DumpPicToText directly on the same file.
TEST_F(LongNamesTest, Pic2PrnDumpsTheGraphOfALongName) {
  WriteFolder(directory_);
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [](HWND dlg) {
    automation::MarkRows(dlg, kList, {1});
    automation::Press(dlg, IDOK);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) {
    // The editor does not exist, so the run ends in the error box and PIC.PRN stays for the
    // comparison.
    automation::Type(dlg, 122, "NO-SUCH-EDITOR");
    automation::Press(dlg, CMD_PIC2PRN);
  });
  script.MessageBox("Exec failed; error code = 2", IDOK);
  script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
  script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_STREQ(CurrentFile(), "Demo graph.pic");
  // Names relative to the current directory, which is drive C:'s root.
  ASSERT_EQ(DumpPicToText(nullptr, "Demo graph.pic", "EXPECTED.PRN"), 1);
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), ReadFile(directory_ / "EXPECTED.PRN"));
  // Two empty files would be equal as well, so the listing must also have content.
  EXPECT_FALSE(ReadFile(directory_ / "PIC.PRN").empty());
}

}  // namespace
