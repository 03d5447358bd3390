// The program started with files, as a terminal user or the file manager
// starts it: the files are shown at once, then the panel comes as always;
// started from the desktop entry, the settings file lives in the user's
// configuration folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/messages.h"
#include "platform/kernel/dos.h"
#include "tests/app/program_test.h"
#include "tests/graph/pic_builder.h"

namespace {

namespace fs = std::filesystem;
using automation::Script;

constexpr COLORREF kWhite = RGB(255, 255, 255);
const char kDefaultSettings[] =
    "WRITE.EXE,Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\nTimes New Roman,lfFaceName\r\r\n"
    "202,LINETHICKNESS\r\r\n";

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class CommandLineTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosResetDrives();
  }

  // A graph that fills the middle of the world with one colour.
  void WriteGraph(const fs::path& path, int color) {
    fs::create_directories(path.parent_path());
    std::vector<unsigned char> bytes =
        PicBuilder().Color(color).Fill({{800, 575}, {2400, 575}, {2400, 1725}, {800, 1725}}).End().Bytes();
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }

  // The desktop entry's Exec line with its %F given the files, as the file
  // manager runs it; the program's name is left off.
  static std::vector<std::string> DesktopExec(const std::vector<std::string>& files) {
    std::ifstream entry(KORVELT_TEST_DATA "/../../packaging/korvelt.desktop");
    std::string line;
    while (std::getline(entry, line) && line.rfind("Exec=", 0) != 0) {
    }
    std::istringstream words(line.substr(5));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) {
      if (word == "%F") {
        arguments.insert(arguments.end(), files.begin(), files.end());
      } else {
        arguments.push_back(word);
      }
    }
    EXPECT_FALSE(arguments.empty());
    if (!arguments.empty()) {
      EXPECT_EQ(arguments.front(), "korvelt");
      arguments.erase(arguments.begin());
    }
    return arguments;
  }

  int Run(const Script& script, const std::vector<std::string>& arguments) {
    return automation::RunProgram(ProgramResources(), script, arguments);
  }

  // What a viewer window showed: its title, the colour in its middle and
  // how much of it is drawn on (every fourth pixel counted).
  struct Seen {
    std::string title;
    COLORREF middle;
    int drawn;
  };
  static Seen Look(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    int drawn = 0;
    for (int y = 0; y < client.bottom; y += 4) {
      for (int x = 0; x < client.right; x += 4) drawn += automation::WindowPixel(hwnd, x, y) != kWhite;
    }
    return {automation::WindowText(hwnd), automation::WindowPixel(hwnd, client.right / 2, client.bottom / 2),
            drawn};
  }
};

