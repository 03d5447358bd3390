// Select in folders of any size and of any names: every candidate listed, in
// the order file managers use (numbers in names by their value), and two
// names that differ only in case as two rows, each of which can be chosen.
#include <cstdio>
#include <string>
#include <vector>

#include "app/messages.h"
#include "platform/kernel/dos.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;
namespace fs = std::filesystem;

constexpr int kList = 101;
constexpr int kCopyToFirst = 102;

class FolderListingTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosResetDrives();
    DosMapDrive(3, directory_.c_str());
    DosMapDrive(1, nullptr);
    DosMapDrive(2, nullptr);
  }
  void TearDown() override {
    DosResetDrives();
    ProgramTest::TearDown();
  }
  void Touch(const std::string& name, const std::string& bytes = "x") { WriteFile(directory_ / name, bytes); }

  static void Panel(Script& script, int command) {
    script.Dialog("KNOPPEN", [command](HWND dlg) { automation::Press(dlg, command); });
  }
  std::vector<std::string> SelectedNames() {
    std::vector<std::string> names;
    for (int k = 0; k < App.SelectedCount; ++k) names.push_back(SelectedFile(k));
    return names;
  }
};

TEST_F(FolderListingTest, EveryCandidateIsListedAndCopyToFirstPositionAlwaysCopies) {
  // 250 graphs and 6 bitmaps: more than the 255 names a table once held.
  for (int i = 0; i < 250; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%03d.PIC", i);
    Touch(name);
  }
  for (int i = 0; i < 6; ++i) Touch("B" + std::to_string(i) + ".BMP");
  std::vector<std::string> rows, rowsAfterCopy;
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::MarkRows(dlg, kList, {255});
    automation::Press(dlg, kCopyToFirst);
    rowsAfterCopy = automation::ListRows(dlg, kList);
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();

  ASSERT_EQ(rows.size(), 256u);
  EXPECT_EQ(rows.front(), "B0.BMP");
  EXPECT_EQ(rows[6], "G000.PIC");
  EXPECT_EQ(rows.back(), "G249.PIC");
  ASSERT_EQ(rowsAfterCopy.size(), 257u);
  EXPECT_EQ(rowsAfterCopy.front(), "G249.PIC");
  EXPECT_EQ(std::vector<std::string>(rowsAfterCopy.begin() + 1, rowsAfterCopy.end()), rows);
  ASSERT_EQ(Shown().messageBoxes.size(), 1u);  // the quit question only
  EXPECT_EQ(App.Selection, std::vector<int>{256});
  EXPECT_STREQ(CurrentFile(), "G249.PIC");
}

// Numbers inside names stand in the order of their values, whatever their
// width; letters without regard to case; the extension after the name.
TEST_F(FolderListingTest, NamesAreListedAsFileManagersOrderThem) {
  const std::vector<std::string> expected{"graph number 1.PIC",
                                          "graph number 2.pic",
                                          "graph number 10.PIC",
                                          "graph number 100.PIC",
                                          "graph number 1000.PIC",
                                          "Graph Z.pic",
                                          "GRAPH2.BMP",
                                          "GRAPH2.PIC",
                                          "GRAPH10.PIC",
                                          "GRAPH010A.PIC",
                                          "x99999999999999999999.pic",
                                          "x100000000000000000000.pic"};
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) Touch(*it);
  std::vector<std::string> rows;
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(rows, expected);
}

// LINEAR.PIC and linear.pic are two graphs: both are listed, and marking
// each row chooses that file, which View then shows.
TEST_F(FolderListingTest, NamesThatDifferOnlyInCaseAreTwoRowsOfTwoFiles) {
  Touch("LINEAR.PIC", "upper");
  Touch("linear.pic", "lower");
  Touch("Linear.Pic", "mixed");
  std::vector<std::string> rows;
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::MarkRows(dlg, kList, {0, 1, 2});
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(rows, (std::vector<std::string>{"LINEAR.PIC", "Linear.Pic", "linear.pic"}));
  ASSERT_EQ(SelectedNames(), rows);
  // Each listed name opens its own file.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    FILE* file = DosFileOpen(rows[k].c_str(), "rb");
    ASSERT_NE(file, nullptr) << rows[k];
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, 5, file), 5u);
    std::fclose(file);
    EXPECT_EQ(std::string(bytes), (std::vector<std::string>{"upper", "mixed", "lower"})[k]) << rows[k];
  }
}

// A folder of thousands: every one listed, in order, and any row chosen.
TEST_F(FolderListingTest, AFolderOfThousandsListsEveryGraph) {
  constexpr int kGraphs = 3000;
  for (int i = 1; i <= kGraphs; ++i) Touch("graph number " + std::to_string(i) + ".PIC");
  std::vector<std::string> rows;
  Script script;
  Panel(script, CMD_SELECT);
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::MarkRows(dlg, kList, {0, 1340, kGraphs - 1});
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kGraphs));
  for (int i = 0; i < kGraphs; ++i) ASSERT_EQ(rows[i], "graph number " + std::to_string(i + 1) + ".PIC") << i;
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"graph number 1.PIC", "graph number 1341.PIC",
                                                       "graph number 3000.PIC"}));
  EXPECT_EQ(App.PanelChoice, 606);
}

}  // namespace
