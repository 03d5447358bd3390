// The control-panel loop as a user works it: the quit question, the radio
// choices and the editor name, the About box, the Font command and the
// caption.
#include <cstring>
#include <functional>
#include <regex>

#include "app/messages.h"
#include "tests/app/program_test.h"
#include "tests/graph/pic_builder.h"

namespace {

using automation::Script;

// The settings file as a run leaves it when nothing was changed: editor, font height, font weight,
// face and line thickness, each as value, comma, key. Tests compare it byte for byte, so the order
// of the entries and the doubled \r before each \n count as much as the values.
const char kDefaultSettings[] =
    "WRITE.EXE,Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\nTimes New "
    "Roman,lfFaceName\r\r\n202,LINETHICKNESS\r\r\n";

// Adds nothing to ProgramTest but a suite name. Each test fills a Script with the answers to the
// dialogs and boxes it expects, in the order they come up, hands it to Run, and then checks what
// Shown() recorded, what App holds and what was written to the settings file. Lambdas given to the
// script run while the program is running, so state that matters only then has to be captured
// inside them.
class PanelTest : public ProgramTest {};

// Escape on the panel leads to the quit question, and No brings the panel up a second time, where
// QuitWithYes ends the run. That gives two panels and two boxes but a single beep: the beep
// belongs to the Escape, and the second way out adds none.
TEST_F(PanelTest, EscapeBeepsAsksAndNoBringsOnePanelBack) {
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Key(dlg, VK_ESCAPE); });
  script.MessageBox("Quit Korvelt ?", IDNO);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);

  const automation::Record& shown = Shown();
  EXPECT_TRUE(shown.failures.empty()) << shown.failures.front();
  EXPECT_EQ(shown.beeps, 1);
  EXPECT_EQ(shown.dialogs, (std::vector<std::string>{"KNOPPEN", "KNOPPEN"}));
  ASSERT_EQ(shown.messageBoxes.size(), 2u);
  EXPECT_EQ(shown.messageBoxes[0].caption, "Korvelt ZQH 09/94");
  EXPECT_EQ(shown.messageBoxes[0].style, MB_ICONQUESTION | MB_YESNO);
}

TEST_F(PanelTest, EnterWithNoPushButtonFocusedAsksToQuit) {
  // Enter in the editor-name field or on a radio button ends the panel with
  // IDOK, since the panel has no default push button.
  for (int focused : {122, 606}) {
    // App outlives a run, so the second pass would otherwise start from whatever the first one
    // left in it.
    ResetAppState();
    Script script;
    script.Dialog("KNOPPEN", [focused](HWND dlg) {
      automation::Focus(dlg, focused);
      automation::Key(dlg, VK_RETURN);
    });
    script.MessageBox("Quit Korvelt ?", IDYES);
    EXPECT_EQ(Run(script), 0) << focused;
    EXPECT_TRUE(Shown().failures.empty()) << focused;
    EXPECT_EQ(Shown().beeps, 1) << focused;
  }
}