// A double click on a real graph in the file manager: the entry's Exec line
// with the file shows it at once; the panel follows, and the settings file
// goes to the configuration folder, not into the folder the desktop started
// the program in, nor into the graph's.
TEST_F(CommandLineTest, DesktopEntryShowsTheGraphAndKeepsTheSettingsInTheConfigurationFolder) {
  fs::path graphs = directory_ / "My Graphs";
  fs::create_directories(graphs);
  fs::copy_file(KORVELT_TEST_DATA "/realpic/DISK1988_LINEAR.PIC", graphs / "linear.pic");
  ScopedEnvironment config("XDG_CONFIG_HOME", (directory_ / "config").c_str());

  std::vector<std::string> order;
  std::vector<Seen> seen;
  Script script;
  script.Window("Graph", [&](HWND hwnd) {
    order.push_back("viewer");
    seen.push_back(Look(hwnd));
    automation::LeftClick(hwnd);
  });
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    order.push_back("panel");
    EXPECT_TRUE(automation::IsChecked(dlg, 601));
    automation::Press(dlg, CMD_QUIT);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script, DesktopExec({(graphs / "linear.pic").string()})), 0);
  ExpectNoFailures();

  EXPECT_EQ(order, (std::vector<std::string>{"viewer", "panel"}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "LINEAR.PIC");
  EXPECT_GT(seen[0].drawn, 200);
  std::vector<std::string> captions = MainCaptions();
  EXPECT_TRUE(std::any_of(captions.begin(), captions.end(),
                          [](const std::string& text) { return text.rfind("LINEAR.PIC   (", 0) == 0; }));
  EXPECT_EQ(App.SelectedCount, 1);
  EXPECT_EQ(App.FilesChosen, 1);
  EXPECT_STREQ(CurrentFile(), "LINEAR.PIC");

  fs::path settings = directory_ / "config" / "korvelt" / "KORVELT.SET";
  EXPECT_EQ(ReadFile(settings), kDefaultSettings);
  struct stat folder {};
  ASSERT_EQ(stat(settings.parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(directory_ / "KORVELT.SET"));
  EXPECT_FALSE(fs::exists(graphs / "KORVELT.SET"));
  // The program went back to the folder it was started in.
  EXPECT_EQ(fs::current_path(), directory_);
}

// Where --desktop keeps the settings: $XDG_CONFIG_HOME/korvelt, or
// ~/.config/korvelt when that is unset or not an absolute path (as the
// XDG rules say); what is there is read at the next start.
TEST_F(CommandLineTest, DesktopSettingsAreReadFromAndWrittenToTheConfigurationFolder) {
  struct Case {
    const char* xdgConfigHome;  // relative to the test's folder when it starts with '@'
    const char* expected;       // relative to the test's folder
  } cases[] = {
      {"@xdg", "xdg/korvelt/KORVELT.SET"},
      {nullptr, "home/.config/korvelt/KORVELT.SET"},
      {"", "home/.config/korvelt/KORVELT.SET"},
      {"relative/config", "home/.config/korvelt/KORVELT.SET"},
  };
  ScopedEnvironment home("HOME", (directory_ / "home").c_str());
  for (const Case& c : cases) {
    std::string xdg = c.xdgConfigHome == nullptr  ? ""
                      : c.xdgConfigHome[0] == '@' ? (directory_ / (c.xdgConfigHome + 1)).string()
                                                  : c.xdgConfigHome;
    ScopedEnvironment config("XDG_CONFIG_HOME", c.xdgConfigHome == nullptr ? nullptr : xdg.c_str());
    fs::path expected = directory_ / c.expected;
    fs::create_directories(expected.parent_path());
    WriteFile(expected,
              "GEDIT,Editor\r\r\n16,lfHeight\r\r\n700,lfWeight\r\r\nArial,lfFaceName\r\r\n"
              "204,LINETHICKNESS\r\r\n");
    ResetAppState();
    std::string editor;
    Script script;
    script.Dialog("KNOPPEN", [&](HWND dlg) {
      editor = automation::ItemText(dlg, 122);
      automation::Type(dlg, 122, "KATE");
      automation::Press(dlg, CMD_QUIT);
    });
    script.MessageBox("Quit Korvelt ?", IDYES);
    EXPECT_EQ(Run(script, {"--desktop"}), 0);
    ExpectNoFailures();
    EXPECT_EQ(editor, "GEDIT") << c.expected;
    EXPECT_EQ(
        ReadFile(expected),
        "KATE,Editor\r\r\n16,lfHeight\r\r\n700,lfWeight\r\r\nArial,lfFaceName\r\r\n204,LINETHICKNESS\r\r\n")
        << c.expected;
    EXPECT_FALSE(fs::exists(directory_ / "KORVELT.SET"));
    fs::remove_all(directory_ / "xdg");
    fs::remove_all(directory_ / "home");
    fs::remove_all(directory_ / "relative");
  }
}

// From a terminal: the files become the selection in their order, in the
// folder of the first, which becomes current; a file that cannot be opened
// gets the usual message, files of other folders are left out; the graphs
// are shown one after another as View shows them, then the panel comes,
// and the settings file stays in the start directory.
TEST_F(CommandLineTest, TerminalStartShowsTheFilesOfTheFirstFilesFolder) {
  WriteGraph(directory_ / "graphs" / "A.PIC", 12);  // red
  WriteGraph(directory_ / "graphs" / "b.pic", 10);  // green
  WriteGraph(directory_ / "graphs" / "C.PIC", 14);  // cyan, not asked for
  WriteGraph(directory_ / "other" / "D.PIC", 9);    // blue, another folder
  ScopedEnvironment config("XDG_CONFIG_HOME", (directory_ / "config").c_str());

  std::vector<Seen> seen;
  std::vector<std::string> listed;
  Script script;
  script.MessageBox("Unable to open file 'missing.pic': No such file or directory", IDOK);
  for (int i = 0; i < 2; ++i) {
    script.Window("Graph", [&](HWND hwnd) {
      seen.push_back(Look(hwnd));
      automation::LeftClick(hwnd);
    });
  }
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    EXPECT_TRUE(automation::IsChecked(dlg, 602));  // two files, two a page
    automation::Press(dlg, CMD_SELECT);
  });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    listed = automation::ListRows(dlg, 101);
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {"graphs/A.PIC", "missing.pic", "other/D.PIC", "./graphs/../graphs/b.pic"}), 0);
  ExpectNoFailures();

  ASSERT_EQ(Shown().messageBoxes.size(), 2u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Open error");
  EXPECT_EQ(Shown().messageBoxes[0].style, static_cast<UINT>(MB_ICONERROR));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, "A.PIC");
  EXPECT_EQ(seen[0].middle, RGB(255, 0, 0));
  EXPECT_EQ(seen[1].title, "B.PIC");
  EXPECT_EQ(seen[1].middle, RGB(0, 255, 0));
  EXPECT_EQ(listed, (std::vector<std::string>{"A.PIC", "B.PIC", "C.PIC"}));
  EXPECT_EQ(ReadFile(directory_ / "KORVELT.SET"), kDefaultSettings);
  EXPECT_FALSE(fs::exists(directory_ / "graphs" / "KORVELT.SET"));
  EXPECT_FALSE(fs::exists(directory_ / "config"));
}

