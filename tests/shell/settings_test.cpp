// The settings file: what a first start writes, and how hand-edited files
// are read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/app/program_test.h"

namespace {

class SettingsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    SetFontDefaults();
  }
  // The font values that the main window sets before it reads the file.
  static void SetFontDefaults() {
    App.GraphFont.lfHeight = 21;
    App.GraphFont.lfWeight = 700;
    std::strcpy(App.GraphFont.lfFaceName, "Times New Roman");
  }
};

TEST_F(SettingsTest, FirstStartWritesTheFiveDefaultLinesWithCrCrLf) {
  EXPECT_EQ(LoadSettings(nullptr), 1);
  EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"),
            "WRITE.EXE,Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\nTimes New Roman,lfFaceName\r\r\n"
            "202,LINETHICKNESS\r\r\n");
}

struct ReadCase {
  const char* name;
  const char* file;
  const char* editor;
  int height;
  int weight;
  const char* face;
  int line;
};

const ReadCase kReadCases[] = {
    {"usual",
     "GEDIT,Editor\r\r\n16,lfHeight\r\r\n400,lfWeight\r\r\nArial,lfFaceName\r\r\n206,LINETHICKNESS\r\r\n",
     "GEDIT", 16, 400, "Arial", 206},
    {"blanks_then_digits_and_letters", "W,Editor\r\n  16abc,lfHeight\r\n700,x\r\nF,y\r\n204,z\r\n", "W", 16,
     700, "F", 204},
    {"key_words_changed_or_missing", "KATE,\r\n-5,\r\n300,nothing\r\nLiberation Serif,\r\n201,\r\n", "KATE",
     -5, 300, "Liberation Serif", 201},
    {"no_digits_gives_zero", "E,Editor\r\nabc,lfHeight\r\n,x,\r\nF,y\r\n+12,z\r\n", "E", 0, 0, "F", 12},
    {"lf_only_line_ends", "VI,Editor\n18,lfHeight\n500,lfWeight\nCourier,lfFaceName\n203,LINETHICKNESS\n",
     "VI", 18, 500, "Courier", 203},
    {"fewer_lines_keep_the_rest", "NANO,Editor\r\r\n30,lfHeight\r\r\n", "NANO", 30, 700, "Times New Roman",
     202},
    {"line_without_value_keeps_the_value", "\r\n,,,\r\n500,w\r\n,\r\n\r\n", "WRITE.EXE", 21, 500,
     "Times New Roman", 202},
    {"leading_commas_are_skipped", ",,EMACS,Editor\r\n,19,lfHeight\r\n700,w\r\nF,f\r\n202,t\r\n", "EMACS", 19,
     700, "F", 202},
    {"long_editor_name_stays_in_its_field",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRS.EXE,Editor\r\r\n12,lfHeight\r\r\n700,w\r\r\nF,f\r\r\n"
     "202,t\r\r\n",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM", 12, 700, "F", 202},
    // The line end is never part of a value, with or without a comma.
    {"lines_without_commas", "NOTEPAD.EXE\r\r\n16\r\r\n400\r\r\nArial\r\r\n206\r\r\n", "NOTEPAD.EXE", 16, 400,
     "Arial", 206},
    {"last_line_without_its_end", "E,x\r\n1,x\r\n2,x\r\nFACE", "E", 1, 2, "FACE", 202},
    // A name cut to its field loses the character that does not fit whole.
    {"utf8_name_cut_before_a_split_character",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL\xc3\xa9.EXE,Editor\r\n1,h\r\n2,w\r\nF,f\r\n3,t\r\n",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL", 1, 2, "F", 3},
    {"utf8_name_that_fits_whole",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJK\xc3\xa9.EXE,Editor\r\n1,h\r\n2,w\r\nF,f\r\n3,t\r\n",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJK\xc3\xa9", 1, 2, "F", 3},
};

TEST_F(SettingsTest, ReadingRules) {
  for (const ReadCase& c : kReadCases) {
    ResetAppState();
    SetFontDefaults();
    WriteFile(directory_ / "KORVELT.SET", c.file);
    EXPECT_EQ(LoadSettings(nullptr), 1) << c.name;
    EXPECT_STREQ(App.EditorName, c.editor) << c.name;
    EXPECT_EQ(App.GraphFont.lfHeight, c.height) << c.name;
    EXPECT_EQ(App.GraphFont.lfWeight, c.weight) << c.name;
    EXPECT_STREQ(App.GraphFont.lfFaceName, c.face) << c.name;
    EXPECT_EQ(App.LineChoice, c.line) << c.name;
  }
}

// What the program wrote, it reads back and writes again byte for byte; any
// other file becomes five lines at the first save, and stays so.
TEST_F(SettingsTest, SaveLoadSaveGivesTheSameBytes) {
  struct Case {
    const char* name;
    const char* file;
    const char* firstSave;  // nullptr: the file itself
  } cases[] = {
      {"written_by_the_program",
       "GEDIT,Editor\r\r\n16,lfHeight\r\r\n700,lfWeight\r\r\nArial,lfFaceName\r\r\n206,LINETHICKNESS\r\r\n",
       nullptr},
      {"utf8_editor_with_blanks",
       "/opt/\xc3\x89"
       "diteur de texte/ed,Editor\r\r\n-13,lfHeight\r\r\n700,lfWeight\r\r\nDejaVu Sans,lfFaceName\r\r\n"
       "201,LINETHICKNESS\r\r\n",
       nullptr},
      {"without_commas_cr_cr_lf", "NOTEPAD.EXE\r\r\n16\r\r\n400\r\r\nCourier New\r\r\n204\r\r\n",
       "NOTEPAD.EXE,Editor\r\r\n16,lfHeight\r\r\n700,lfWeight\r\r\nCourier "
       "New,lfFaceName\r\r\n204,LINETHICKNESS\r\r\n"},
      {"without_commas_lf", "VI\n18\n700\nCourier\n203\n",
       "VI,Editor\r\r\n18,lfHeight\r\r\n700,lfWeight\r\r\nCourier,lfFaceName\r\r\n203,LINETHICKNESS\r\r\n"},
      {"mixed_ends_and_key_words", "kate\r\n-5,\r\r\n300,nothing\nLiberation Serif\r\n201,x,y\r\n",
       "kate,Editor\r\r\n-5,lfHeight\r\r\n700,lfWeight\r\r\nLiberation "
       "Serif,lfFaceName\r\r\n201,LINETHICKNESS\r\r\n"},
  };
  const std::filesystem::path file = directory_ / "KORVELT.SET";
  for (const Case& c : cases) {
    ResetAppState();
    SetFontDefaults();
    WriteFile(file, c.file);
    ASSERT_EQ(LoadSettings(nullptr), 1) << c.name;
    ASSERT_EQ(SaveSettings(nullptr), 1) << c.name;
    const std::string first = ReadFile(file);
    EXPECT_EQ(first, c.firstSave != nullptr ? c.firstSave : c.file) << c.name;
    ResetAppState();
    SetFontDefaults();
    ASSERT_EQ(LoadSettings(nullptr), 1) << c.name;
    ASSERT_EQ(SaveSettings(nullptr), 1) << c.name;
    EXPECT_EQ(ReadFile(file), first) << c.name;
  }
}

// Only the first 4 KB are read: a huge line costs nothing, its value is cut
// to its field, and the lines that lie beyond count as missing.
TEST_F(SettingsTest, OnlyTheFirstKilobytesAreRead) {
  WriteFile(directory_ / "KORVELT.SET", std::string(1 << 20, 'E') + ",Editor\r\r\n16,lfHeight\r\r\n");
  EXPECT_EQ(LoadSettings(nullptr), 1);
  EXPECT_EQ(std::string(App.EditorName), std::string(39, 'E'));
  EXPECT_EQ(App.GraphFont.lfHeight, 21);

  ResetAppState();
  SetFontDefaults();
  // The second line ends with the 4096th byte; the third begins after it.
  WriteFile(directory_ / "KORVELT.SET",
            "E,x\r\n" + std::string(4078, ' ') + "16,lfHeight\r\n400,lfWeight\r\n");
  EXPECT_EQ(LoadSettings(nullptr), 1);
  EXPECT_EQ(App.GraphFont.lfHeight, 16);
  EXPECT_EQ(App.GraphFont.lfWeight, 700);  // its line starts past the limit
}

// A named pipe, a device or a folder under the name is no settings file to
// read: nothing waits on it (an alarm ends the test if anything does) and
// the values in force stand. Nor is a link, whatever it leads to: the lines
// of another file (one the folder's owner pointed at someone's profile, say)
// never become the settings, nor are they copied into the file that
// replaces the link. A link is replaced by the file made from the values
// in force, as any link under the name.
TEST_F(SettingsTest, ANameThatIsNoRegularFileCountsAsNoFile) {
  alarm(30);
  const std::filesystem::path file = directory_ / "KORVELT.SET";
  const std::filesystem::path elsewhere = directory_.string() + "-fifo";
  const std::filesystem::path regular = directory_.string() + "-other";
  const std::string other = "GEDIT,Editor\r\r\n16,lfHeight\r\r\n400,w\r\r\nArial,f\r\r\n206,t\r\r\n";
  WriteFile(regular, other);
  ASSERT_EQ(mkfifo(elsewhere.c_str(), 0600), 0);
  for (const std::filesystem::path& target : {std::filesystem::path("/dev/zero"), elsewhere, regular}) {
    ResetAppState();
    SetFontDefaults();
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    EXPECT_EQ(LoadSettings(nullptr), 1) << target;
    EXPECT_STREQ(App.EditorName, "WRITE.EXE") << target;
    EXPECT_EQ(App.GraphFont.lfHeight, 21) << target;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << target;
    EXPECT_EQ(ReadFile(file).substr(0, 19), "WRITE.EXE,Editor\r\r\n") << target;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(elsewhere));
  std::filesystem::remove(elsewhere);
  EXPECT_EQ(ReadFile(regular), other);
  std::filesystem::remove(regular);
  alarm(0);
}

// A pipe itself under the name is neither read nor replaced: the settings
// go into it only while something reads it, so here the program says at
// its start and at its end that it cannot write them, with the system's
// word for a pipe that nobody reads, and the pipe stays.
TEST_F(SettingsTest, APipeUnderTheNameIsNeverWaitedOn) {
  alarm(60);
  ASSERT_EQ(mkfifo((directory_ / "KORVELT.SET").c_str(), 0600), 0);
  automation::Script script;
  script.MessageBox("Can not open outputfile: No such device or address", IDOK);
  QuitWithYes(script);
  script.MessageBox("Can not open outputfile: No such device or address", IDOK);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_fifo(directory_ / "KORVELT.SET"));
  alarm(0);
}

