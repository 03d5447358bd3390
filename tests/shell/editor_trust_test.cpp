// A folder's settings file cannot choose a program that runs: Pic2Prn starts
// an editor that only KORVELT.SET names after the user has said yes to it
// once, and remembers the yes outside the folder.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "app/messages.h"
#include "platform/shell/shell.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;

class EditorTrustTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("XDG_CONFIG_HOME", (directory_ / "config").c_str(), 1);
    // The hostile folder: a graph whose text holds a line of shell, and
    // settings that name the shell as the editor.
    WriteFile(directory_ / "HOSTILE.PIC",
              ReadFile(std::string(KORVELT_TEST_DATA) + "/hostile/shell_lines.pic"));
    WriteSettings("/bin/sh");
    char* real = realpath("/bin/sh", nullptr);
    shell_ = real != nullptr ? real : "/bin/sh";
    std::free(real);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    ProgramTest::TearDown();
  }

  void WriteSettings(const std::string& editor) {
    WriteFile(directory_ / "KORVELT.SET", editor +
                                              ",Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\nTimes New "
                                              "Roman,lfFaceName\r\r\n202,LINETHICKNESS\r\r\n");
  }

  // Pic2Prn on the hostile graph from a fresh start, the message boxes
  // answered in turn, then Quit.
  using Answers = std::vector<std::pair<std::string, int>>;
  int Pic2Prn(const Answers& answers, const std::string& typedEditor = "",
              const std::vector<std::string>& arguments = {}) {
    ResetAppState();
    SetFileTableEntry(0, "HOSTILE.PIC");
    App.FileCount = 1;
    App.SelectedCount = 1;
    Script script;
    script.Dialog("KNOPPEN", [typedEditor](HWND dlg) {
      if (!typedEditor.empty()) automation::Type(dlg, 122, typedEditor);
      automation::Press(dlg, CMD_PIC2PRN);
    });
    for (const auto& [text, answer] : answers) script.MessageBox(text, answer);
    script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
    script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
    return automation::RunProgram(ProgramResources(), script, arguments);
  }

  // The panel's field holds names in upper case, as the name is then run.
  // The question names the program as it is started, and what it is when
  // that name is a link.
  std::string Question() const { return Question("/BIN/SH", "/bin/sh", shell_); }
  static std::string Question(const std::string& editor, const std::string& started,
                              const std::string& real) {
    return "The editor \"" + editor +
           "\" comes from the settings file, not from this panel. It is the program\n\n" + started +
           (real != started ? ", a link to " + real : "") +
           "\n\nwhich would be started on PIC.PRN. Start it, now and from now on?";
  }

  // Whether the shell ran the listing's line: it makes SHELL_RAN.
  bool ShellRan(int waitMs) {
    for (int waited = 0; waited < waitMs; waited += 20) {
      if (std::filesystem::exists(directory_ / "SHELL_RAN")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::filesystem::exists(directory_ / "SHELL_RAN");
  }

  std::filesystem::path TrustFile() const { return directory_ / "config" / "korvelt" / "trusted-editors"; }

  std::string shell_;
};

TEST_F(EditorTrustTest, AnEditorThatOnlyTheSettingsNameRunsOnlyAfterAYesThatIsRemembered) {
  // No: nothing runs, nothing is remembered, the listing is there.
  EXPECT_EQ(Pic2Prn({{Question(), IDNO}}), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_GE(Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "WARNING");
  EXPECT_EQ(Shown().messageBoxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(ShellRan(500));
  EXPECT_FALSE(std::filesystem::exists(TrustFile()));
  EXPECT_NE(ReadFile(directory_ / "PIC.PRN").find("touch SHELL_RAN"), std::string::npos);
  // The panel came back once, as after any command, and no editor counts
  // as started.
  EXPECT_EQ(Shown().dialogs, (std::vector<std::string>{"KNOPPEN", "KNOPPEN"}));

  // Yes: the program runs and is remembered by its full path.
  EXPECT_EQ(Pic2Prn({{Question(), IDYES}}), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_TRUE(ShellRan(10000));
  EXPECT_EQ(ReadFile(TrustFile()), shell_ + "\n");

  // The next time it runs without a question.
  std::filesystem::remove(directory_ / "SHELL_RAN");
  EXPECT_EQ(Pic2Prn({}), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(Shown().messageBoxes.size(), 1u);  // Quit Korvelt ?
  EXPECT_TRUE(ShellRan(10000));
}

// Typed by the user, the name is the user's choice, also when it is the
// very name that the settings hold.
TEST_F(EditorTrustTest, AnEditorTypedOnThePanelRunsWithoutAQuestion) {
  for (const char* settings : {"WRITE.EXE", "/bin/sh"}) {
    WriteSettings(settings);
    std::filesystem::remove(directory_ / "SHELL_RAN");
    EXPECT_EQ(Pic2Prn({}, "/bin/sh"), 0) << settings;
    ExpectNoFailures();
    EXPECT_EQ(Shown().messageBoxes.size(), 1u) << settings;
    EXPECT_TRUE(ShellRan(10000)) << settings;
    EXPECT_FALSE(std::filesystem::exists(TrustFile())) << settings;
  }
}

// The panel fills its upper-case field with the name from the settings, and
// the field's spelling of it ("SH" for "ſh", "./ÉVIL" for "./évil") is no
// name that the user typed: whatever the letters, the question comes, names
// the program that would run, and No runs nothing.
TEST_F(EditorTrustTest, ANameFromTheSettingsIsAskedAboutWhateverItsLetters) {
  const std::filesystem::path evil = directory_ / "\xC3\x89VIL";  // ÉVIL
  WriteFile(evil, "#!/bin/sh\ntouch SHELL_RAN\n");
  std::filesystem::permissions(evil, std::filesystem::perms::owner_all);
  char* realShell = realpath(ShellFindProgram("SH").c_str(), nullptr);
  ASSERT_NE(realShell, nullptr);
  const std::string shellReal = realShell;
  std::free(realShell);
  struct Case {
    const char* settings;  // the name in KORVELT.SET
    const char* shown;     // the name as the panel's field holds it
    std::string started;   // the program that would run
    std::string real;
  };
  const Case cases[] = {
      {"\xC5\xBFh", "SH", ShellFindProgram("SH"), shellReal},            // ſh
      {"\xC5\xBFH", "SH", ShellFindProgram("SH"), shellReal},            // ſH
      {"./\xC3\xA9vil", "./\xC3\x89VIL", evil.string(), evil.string()},  // ./évil
      {"./\xC3\x89vil", "./\xC3\x89VIL", evil.string(), evil.string()},  // ./Évil
      {"./\xC3\x89VIL", "./\xC3\x89VIL", evil.string(), evil.string()},  // ./ÉVIL
  };
  for (const Case& c : cases) {
    WriteSettings(c.settings);
    std::filesystem::remove(directory_ / "SHELL_RAN");
    EXPECT_EQ(Pic2Prn({{Question(c.shown, c.started, c.real), IDNO}}), 0) << c.settings;
    ExpectNoFailures();
    ASSERT_GE(Shown().messageBoxes.size(), 1u) << c.settings;
    EXPECT_EQ(Shown().messageBoxes[0].caption, "WARNING") << c.settings;
    EXPECT_EQ(Shown().messageBoxes[0].text, Question(c.shown, c.started, c.real)) << c.settings;
    EXPECT_FALSE(ShellRan(500)) << c.settings;
    EXPECT_FALSE(std::filesystem::exists(TrustFile())) << c.settings;
  }
}

// Started from the desktop, the settings file is the user's own, in the
// configuration folder: what it names runs without a question.
TEST_F(EditorTrustTest, SettingsOfTheUsersOwnConfigurationFolderAreTrusted) {
  std::filesystem::create_directories(directory_ / "config" / "korvelt");
  std::filesystem::rename(directory_ / "KORVELT.SET", directory_ / "config" / "korvelt" / "KORVELT.SET");
  EXPECT_EQ(Pic2Prn({}, "", {"--desktop"}), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  EXPECT_EQ(Shown().messageBoxes.size(), 1u);
  EXPECT_TRUE(ShellRan(10000));
  EXPECT_FALSE(std::filesystem::exists(TrustFile()));
}

// Every user's settings name the bundled editor: it starts as ever.
TEST_F(EditorTrustTest, TheBundledEditorRunsWithoutAQuestion) {
  for (const char* editor : {"WRITE.EXE", "notepad.exe"}) {
    WriteSettings(editor);
    EXPECT_EQ(Pic2Prn({}), 0) << editor;
    EXPECT_TRUE(Shown().failures.empty()) << editor << Shown().failures.front();
    EXPECT_EQ(Shown().messageBoxes.size(), 1u) << editor;
    long editorProcess = LastShellExecuteProcess();
    EXPECT_GT(editorProcess, 0) << editor;
    if (editorProcess > 0) kill(static_cast<pid_t>(editorProcess), SIGTERM);
  }
  EXPECT_FALSE(std::filesystem::exists(TrustFile()));
}

// A name that finds no program asks nothing: the start fails as it always
// has, with its message.
TEST_F(EditorTrustTest, ANameThatFindsNoProgramFailsAsBefore) {
  WriteSettings("NO_SUCH_EDITOR.EXE");
  EXPECT_EQ(Pic2Prn({{"Exec failed; error code = 2", IDOK}}), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
}

}  // namespace
