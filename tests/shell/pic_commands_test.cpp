// Pic2Prn and Prn2Pic as a user works them from the control panel: the
// listing opened in the editor, the messages, and the compiled file becoming
// the current one.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "app/messages.h"
#include "pic/dump.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;

class PicCommandsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    record_ = directory_ / "editor-record.txt";
    setenv("KORVELT_ARGV_RECORD", record_.c_str(), 1);
  }

  void SelectOne(const char* name) {
    SetFileTableEntry(0, name);
    App.FileCount = 1;
    App.Selection = {0};
    App.SelectedCount = 1;
  }

  // The panel with the editor's name typed in, then the button pressed.
  static void PressWithEditor(Script& script, const std::string& editor, int id) {
    script.Dialog("KNOPPEN", [editor, id](HWND dlg) {
      automation::Type(dlg, 122, editor);
      automation::Press(dlg, id);
    });
  }
  static void Press(Script& script, int id) {
    script.Dialog("KNOPPEN", [id](HWND dlg) { automation::Press(dlg, id); });
  }
  // Whatever panels and quit questions come after the steps: quit.
  static void QuitWheneverAsked(Script& script) {
    script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
    script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
  }

  // What the started editor was given: its working directory, then its
  // arguments.
  std::vector<std::string> EditorStartedWith() {
    for (int i = 0; i < 1000 && !std::filesystem::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string RealGraph(const char* name) {
    return ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/" + name);
  }

  // The names in the working folder, so that a file left behind shows.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectNoEditorStarted() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(record_));
  }

  std::filesystem::path record_;
};

TEST_F(PicCommandsTest, Pic2PrnWritesTheListingAndOpensItInTheEditor) {
  WriteFile(directory_ / "DEMO.PIC", RealGraph("DISK0588_DEMO.PIC"));
  SelectOne("DEMO.PIC");
  const std::string showRecord = (directory_ / "editor-show.txt").string();
  setenv("KORVELT_SHOW_RECORD", showRecord.c_str(), 1);
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EditorStartedWith();  // the editor has written its records
  unsetenv("KORVELT_SHOW_RECORD");
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_EQ(Shown().messageBoxes.size(), 1u) << Shown().messageBoxes.front().text;
  EXPECT_EQ(Shown().messageBoxes[0].text, "Quit Korvelt ?");

  EXPECT_EQ(EditorStartedWith(), (std::vector<std::string>{directory_.string(), "PIC.PRN"}));
  // The editor comes up maximized, as Pic2Prn asks.
  EXPECT_EQ(ReadFile(showRecord), "maximized");
  std::string expected = (directory_ / "EXPECTED.PRN").string();
  ASSERT_EQ(DumpPicToText(nullptr, (directory_ / "DEMO.PIC").c_str(), expected.c_str()), 1);
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), ReadFile(expected));
  EXPECT_STREQ(CurrentFile(), "DEMO.PIC");
}

// Pic2Prn asks for the panel twice: after the command, and when the main
// window has the focus again after the editor started. The second request
// comes while the panel of the first is open, and must wait: View, a click
// on the graph and Quit, Yes then go as the user expects, one panel at a
// time, and the program ends.
TEST_F(PicCommandsTest, AfterPic2PrnOnePanelAtATimeAndYesEndsTheProgram) {
  WriteFile(directory_ / "DEMO.PIC", RealGraph("DISK0588_DEMO.PIC"));
  SelectOne("DEMO.PIC");
  std::vector<int> panelsOpen;  // at each panel the user meets
  std::vector<int> panelsOverGraph;
  auto panel = [&](int id) {
    return [&, id](HWND dlg) {
      panelsOpen.push_back(automation::DialogsOpen("KNOPPEN"));
      if (id == CMD_PIC2PRN) automation::Type(dlg, 122, "ARGVRECORDER.EXE");
      automation::Press(dlg, id);
    };
  };
  Script script;
  script.Dialog("KNOPPEN", panel(CMD_PIC2PRN));
  script.Dialog("KNOPPEN", panel(CMD_VIEW));
  script.Window("Graph", [&](HWND hwnd) {
    panelsOverGraph.push_back(automation::DialogsOpen("KNOPPEN"));
    automation::LeftClick(hwnd);
  });
  script.Dialog("KNOPPEN", panel(CMD_QUIT));
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  EXPECT_EQ(panelsOpen, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(panelsOverGraph, (std::vector<int>{0}));
  EXPECT_EQ(Shown().dialogs, (std::vector<std::string>{"KNOPPEN", "KNOPPEN", "KNOPPEN"}));
  EXPECT_EQ(EditorStartedWith(), (std::vector<std::string>{directory_.string(), "PIC.PRN"}));
}

TEST_F(PicCommandsTest, Pic2PrnWithAnEditorThatCannotStartShowsTheErrorAndOnePanelForBothRequests) {
  WriteFile(directory_ / "DEMO.PIC", RealGraph("DISK0588_DEMO.PIC"));
  SelectOne("DEMO.PIC");
  std::vector<int> panelsOpen;
  Script script;
  PressWithEditor(script, "NO_SUCH_EDITOR.EXE", CMD_PIC2PRN);
  script.MessageBox("Exec failed; error code = 2", IDOK);
  // No, so that a request still held would show its panel after this one.
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    panelsOpen.push_back(automation::DialogsOpen("KNOPPEN"));
    automation::Press(dlg, CMD_QUIT);
  });
  script.MessageBox("Quit Korvelt ?", IDNO);
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    panelsOpen.push_back(automation::DialogsOpen("KNOPPEN"));
    automation::Press(dlg, CMD_QUIT);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  const automation::Record& shown = Shown();
  EXPECT_TRUE(shown.failures.empty()) << shown.failures.front();
  ASSERT_GE(shown.messageBoxes.size(), 1u);
  EXPECT_EQ(shown.messageBoxes[0].caption, "Error");
  EXPECT_EQ(shown.messageBoxes[0].style, MB_ICONERROR);
  // The panel of the command, then one for the two requested after the
  // failure, then the one after No: never two at once.
  EXPECT_EQ(shown.dialogs.size(), 3u);
  EXPECT_EQ(panelsOpen, (std::vector<int>{1, 1}));
  EXPECT_FALSE(std::filesystem::exists(record_));
  EXPECT_FALSE(ReadFile(directory_ / "PIC.PRN").empty());
}