// The file is replaced, never written through: a link planted under the
// name is replaced by the new file and its target keeps its bytes; the
// permissions of the file replaced are kept; nothing else is left behind.
TEST_F(SettingsTest, SavingReplacesTheFileAndNeverWritesThroughALink) {
  const std::filesystem::path file = directory_ / "KORVELT.SET";
  const std::filesystem::path target = directory_.string() + "-profile";
  WriteFile(target, "echo mine\n");
  std::filesystem::create_symlink(target, file);
  EXPECT_EQ(SaveSettings(nullptr), 1);
  EXPECT_EQ(ReadFile(target), "echo mine\n");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(ReadFile(file).substr(0, 19), "WRITE.EXE,Editor\r\r\n");
  std::filesystem::remove(target);

  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(SaveSettings(nullptr), 1);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"KORVELT.SET"});
}

// The name in another case is the same file to DOS: it is the one read and
// the one replaced, so the folder never holds both.
TEST_F(SettingsTest, TheFileIsFoundAndReplacedInAnyCase) {
  WriteFile(directory_ / "korvelt.set", "GEDIT,Editor\r\r\n");
  EXPECT_EQ(LoadSettings(nullptr), 1);
  EXPECT_STREQ(App.EditorName, "GEDIT");
  EXPECT_EQ(SaveSettings(nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(directory_ / "KORVELT.SET")));
  EXPECT_EQ(ReadFile(directory_ / "korvelt.set").substr(0, 15), "GEDIT,Editor\r\r\n");
}