// Files that cannot be opened, each with its message, and then the panel
// as after a start without files: nothing is selected. A name that a DOS
// path cannot carry opens nothing, rather than another file.
TEST_F(CommandLineTest, FilesThatCannotBeOpenedAreReportedAndThePanelComes) {
  WriteGraph(directory_ / "BACK\\SLASH.PIC", 12);
  WriteGraph(directory_ / "BACK" / "SLASH.PIC", 10);  // what the name would name as a DOS path
  fs::create_directories(directory_ / "FOLDER.PIC");
  std::vector<std::string> order;
  Script script;
  // Each with the system's reason.
  for (const auto& [name, reason] :
       std::vector<std::pair<std::string, std::string>>{{"nothing/here.pic", "No such file or directory"},
                                                        {"BACK\\SLASH.PIC", "Invalid argument"},
                                                        {"FOLDER.PIC", "Is a directory"}}) {
    script.MessageBox("Unable to open file '" + name + "': " + reason, IDOK);
  }
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    order.push_back("panel");
    automation::Press(dlg, CMD_PRINT);
  });
  script.MessageBox("No File(s) Selected", IDOK);
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {"nothing/here.pic", "BACK\\SLASH.PIC", "FOLDER.PIC"}), 0);
  ExpectNoFailures();
  EXPECT_EQ(order, std::vector<std::string>{"panel"});
  EXPECT_EQ(std::count(Shown().windows.begin(), Shown().windows.end(), "Graph"), 0);
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_EQ(App.FilesChosen, 0);
}

// Names on standard error are shown escaped: a name of the command line
// that holds an escape sequence does not reach the terminal as one.
TEST_F(CommandLineTest, NamesOnStandardErrorAreEscaped) {
  WriteGraph(directory_ / "graphs" / "A.PIC", 12);
  WriteGraph(directory_ / "other" / "\x1b]0;owned\x07.PIC", 9);
  // What a run writes to standard error, and its exit code.
  const fs::path captured = directory_ / "stderr.txt";
  auto standardError = [&](const Script& script, const std::vector<std::string>& arguments, int* result) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    *result = Run(script, arguments);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return ReadFile(captured);
  };
  Script script;
  script.Window("Graph", [](HWND hwnd) { automation::LeftClick(hwnd); });
  QuitWithYes(script);
  int result = -1;
  std::string text = standardError(script, {"graphs/A.PIC", "other/\x1b]0;owned\x07.PIC"}, &result);
  EXPECT_EQ(result, 0);
  ExpectNoFailures();
  EXPECT_NE(text.find("korvelt: other/\\x1B]0;owned\\x07.PIC: not in "), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;

  text = standardError(Script{}, {"--bogus\x1b[2J"}, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(text.rfind("korvelt: unknown option --bogus\\x1B[2J\n", 0), 0u) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// A long name is kept whole, never cut to a shorter one that would name
// another file; it keeps its case, where an 8.3 name shows in capitals.
TEST_F(CommandLineTest, LongNamesAreShownWholeAndAsTheyStand) {
  WriteGraph(directory_ / "A_NAME_TOO_LONG.PIC", 12);  // red
  WriteGraph(directory_ / "A_NAME_TOO_LO", 10);        // green: the name cut to 13 characters
  WriteGraph(directory_ / "Demo graph.pic", 9);        // blue
  std::vector<Seen> seen;
  Script script;
  for (int i = 0; i < 2; ++i) {
    script.Window("Graph", [&](HWND hwnd) {
      seen.push_back(Look(hwnd));
      automation::LeftClick(hwnd);
    });
  }
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {"A_NAME_TOO_LONG.PIC", "Demo graph.pic"}), 0);
  ExpectNoFailures();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, "A_NAME_TOO_LONG.PIC");
  EXPECT_EQ(seen[0].middle, RGB(255, 0, 0));
  EXPECT_EQ(seen[1].title, "Demo graph.pic");
  EXPECT_EQ(seen[1].middle, RGB(0, 0, 255));
  EXPECT_STREQ(App.CaptionName, "A_NAME_TOO_LONG.PIC");
}

// "--" ends the options, so a file may begin with a dash; an option that is
// not known ends the start before any window, with exit code 2.
TEST_F(CommandLineTest, OptionsEndAtTwoDashesAndUnknownOptionsAreRefused) {
  WriteGraph(directory_ / "-DASH.PIC", 9);
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"-DASH.PIC", "-x"}}) {
    EXPECT_EQ(Run(Script{}, wrong), 2) << wrong.back();
    EXPECT_TRUE(Shown().windows.empty());
    EXPECT_TRUE(Shown().dialogs.empty());
    EXPECT_TRUE(Shown().failures.empty());
    EXPECT_FALSE(fs::exists(directory_ / "KORVELT.SET"));
  }

  std::vector<Seen> seen;
  Script script;
  script.Window("Graph", [&](HWND hwnd) {
    seen.push_back(Look(hwnd));
    automation::Key(hwnd, VK_SPACE);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {"--", "-DASH.PIC"}), 0);
  ExpectNoFailures();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "-DASH.PIC");
  EXPECT_EQ(seen[0].middle, RGB(0, 0, 255));
}

}  // namespace
