// The program-wide state at load, and the two rules by which a selection is
// cleared and sets the graphs-per-page choice.
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

TEST(AppStateTest, AtLoadNothingIsChosenAndTheCurrentFileIsTheEmptyFirstEntry) {
  ResetAppState();
  EXPECT_STREQ(CurrentFile(), "");
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_EQ(App.FilesChosen, 0);
  EXPECT_EQ(App.PanelChoice, 601);
  EXPECT_EQ(App.GraphsPerPage, 0);
  EXPECT_EQ(App.Orientation, PANEL_PORTRAIT);
  EXPECT_EQ(App.LineChoice, 202);
  EXPECT_STREQ(App.EditorName, "WRITE.EXE");
}

TEST(AppStateTest, ClearSelectionZeroesTheSelectionAndKeepsTheListedNames) {
  ResetAppState();
  for (int i = 0; i < 5; ++i) SetFileTableEntry(i, "F" + std::to_string(i) + ".PIC");
  App.FileCount = 5;
  App.Selection = {4, 4, 4};
  App.SelectedCount = 3;
  App.FilesChosen = 1;
  EXPECT_STREQ(CurrentFile(), "F4.PIC");

  ClearSelection();
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_TRUE(App.Selection.empty());
  EXPECT_STREQ(CurrentFile(), "F0.PIC");
  EXPECT_EQ(App.FileCount, 5);
  EXPECT_EQ(App.FilesChosen, 1);
  EXPECT_EQ(App.FileTable.at(4), "F4.PIC");
  // A cleared selection names the first entry, whatever it holds.
  EXPECT_STREQ(CurrentFile(), "F0.PIC");
}

TEST(SelectionRulesTest, PerPageChoiceFollowsTheNumberOfFiles) {
  struct {
    int selected, panelChoice, perPage;
  } cases[] = {{1, 601, 1},  {2, 602, 2},  {3, 606, 6},  {4, 606, 6},   {6, 606, 6},
               {7, 612, 12}, {8, 612, 12}, {9, 612, 12}, {12, 612, 12}, {255, 612, 12}};
  for (const auto& c : cases) {
    // The state is reset for each count, so that a value left by the previous case cannot satisfy
    // this one.
    ResetAppState();
    App.SelectedCount = static_cast<std::int16_t>(c.selected);
    ApplySelectionDefaults();
    EXPECT_EQ(App.PanelChoice, c.panelChoice) << c.selected;
    EXPECT_EQ(App.GraphsPerPage, c.perPage) << c.selected;
    EXPECT_EQ(App.FilesChosen, 1) << c.selected;
  }
  // Nothing chosen: the earlier choice stays.
  ResetAppState();
  // Neither 609 nor 9 is a result of the table above, so a default written by mistake for an empty
  // selection would show here.
  App.PanelChoice = 609;
  App.GraphsPerPage = 9;
  ApplySelectionDefaults();
  EXPECT_EQ(App.PanelChoice, 609);
  EXPECT_EQ(App.GraphsPerPage, 9);
  EXPECT_EQ(App.FilesChosen, 0);
}

TEST(SelectionRulesTest, FilesChosenStaysSetAfterALaterEmptySelection) {
  ResetAppState();
  App.SelectedCount = 2;
  ApplySelectionDefaults();
  ClearSelection();
  // This second call finds a count of 0 and so leaves 602 and 2, the values that the first call
  // derived from two files.
  ApplySelectionDefaults();
  EXPECT_EQ(App.SelectedCount, 0);
  EXPECT_EQ(App.FilesChosen, 1);
  EXPECT_EQ(App.PanelChoice, 602);
  EXPECT_EQ(App.GraphsPerPage, 2);
}

// The page's grid, which the print job and the bitmap tiles share: columns
// divide the width; a page on its side, and the screen, have the columns
// and rows of the upright page exchanged. An id that is no choice (0 before
// any, 607) gives a single cell.
TEST(PageGridTest, EveryGraphsPerPageChoiceHasItsGridUprightAndOnItsSide) {
  const struct {
    int choice;
    int columns, rows;  // upright
  } cases[] = {{601, 1, 1}, {602, 1, 2}, {606, 2, 3}, {608, 2, 4},
               {609, 3, 3}, {612, 3, 4}, {0, 1, 1},   {607, 1, 1}};
  for (const auto& c : cases) {
    const PageGridSize upright = PageGrid(c.choice, false);
    const PageGridSize lying = PageGrid(c.choice, true);
    EXPECT_EQ(upright.columns, c.columns) << c.choice;
    EXPECT_EQ(upright.rows, c.rows) << c.choice;
    EXPECT_EQ(lying.columns, c.rows) << c.choice;
    EXPECT_EQ(lying.rows, c.columns) << c.choice;
  }
}

}  // namespace