// A settings file that cannot be made is reported with the reason, at the
// first start as at the end, and nothing is left of the attempt.
TEST_F(SettingsTest, AFileThatCannotBeWrittenIsReported) {
  std::filesystem::create_directory(directory_ / "KORVELT.SET");
  automation::Script script;
  script.MessageBox("Can not open outputfile: Is a directory", IDOK);
  QuitWithYes(script);
  script.MessageBox("Can not open outputfile: Is a directory", IDOK);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  ASSERT_EQ(Shown().messageBoxes.size(), 3u);
  for (int i : {0, 2}) {
    EXPECT_EQ(Shown().messageBoxes[i].text, "Can not open outputfile: Is a directory");
    EXPECT_EQ(Shown().messageBoxes[i].caption, "Korvelt ZQH 09/94");
    EXPECT_EQ(Shown().messageBoxes[i].style, static_cast<UINT>(MB_ICONQUESTION | MB_OK));
  }
  EXPECT_EQ(Shown().messageBoxes[1].text, "Quit Korvelt ?");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"KORVELT.SET"});
  EXPECT_TRUE(std::filesystem::is_empty(directory_ / "KORVELT.SET"));
}

TEST_F(SettingsTest, TheWeightLineIsAlwaysBold) {
  App.GraphFont.lfWeight = 400;
  EXPECT_EQ(SaveSettings(nullptr), 1);
  EXPECT_NE(ReadFile(directory_ / "KORVELT.SET").find("\r\r\n700,lfWeight\r\r\n"), std::string::npos);
}

}  // namespace