TEST_F(PicCommandsTest, Pic2PrnOnAFileThatIsNoGraphStartsNoEditor) {
  WriteFile(directory_ / "NOTPIC.PIC", "just text");
  WriteFile(directory_ / "PIC.PRN", "an old listing");
  SelectOne("NOTPIC.PIC");
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  script.MessageBox("NOTPIC.PIC is geen PIC-file\n", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(Shown().messageBoxes.at(0).caption, "Error");
  EXPECT_EQ(Shown().messageBoxes.at(0).style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), "an old listing");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

TEST_F(PicCommandsTest, Prn2PicCompilesTheListingIntoTheCurrentFile) {
  WriteFile(directory_ / "PIC.PRN", ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PRN"));
  SelectOne("BARS.PIC");
  std::strcpy(App.CaptionName, "BARS.PIC");
  Script script;
  Press(script, CMD_PRN2PIC);
  script.MessageBox("Conversie klaar\n gesaved als PIC.PIC file\n", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(Shown().messageBoxes.at(0).caption, "Translation");
  EXPECT_EQ(Shown().messageBoxes.at(0).style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(ReadFile(directory_ / "PIC.PIC"), ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PIC"));
  EXPECT_STREQ(CurrentFile(), "PIC.PIC");
  EXPECT_STREQ(App.CaptionName, "BARS.PIC");
}

TEST_F(PicCommandsTest, Prn2PicWithNothingSelectedPutsPicPicIntoTheFirstEntry) {
  WriteFile(directory_ / "PIC.PRN", "END;\r\n");
  Script script;
  Press(script, CMD_PRN2PIC);
  script.MessageBox("Conversie klaar\n gesaved als PIC.PIC file\n", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(App.FileTable.at(0), "PIC.PIC");
  EXPECT_EQ(App.SelectedCount, 0);
}

TEST_F(PicCommandsTest, Prn2PicThatFailsLeavesTheCurrentFile) {
  WriteFile(directory_ / "PIC.PRN", "MOVE 1 2;\r\nmove 3 4;\r\nEND;\r\n");
  SelectOne("BARS.PIC");
  Script script;
  Press(script, CMD_PRN2PIC);
  script.MessageBox("onbekend keyword \"move\" in regel   52\n", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(Shown().messageBoxes.at(0).caption, "Error");
  EXPECT_STREQ(CurrentFile(), "BARS.PIC");
}

// A folder with a planted link where the listing goes, spelled in lower
// case as a FAT folder may hold it, to a file outside the folder: the
// listing replaces the link under the spelling the folder has, the file
// outside is untouched, and the editor opens the listing under that same
// spelling.
TEST_F(PicCommandsTest, Pic2PrnReplacesAPlantedLinkAndLeavesItsTargetAlone) {
  const std::filesystem::path outside = directory_.string() + "-profile";
  WriteFile(outside, "# the user's start-up lines\n");
  WriteFile(directory_ / "HOSTILE.PIC",
            ReadFile(std::string(KORVELT_TEST_DATA) + "/hostile/shell_lines.pic"));
  std::filesystem::create_symlink(outside, directory_ / "pic.prn");
  SelectOne("HOSTILE.PIC");
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(ReadFile(outside), "# the user's start-up lines\n");
  std::filesystem::remove(outside);
  EXPECT_FALSE(std::filesystem::is_symlink(directory_ / "pic.prn"));
  EXPECT_NE(ReadFile(directory_ / "pic.prn").find("\ntouch SHELL_RAN #"), std::string::npos);
  EXPECT_EQ(EditorStartedWith(), (std::vector<std::string>{directory_.string(), "pic.prn"}));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"HOSTILE.PIC", "KORVELT.SET", "editor-record.txt", "pic.prn"}));
}

// A listing from an earlier run, spelled in lower case: the new listing
// replaces it, and the editor is handed the file that was written, not a
// name that the folder does not hold.
TEST_F(PicCommandsTest, Pic2PrnHandsTheEditorTheListingUnderTheFoldersSpelling) {
  WriteFile(directory_ / "pic.prn", "an old listing");
  WriteFile(directory_ / "BARS.PIC", ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PIC"));
  SelectOne("BARS.PIC");
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(EditorStartedWith(), (std::vector<std::string>{directory_.string(), "pic.prn"}));
  const std::string expected = (directory_.string() + "-expected.prn");
  ASSERT_EQ(DumpPicToText(nullptr, (directory_ / "BARS.PIC").c_str(), expected.c_str()), 1);
  EXPECT_EQ(ReadFile(directory_ / "pic.prn"), ReadFile(expected));
  std::filesystem::remove(expected);
  EXPECT_FALSE(std::filesystem::exists(directory_ / "PIC.PRN"));
}

TEST_F(PicCommandsTest, Prn2PicReplacesAPlantedLinkAndLeavesItsTargetAlone) {
  const std::filesystem::path outside = directory_.string() + "-graph";
  WriteFile(outside, "the user's own graph");
  WriteFile(directory_ / "PIC.PRN", ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PRN"));
  std::filesystem::create_symlink(outside, directory_ / "PIC.PIC");
  SelectOne("BARS.PIC");
  Script script;
  Press(script, CMD_PRN2PIC);
  script.MessageBox("Conversie klaar\n gesaved als PIC.PIC file\n", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(ReadFile(outside), "the user's own graph");
  std::filesystem::remove(outside);
  EXPECT_FALSE(std::filesystem::is_symlink(directory_ / "PIC.PIC"));
  EXPECT_EQ(ReadFile(directory_ / "PIC.PIC"), ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PIC"));
  EXPECT_STREQ(CurrentFile(), "PIC.PIC");
}

// A full disk, as the system's limit on a file's size makes it: the dump
// says so once, the old listing stays whole, nothing is left beside it, and
// no editor is started on a listing that was not written.
TEST_F(PicCommandsTest, Pic2PrnOnAFullDiskKeepsTheOldListingAndStartsNoEditor) {
  WriteFile(directory_ / "DEMO.PIC", RealGraph("DISK0588_DEMO.PIC"));
  WriteFile(directory_ / "PIC.PRN", "an old listing");
  WriteFile(directory_ / "KORVELT.SET", "WRITE.EXE,Editor\r\r\n21,lfHeight\r\r\n");
  SelectOne("DEMO.PIC");
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  // The whole graph read: the listing goes to the disk at its end.
  script.MessageBox("write error -1 at bytecount 932: File too large\n", IDOK);
  QuitWheneverAsked(script);
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int exitCode = Run(script);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(exitCode, 0);
  const automation::Record& shown = Shown();
  EXPECT_TRUE(shown.failures.empty()) << shown.failures.front();
  ASSERT_EQ(shown.messageBoxes.size(), 2u);
  EXPECT_EQ(shown.messageBoxes[0].caption, "Error");
  EXPECT_EQ(shown.messageBoxes[0].style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(shown.messageBoxes[1].text, "Quit Korvelt ?");
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), "an old listing");
  EXPECT_EQ(Names(), (std::vector<std::string>{"DEMO.PIC", "KORVELT.SET", "PIC.PRN"}));
  ExpectNoEditorStarted();
}

TEST_F(PicCommandsTest, Prn2PicThatFailsHalfwayKeepsTheOldPicPicWhole) {
  const std::string oldGraph = ReadFile(std::string(KORVELT_SAMPLES) + "/PIE.PIC");
  WriteFile(directory_ / "PIC.PIC", oldGraph);
  std::string listing = ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PRN");
  // A faulty line after the first half of the records.
  const std::size_t at = listing.find('\n', listing.size() / 2) + 1;
  listing.insert(at, "CENTRE;\r\n");
  WriteFile(directory_ / "PIC.PRN", listing);
  SelectOne("BARS.PIC");
  char message[128];
  std::snprintf(message, sizeof message, "onbekend keyword \"CENTRE\" in regel %4zu\n", 30 + at + 9);
  Script script;
  Press(script, CMD_PRN2PIC);
  script.MessageBox(message, IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(ReadFile(directory_ / "PIC.PIC"), oldGraph);
  EXPECT_STREQ(CurrentFile(), "BARS.PIC");
}

// Drive/Dir can pick the listing itself; a dump of it into itself would
// lose it.
TEST_F(PicCommandsTest, Pic2PrnOfTheListingItselfIsRefused) {
  const std::string graph = RealGraph("DISK0588_DEMO.PIC");
  WriteFile(directory_ / "PIC.PRN", graph);
  SelectOne("PIC.PRN");
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  script.MessageBox("output file PIC.PRN is the input file\n", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(Shown().messageBoxes.at(0).caption, "Error");
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), graph);
  ExpectNoEditorStarted();
}

}  // namespace
