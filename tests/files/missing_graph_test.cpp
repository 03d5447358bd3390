// A graph that is not there, reached as a user reaches it: a name typed in
// Drive/Dir's dialog that names no file, or a graph deleted after Select.
// View says which file it cannot open, and why, instead of a white window,
// and goes on with the graphs that are there.
#include <algorithm>
#include <string>
#include <vector>

#include "app/messages.h"
#include "platform/kernel/dos.h"
#include "tests/app/program_test.h"
#include "tests/graph/pic_builder.h"

namespace {

using automation::Script;

// Runs the whole program against a scripted user and checks what View does with graphs it cannot
// open. Each test writes small graphs into directory_, queues the expected dialogs, windows and
// message boxes in a Script, and only then calls Run, which plays them. The checks afterwards read
// Shown() and what the handlers collected by reference, so those variables must outlive Run.
class MissingGraphTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosResetDrives();
    DosMapDrive(3, directory_.c_str());
  }
  void TearDown() override {
    DosResetDrives();
    ProgramTest::TearDown();
  }
  void WriteGraph(const std::filesystem::path& path) {
    // The rectangle covers the middle half of the 3200 by 2300 world each way: 800 to 2400 across,
    // 575 to 1725 up.
    std::vector<unsigned char> bytes =
        PicBuilder().Color(12).Fill({{800, 575}, {2400, 575}, {2400, 1725}, {800, 1725}}).End().Bytes();
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  static void Panel(Script& script, int command) {
    script.Dialog("KNOPPEN", [command](HWND dlg) { automation::Press(dlg, command); });
  }
  std::vector<std::string> GraphWindows() {
    std::vector<std::string> titles;
    for (const std::string& window : Shown().windows) {
      if (window == "Graph") titles.push_back(window);
    }
    return titles;
  }
};

TEST_F(MissingGraphTest, ANameTypedInDriveDirThatNamesNoFileIsReportedByView) {
  std::filesystem::create_directory(directory_ / "tiefer");
  WriteGraph(directory_ / "tiefer" / "RETN.PIC");
  Script script;
  Panel(script, CMD_DRIVEDIR);
  // The directory exists and holds RETN.PIC, but tieferretn, the part after the backslash, matches
  // nothing in it; with .PIC added it becomes the name in the message.
  script.OpenFile("tiefer\\tieferretn");
  Panel(script, CMD_VIEW);
  script.MessageBox("Unable to open file 'tieferretn.PIC': No such file or directory", IDOK);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_STREQ(CurrentFile(), "tieferretn.PIC");
  ASSERT_GE(Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Open error");
  EXPECT_EQ(Shown().messageBoxes[0].style, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(GraphWindows().empty());
}

TEST_F(MissingGraphTest, AGraphDeletedAfterSelectIsReportedAndTheOthersShow) {
  for (const char* name : {"A.PIC", "B.PIC", "C.PIC"}) WriteGraph(directory_ / name);
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [this](HWND dlg) {
    automation::MarkRows(dlg, 101, {0, 1, 2});
    automation::Press(dlg, IDOK);
    // Removed after OK is pressed, so B.PIC is already selected when View comes to it.
    std::filesystem::remove(directory_ / "B.PIC");
  });
  Panel(script, CMD_VIEW);
  std::vector<std::string> shown;
  auto next = [&shown](HWND hwnd) {
    char title[64] = "";
    GetWindowText(hwnd, title, sizeof title);
    shown.push_back(title);
    // The click takes the viewer on: from A.PIC to the failed opening of B.PIC, and so to C.PIC.
    automation::LeftClick(hwnd);
  };
  script.Window("Graph", next);
  script.MessageBox("Unable to open file 'B.PIC': No such file or directory", IDOK);
  script.Window("Graph", next);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(shown, (std::vector<std::string>{"A.PIC", "C.PIC"}));
}

}  // namespace
