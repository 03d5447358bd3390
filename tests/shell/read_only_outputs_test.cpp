// An existing output that the user may not write (the settings, the
// listing, the compiled graph) is refused with the command's own message
// and kept as it is, as the old program, which could not open it, kept it.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "app/messages.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;

class ReadOnlyOutputsTest : public ProgramTest {};

TEST_F(ReadOnlyOutputsTest, AnOutputThatMayNotBeWrittenIsRefusedAndKept) {
  // An editor that no folder holds: a listing written by mistake starts none.
  const std::string settings =
      "NO_SUCH_EDITOR.EXE,Editor\r\r\n21,lfHeight\r\r\n700,lfWeight\r\r\n"
      "Times New Roman,lfFaceName\r\r\n202,LINETHICKNESS\r\r\n";
  const std::string graph = ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMO.PIC");
  const std::string listing = ReadFile(std::string(KORVELT_SAMPLES) + "/BARS.PRN");
  const struct {
    const char* output;  // the file made read-only
    int command;         // pressed on the panel before Quit (0: none)
    const char* message;
  } cases[] = {
      {"KORVELT.SET", 0, "Can not open outputfile: Permission denied"},
      {"PIC.PRN", CMD_PIC2PRN, "cannot open output file PIC.PRN: Permission denied\n"},
      {"PIC.PIC", CMD_PRN2PIC, "cannot open output file PIC.PIC: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
      std::filesystem::remove(entry.path());
    }
    WriteFile(directory_ / "KORVELT.SET", settings);
    WriteFile(directory_ / "DEMO.PIC", graph);
    if (std::string(c.output) != "PIC.PRN") WriteFile(directory_ / "PIC.PRN", listing);
    const std::string old = std::string("the old ") + c.output;
    WriteFile(directory_ / c.output, old);
    ASSERT_EQ(chmod((directory_ / c.output).c_str(), 0444), 0);
    SetFileTableEntry(0, "DEMO.PIC");
    App.FileCount = 1;
    App.Selection = {0};
    App.SelectedCount = 1;

    Script script;
    const int command = c.command;
    if (command != 0) {
      script.Dialog("KNOPPEN", [command](HWND dlg) { automation::Press(dlg, command); });
      script.MessageBox(c.message, IDOK);
    }
    script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
    script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
    if (command == 0) script.MessageBox(c.message, IDOK);
    EXPECT_EQ(Run(script), 0);
    EXPECT_TRUE(Shown().failures.empty()) << Shown().failures.front();
    std::vector<std::string> texts;
    for (const auto& box : Shown().messageBoxes) texts.push_back(box.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end());
    EXPECT_EQ(ReadFile(directory_ / c.output), old);
    struct stat info {};
    ASSERT_EQ(stat((directory_ / c.output).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path() << " was left behind";
    }
  }
}

}  // namespace
