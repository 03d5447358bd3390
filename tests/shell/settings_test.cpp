// The settings file: what a first start writes, and how hand-edited files
// are read.
#include <cstring>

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
    {"usual", "GEDIT,Editor\r\r\n16,lfHeight\r\r\n400,lfWeight\r\r\nArial,lfFaceName\r\r\n206,LINETHICKNESS\r\r\n",
     "GEDIT", 16, 400, "Arial", 206},
    {"blanks_then_digits_and_letters", "W,Editor\r\n  16abc,lfHeight\r\n700,x\r\nF,y\r\n204,z\r\n", "W", 16, 700,
     "F", 204},
    {"key_words_changed_or_missing", "KATE,\r\n-5,\r\n300,nothing\r\nLiberation Serif,\r\n201,\r\n", "KATE", -5,
     300, "Liberation Serif", 201},
    {"no_digits_gives_zero", "E,Editor\r\nabc,lfHeight\r\n,x,\r\nF,y\r\n+12,z\r\n", "E", 0, 0, "F", 12},
    {"lf_only_line_ends", "VI,Editor\n18,lfHeight\n500,lfWeight\nCourier,lfFaceName\n203,LINETHICKNESS\n", "VI",
     18, 500, "Courier", 203},
    {"fewer_lines_keep_the_rest", "NANO,Editor\r\r\n30,lfHeight\r\r\n", "NANO", 30, 700, "Times New Roman", 202},
    {"line_without_value_keeps_the_value", "\r\n,,,\r\n500,w\r\n,\r\n\r\n", "WRITE.EXE", 21, 500,
     "Times New Roman", 202},
    {"leading_commas_are_skipped", ",,EMACS,Editor\r\n,19,lfHeight\r\n700,w\r\nF,f\r\n202,t\r\n", "EMACS", 19,
     700, "F", 202},
    {"long_editor_name_stays_in_its_field",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRS.EXE,Editor\r\r\n12,lfHeight\r\r\n700,w\r\r\nF,f\r\r\n"
     "202,t\r\r\n",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM", 12, 700, "F", 202},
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

TEST_F(SettingsTest, TheWeightLineIsAlwaysBold) {
  App.GraphFont.lfWeight = 400;
  EXPECT_EQ(SaveSettings(nullptr), 1);
  EXPECT_NE(ReadFile(directory_ / "KORVELT.SET").find("\r\r\n700,lfWeight\r\r\n"), std::string::npos);
}

}  // namespace
