// Pic2Prn and Prn2Pic as a user works them from the control panel: the
// listing opened in the editor, the messages, and the compiled file becoming
// the current one.
#include <chrono>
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
    std::strcpy(App.FileTable[0], name);
    App.FileCount = 1;
    App.Selection[0] = 0;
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

  std::filesystem::path record_;
};

TEST_F(PicCommandsTest, Pic2PrnWritesTheListingAndOpensItInTheEditor) {
  WriteFile(directory_ / "DEMO.PIC", RealGraph("DISK0588_DEMO.PIC"));
  SelectOne("DEMO.PIC");
  Script script;
  PressWithEditor(script, "ARGVRECORDER.EXE", CMD_PIC2PRN);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_EQ(Shown().messageBoxes.size(), 1u) << Shown().messageBoxes.front().text;
  EXPECT_EQ(Shown().messageBoxes[0].text, "Quit Korvelt ?");

  EXPECT_EQ(EditorStartedWith(), (std::vector<std::string>{directory_.string(), "PIC.PRN"}));
  std::string expected = (directory_ / "EXPECTED.PRN").string();
  ASSERT_EQ(DumpPicToText(nullptr, (directory_ / "DEMO.PIC").c_str(), expected.c_str()), 1);
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), ReadFile(expected));
  EXPECT_STREQ(CurrentFile(), "DEMO.PIC");
}

TEST_F(PicCommandsTest, Pic2PrnWithAnEditorThatCannotStartShowsTheErrorAndTwoPanels) {
  WriteFile(directory_ / "DEMO.PIC", RealGraph("DISK0588_DEMO.PIC"));
  SelectOne("DEMO.PIC");
  Script script;
  PressWithEditor(script, "NO_SUCH_EDITOR.EXE", CMD_PIC2PRN);
  script.MessageBox("Exec failed; error code = 2", IDOK);
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  const automation::Record& shown = Shown();
  EXPECT_TRUE(shown.failures.empty()) << shown.failures.front();
  ASSERT_GE(shown.messageBoxes.size(), 1u);
  EXPECT_EQ(shown.messageBoxes[0].caption, "Error");
  EXPECT_EQ(shown.messageBoxes[0].style, MB_ICONERROR);
  // The panel of the command, then the two requested after the failure.
  EXPECT_EQ(shown.dialogs.size(), 3u);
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
  EXPECT_EQ(ReadFile(directory_ / "PIC.PRN"), "");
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
  EXPECT_STREQ(App.FileTable[0], "PIC.PIC");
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

}  // namespace