TEST_F(PanelTest, QuitWritesSettingsInStartDirectoryAfterAChangeOfDirectory) {
  std::filesystem::create_directory(directory_ / "elsewhere");
  Script script;
  script.Dialog("KNOPPEN", [this](HWND dlg) {
    // The directory changes while the panel is open, after the program has noted where it started.
    // A settings file written relative to the current directory would land in "elsewhere", which
    // the checks below rule out; they also expect the run to end back in the start directory.
    std::filesystem::current_path(directory_ / "elsewhere");
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty());
  EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"), kDefaultSettings);
  EXPECT_FALSE(std::filesystem::exists(directory_ / "elsewhere" / "KORVELT.SET"));
  EXPECT_EQ(std::filesystem::current_path(), directory_);
}

TEST_F(PanelTest, QuitFindsAStartDirectoryDeeperThanItsField) {
  std::filesystem::path deep = directory_;
  // Six names of 25 characters, each with its slash, add 156 characters to the path, far more than
  // the 79 that App.StartDirectory is found to hold below. The cut text cannot name this folder,
  // yet the settings must still arrive there.
  for (int i = 0; i < 6; ++i) deep /= "a-rather-long-folder-name";
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  Script script;
  script.Dialog("KNOPPEN", [this](HWND dlg) {
    // Moves away from the deep folder, so that finding it again takes more than staying where the
    // program already is. A file written to the current directory would show up in directory_,
    // which the last check excludes.
    std::filesystem::current_path(directory_);
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(std::strlen(App.StartDirectory), 79u);
  EXPECT_TRUE(std::filesystem::exists(deep / "KORVELT.SET"));
  EXPECT_FALSE(std::filesystem::exists(directory_ / "KORVELT.SET"));
}

// The editor's name keeps 39 bytes, cut between characters: a name in
// UTF-8 never ends in half a letter.
TEST_F(PanelTest, EditorNameIsCutBetweenCharacters) {
  std::string kept;
  Script script;
  script.Dialog("KNOPPEN", [&kept](HWND dlg) {
    // "xy" and twenty "é": 42 bytes, whose 39th is the first half of an "É".
    automation::Type(
        dlg, 122, "xy" + [] {
          std::string e;
          for (int i = 0; i < 20; ++i) e += "\xc3\xa9";
          return e;
        }());
    kept = App.EditorName;
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  // "XY" takes 2 bytes and eighteen "É" take 36, together 38. A nineteenth would need bytes 39 and
  // 40, and only 39 are kept, so it is dropped whole and the name ends one byte short of the
  // limit.
  std::string expected = "XY";
  for (int i = 0; i < 18; ++i) expected += "\xc3\x89";  // "É", the field takes capitals
  EXPECT_EQ(kept, expected);
}

TEST_F(PanelTest, RadioAndEditChangesReachTheStateAtOnce) {
  struct Seen {
    int panelChoice, graphsPerPage, lineChoice, orientation;
    std::string editor, longEditor;
  } seen{};
  Script script;
  script.Dialog("KNOPPEN", [&seen](HWND dlg) {
    automation::Press(dlg, 608);
    automation::Press(dlg, 204);
    automation::Press(dlg, 104);
    automation::Type(dlg, 122, "gedit");
    // Read while the panel is still open: each choice has to be in App as soon as it is made, not
    // when the panel closes. Radio 608 sets both PanelChoice, to its own id, and GraphsPerPage, to
    // 8.
    seen.panelChoice = App.PanelChoice;
    seen.graphsPerPage = App.GraphsPerPage;
    seen.lineChoice = App.LineChoice;
    seen.orientation = App.Orientation;
    seen.editor = App.EditorName;
    // 45 letters against a limit of 39, so six are lost. The "kate" typed next replaces them, and
    // that is the name the reopened panel and the settings file must show.
    automation::Type(dlg, 122, std::string(45, 'x'));
    seen.longEditor = App.EditorName;
    automation::Type(dlg, 122, "kate");
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDNO);
  // The panel comes back showing what was chosen.
  script.Dialog("KNOPPEN", [](HWND dlg) {
    EXPECT_TRUE(automation::IsChecked(dlg, 608));
    EXPECT_FALSE(automation::IsChecked(dlg, 601));
    EXPECT_TRUE(automation::IsChecked(dlg, 204));
    EXPECT_FALSE(automation::IsChecked(dlg, 202));
    EXPECT_TRUE(automation::IsChecked(dlg, 104));
    EXPECT_FALSE(automation::IsChecked(dlg, 102));
    EXPECT_EQ(automation::ItemText(dlg, 122), "KATE");
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty());

  EXPECT_EQ(seen.panelChoice, 608);
  EXPECT_EQ(seen.graphsPerPage, 8);
  EXPECT_EQ(seen.lineChoice, 204);
  EXPECT_EQ(seen.orientation, 104);
  EXPECT_EQ(seen.editor, "GEDIT");
  EXPECT_EQ(seen.longEditor, std::string(39, 'X'));

  // The editor name and the thickness outlive the run; the page choice and
  // the orientation do not.
  EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"),
            "KATE,Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\nTimes New Roman,lfFaceName\r\r\n"
            "204,LINETHICKNESS\r\r\n");
  // Clears the choices of the first run from App, so that what the second panel shows comes from
  // the settings file or from the defaults. 601 and 102 are checked again although 608 and 104
  // were chosen before.
  ResetAppState();
  Script next;
  next.Dialog("KNOPPEN", [](HWND dlg) {
    EXPECT_EQ(automation::ItemText(dlg, 122), "KATE");
    EXPECT_TRUE(automation::IsChecked(dlg, 204));
    EXPECT_TRUE(automation::IsChecked(dlg, 601));
    EXPECT_TRUE(automation::IsChecked(dlg, 102));
    automation::Press(dlg, 114);
  });
  next.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(next), 0);
  EXPECT_TRUE(Shown().failures.empty());
}

TEST_F(PanelTest, ThicknessFromTheSettingsFileThatNamesNoRadioChecksNone) {
  WriteFile(directory_ / "KORVELT.SET",
            "WRITE.EXE,Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\nTimes New Roman,lfFaceName\r\r\n"
            "203,LINETHICKNESS\r\r\n");
  // Starts as true and is cleared only inside the dialog step, so the test also fails if that step
  // never runs.
  bool anyChecked = true;
  Script script;
  script.Dialog("KNOPPEN", [&anyChecked](HWND dlg) {
    anyChecked = false;
    for (int id : {201, 202, 204, 206}) anyChecked = anyChecked || automation::IsChecked(dlg, id);
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  EXPECT_FALSE(anyChecked);
  // 203 lies between the radio ids 202 and 204. It is kept as read and not moved to a neighbour or
  // to the default.
  EXPECT_EQ(App.LineChoice, 203);
}

TEST_F(PanelTest, AboutBoxIgnoresEscapeAndClosesOnOk) {
  bool openAfterEscape = false;
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 7); });
  script.Dialog("ABOUTBOX", [&openAfterEscape](HWND dlg) {
    automation::Key(dlg, VK_ESCAPE);
    // Taken right after Escape and before OK, since by the end of the run the box is gone in
    // either case. The three dialogs counted below are the panel, the About box and the panel
    // again.
    openAfterEscape = IsWindow(dlg) && IsWindowVisible(dlg);
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty());
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(Shown().dialogs.size(), 3u);
  EXPECT_EQ(Shown().beeps, 0);
}

// The user closes the main window while a command runs a loop of its own
// (the viewer, the selection dialog): Yes ends the program at once, with the
// windows it owns, and with exit code 0; nothing more comes up.
TEST_F(PanelTest, YesOnTheQuitQuestionEndsTheProgramWhateverIsOpen) {
  struct Case {
    const char* what;
    int command;
    bool viewer;  // else the selection dialog
  };
  const Case cases[] = {{"a graph of three on the screen", CMD_VIEW, true},
                        {"the selection dialog", CMD_SELECT, false}};
  for (const Case& c : cases) {
    ResetAppState();
    // Removed before each pass, so that the file found at the end was written by this pass and not
    // by the one before.
    std::filesystem::remove(directory_ / "KORVELT.SET");
    std::vector<unsigned char> graph =
        PicBuilder().Color(12).Fill({{0, 0}, {3200, 0}, {3200, 2300}}).End().Bytes();
    for (const char* name : {"A.PIC", "B.PIC", "C.PIC"}) {
      WriteFile(directory_ / name, std::string(graph.begin(), graph.end()));
      // SelectedCount serves as the index of the new entry here and is raised only after both
      // uses: A.PIC gets 0, B.PIC 1 and C.PIC 2, and the count ends at 3.
      SetFileTableEntry(App.SelectedCount, name);
      App.Selection.push_back(App.SelectedCount);
      ++App.SelectedCount;
    }
    Script script;
    script.Dialog("KNOPPEN", [&c](HWND dlg) { automation::Press(dlg, c.command); });
    if (c.viewer) {
      script.Window("Graph", [](HWND viewer) { automation::CloseButton(GetParent(viewer)); });
    } else {
      // The selection dialog is two steps below the main window, with the panel in between, while
      // the viewer above is one step below it. Both cases press the close button of the main
      // window itself.
      script.Dialog("LISTSELECT", [](HWND list) { automation::CloseButton(GetParent(GetParent(list))); });
    }
    script.MessageBox("Quit Korvelt ?", IDYES);
    EXPECT_EQ(Run(script), 0) << c.what;
    EXPECT_EQ(Shown().failures, std::vector<std::string>{}) << c.what;
    // With the viewer only the first panel was shown; with the selection dialog, the panel and
    // that dialog. One more would mean that the panel came back after the Yes.
    EXPECT_EQ(Shown().dialogs.size(), c.viewer ? 1u : 2u) << c.what;
    // Neither the second graph nor the panel came after the Yes.
    int graphs = 0;
    for (const std::string& w : Shown().windows) graphs += w == "Graph";
    EXPECT_EQ(graphs, c.viewer ? 1 : 0) << c.what;
    EXPECT_TRUE(std::filesystem::exists(directory_ / "KORVELT.SET")) << c.what;
  }
}

TEST_F(PanelTest, CaptionWithoutFileNameStartsWithBlanksAndFreeMemory) {
  Script script;
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  // regex_match has to cover the whole caption, so a file name in front of the three blanks would
  // not pass. The amount of memory and the disk name depend on the machine and are left open.
  const std::regex caption(R"(   \(\d+ Kb free memory\) Release:Aug 13 1995   Disk name: .*)");
  bool found = false;
  for (const automation::CaptionShown& shown : Shown().captions) {
    // The caption may be set several times in a run; one that fits is enough.
    if (shown.className == "Korvelt ZQH 09/94" && std::regex_match(shown.text, caption)) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(PanelTest, FontChoiceKeepsItsFaceAndHeightButAlwaysSavesBold) {
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 107); });
  // This step edits the LOGFONT directly, while PickFont in the tests below works on the choices
  // of the dialog and so also covers their conversion to a LOGFONT.
  script.ChooseFont([](LOGFONT& font) {
    font.lfHeight = 16;
    font.lfWeight = 400;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Liberation Sans");
    return true;
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty());
  // The chosen weight of 400 stays in App for this run; only the settings file gets 700.
  EXPECT_EQ(App.GraphFont.lfWeight, 400);
  EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"),
            "WRITE.EXE,Editor\r\r\n16,lfHeight\r\r\n700,lfWeight\r\r\nLiberation Sans,lfFaceName\r\r\n"
            "202,LINETHICKNESS\r\r\n");
}

// The graph font as set up at start, field by field.
LOGFONT StartGraphFont() {
  LOGFONT font;
  // The tests compare this structure with memcmp, so the bytes after the end of the face name have
  // to be zero as well, not just the named fields.
  std::memset(&font, 0, sizeof font);
  font.lfHeight = 21;
  font.lfWeight = 700;
  font.lfPitchAndFamily = 0x10;
  std::strcpy(font.lfFaceName, "Times New Roman");
  return font;
}

TEST_F(PanelTest, FontDialogOpensOnTheGraphFontAndOkUnchangedKeepsIt) {
  automation::FontChoice shown;
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 107); });
  script.PickFont([&shown](automation::FontChoice& choice) {
    // Copies what the dialog opened with and changes nothing, so returning true stands for OK on
    // an untouched dialog.
    shown = choice;
    return true;
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  // Times New Roman stands in as Liberation Serif; a cell 21 pixels high
  // holds characters of 19 pixels, 14 points.
  EXPECT_EQ(shown.family, "Liberation Serif");
  EXPECT_EQ(shown.weight, 700);
  EXPECT_FALSE(shown.italic || shown.underline || shown.strikeOut);
  EXPECT_EQ(shown.pointSize, 14);
  const LOGFONT expected = StartGraphFont();
  // The height must still be 21. A conversion back from the dialog would give -19, the height of
  // the characters instead of the cell, as the italic case of the next test shows.
  EXPECT_EQ(std::memcmp(&App.GraphFont, &expected, sizeof expected), 0);
  // iPointSize counts tenths of a point, so 14 points become 140.
  EXPECT_EQ(App.FontRequest.iPointSize, 140);
  // The state keeps no pointer into itself, which a copy would share.
  EXPECT_EQ(App.FontRequest.lpLogFont, nullptr);
  EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"), kDefaultSettings);
}

TEST_F(PanelTest, FontPickedInTheDialogIsWrittenAsWindowsWritesIt) {
  struct Case {
    const char* what;
    std::function<void(automation::FontChoice&)> change;
    std::int16_t height, weight;
    BYTE italic, pitchAndFamily;
    const char* face;
    const char* settings;
  } cases[] = {
      {"a size", [](automation::FontChoice& c) { c.pointSize = 18; }, -24, 700, 0, 0x10, "Times New Roman",
       "WRITE.EXE,Editor\r\r\n-24,lfHeight\r\r\n700,lfWeight\r\r\nTimes New Roman,lfFaceName\r\r\n"
       "202,LINETHICKNESS\r\r\n"},
      {"italic", [](automation::FontChoice& c) { c.italic = true; }, -19, 700, 1, 0x10, "Times New Roman",
       "WRITE.EXE,Editor\r\r\n-19,lfHeight\r\r\n700,lfWeight\r\r\nTimes New Roman,lfFaceName\r\r\n"
       "202,LINETHICKNESS\r\r\n"},
      {"another family",
       [](automation::FontChoice& c) {
         c.family = "Liberation Sans";
         c.weight = 400;
       },
       -19, 400, 0, 0, "Liberation Sans",
       "WRITE.EXE,Editor\r\r\n-19,lfHeight\r\r\n700,lfWeight\r\r\nLiberation Sans,lfFaceName\r\r\n"
       "202,LINETHICKNESS\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAppState();
    std::filesystem::remove(directory_ / "KORVELT.SET");
    Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 107); });
    script.PickFont([&c](automation::FontChoice& choice) {
      // Works on the choice the dialog opened with, so whatever a case does not mention keeps the
      // values of the start font.
      c.change(choice);
      return true;
    });
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
    LOGFONT expected = StartGraphFont();
    expected.lfHeight = c.height;
    expected.lfWeight = c.weight;
    expected.lfItalic = c.italic;
    expected.lfPitchAndFamily = c.pitchAndFamily;
    // strcpy writes only the name and its terminator; clearing the array first keeps remains of
    // the earlier face out of the memcmp.
    std::memset(expected.lfFaceName, 0, sizeof expected.lfFaceName);
    std::strcpy(expected.lfFaceName, c.face);
    EXPECT_EQ(std::memcmp(&App.GraphFont, &expected, sizeof expected), 0)
        << App.GraphFont.lfHeight << " " << App.GraphFont.lfWeight << " " << App.GraphFont.lfFaceName;
    EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"), c.settings);
  }
}

TEST_F(PanelTest, FontDialogCancelledKeepsTheGraphFont) {
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 107); });
  script.PickFont([](automation::FontChoice& choice) {
    // The size is changed before the dialog is cancelled, so the test shows that a change already
    // made is dropped, not merely that an untouched dialog does nothing.
    choice.pointSize = 30;
    return false;
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  const LOGFONT expected = StartGraphFont();
  EXPECT_EQ(std::memcmp(&App.GraphFont, &expected, sizeof expected), 0);
}

}  // namespace
