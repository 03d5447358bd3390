// A folder where a graph's name is a named pipe, as an unpacked archive or a
// hostile stick may hold one: every command treats it as a file that cannot
// be opened and goes on. An ordinary open of a pipe without a writer waits
// for ever, so a command that still opened one would hang: an alarm ends
// the test then. Each command runs in a run of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/messages.h"
#include "print/print_job.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;

std::string PrintLog;

class NamedPipeTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    record_ = directory_ / "editor-record.txt";
    setenv("KORVELT_ARGV_RECORD", record_.c_str(), 1);
    alarm(60);
  }
  void TearDown() override {
    alarm(0);
    ProgramTest::TearDown();
  }

  void MakePipe(const char* name) { ASSERT_EQ(mkfifo((directory_ / name).c_str(), 0600), 0) << name; }

  void Select(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      SetFileTableEntry(i, names[i].c_str());
      App.Selection.push_back(i);
    }
    App.FileCount = App.SelectedCount = static_cast<std::int16_t>(names.size());
    App.FilesChosen = 1;
    ApplySelectionDefaults();
  }

  static void QuitWheneverAsked(Script& script) {
    script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
    script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
  }

  // The messages other than the quit question, each repetition once.
  std::vector<std::string> MessagesShown() {
    std::vector<std::string> texts;
    for (const automation::MessageBoxShown& shown : Shown().messageBoxes) {
      std::string text = shown.caption + ": " + shown.text;
      if (shown.text != "Quit Korvelt ?" && (texts.empty() || texts.back() != text)) texts.push_back(text);
    }
    return texts;
  }

  std::filesystem::path record_;
};

TEST_F(NamedPipeTest, PipesUnderGraphNamesAreFilesThatCannotBeOpened) {
  const std::string graph = ReadFile(std::string(KORVELT_SAMPLES) + "/LINES.PIC");
  struct Case {
    const char* name;
    std::vector<std::string> selection;
    int command;
    std::vector<std::string> messages;
  } cases[] = {
      {"view",
       {"PIPE.PIC"},
       CMD_VIEW,
       {"Open error: Unable to open file 'PIPE.PIC': No such device or address"}},
      {"view_bitmaps",
       {"PIPE.BMP"},
       CMD_VIEW,
       {"Open error: Unable to open file 'PIPE.BMP': No such device or address"}},
      {"pic2prn",
       {"PIPE.PIC"},
       CMD_PIC2PRN,
       {"Error: cannot open input file PIPE.PIC: No such device or address\n"}},
      {"prn2pic",
       {"LINES.PIC"},
       CMD_PRN2PIC,
       {"Error: cannot open input file PIC.PRN: No such device or address\n"}},
      {"print", {"LINES.PIC", "PIPE.PIC"}, CMD_PRINT, {}},
  };
  for (const Case& c : cases) {
    ResetAppState();
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
      std::filesystem::remove(entry.path());
    WriteFile(directory_ / "LINES.PIC", graph);
    MakePipe("PIPE.PIC");
    MakePipe("PIPE.BMP");
    MakePipe("PIC.PRN");
    Select(c.selection);

    Script script;
    script.Dialog("KNOPPEN", [&c](HWND dlg) {
      automation::Type(dlg, 122, "ARGVRECORDER.EXE");
      automation::Press(dlg, c.command);
    });
    // A bitmap's message comes again at every paint of the viewer.
    for (const std::string& message : c.messages) {
      script.AlwaysMessageBox(message.substr(message.find(": ") + 2), IDOK);
    }
    COLORREF middle = 0;
    // A graph that cannot be opened gets its message instead of a window.
    const bool bitmaps = c.selection.front().find(".BMP") != std::string::npos;
    if (c.command == CMD_VIEW && bitmaps) {
      script.Window("Graph", [&middle](HWND hwnd) {
        RECT client{};
        GetClientRect(hwnd, &client);
        middle = automation::WindowPixel(hwnd, client.right / 2, client.bottom / 2);
        automation::Key(hwnd, VK_ESCAPE);
      });
    }
    if (c.command == CMD_PRINT) {
      automation::PrintAnswer answer;
      answer.pageWidth = 2400;
      answer.pageHeight = 3150;
      script.Print(answer);
    }
    QuitWheneverAsked(script);
    PrintLog.clear();
    PrintJobEnded = [](HDC printer) { PrintLog = RecordingLog(printer); };
    EXPECT_EQ(Run(script), 0) << c.name;
    PrintJobEnded = nullptr;
    EXPECT_EQ(Shown().failures, std::vector<std::string>{}) << c.name;
    EXPECT_EQ(MessagesShown(), c.messages) << c.name;
    EXPECT_FALSE(std::filesystem::exists(record_)) << c.name << ": the editor was started";
    if (c.command == CMD_VIEW && bitmaps) {
      EXPECT_EQ(middle, RGB(255, 255, 255)) << c.name;
    }
    if (c.command == CMD_PRINT) {
      // The graph that could be read is drawn; the pipe's header line is its
      // name alone, as for any file whose date cannot be read.
      EXPECT_NE(PrintLog.find("lineto"), std::string::npos) << PrintLog;
      EXPECT_NE(PrintLog.find("textout 2160 "), std::string::npos);
      EXPECT_NE(PrintLog.find(" \"PIPE.PIC\" font"), std::string::npos) << PrintLog;
    }
    // The pipes are still pipes: nothing was written into them or over them.
    for (const char* pipe : {"PIPE.PIC", "PIPE.BMP", "PIC.PRN"}) {
      EXPECT_TRUE(std::filesystem::is_fifo(directory_ / pipe)) << c.name << " " << pipe;
    }
  }
}

// Select lists files only: the pipes of the folder are not among them.
TEST_F(NamedPipeTest, SelectListsNoPipe) {
  WriteFile(directory_ / "LINES.PIC", ReadFile(std::string(KORVELT_SAMPLES) + "/LINES.PIC"));
  MakePipe("PIPE.PIC");
  MakePipe("PIPE.BMP");
  std::vector<std::string> rows;
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_SELECT); });
  script.Dialog("LISTSELECT", [&rows](HWND dlg) {
    rows = automation::ListRows(dlg, 101);
    automation::Press(dlg, IDOK);
  });
  QuitWheneverAsked(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  EXPECT_EQ(rows, std::vector<std::string>{"LINES.PIC"});
}

}  // namespace
