// The program-wide state and the rules by which a selection sets the
// graphs-per-page choice.
#include "app/app_state.h"

#include <cstring>

#include "app/panel_choices.h"

thread_local constinit AppState App{};

void ResetAppState() {
  App = AppState{};
  App.PanelChoice = PANEL_PER_PAGE_1;
  App.Orientation = PANEL_PORTRAIT;
  App.LineChoice = PANEL_LINE_2;
  std::strcpy(App.EditorName, "WRITE.EXE");
}

namespace {
// Load-time values, before anything runs (tests reset them between runs).
struct LoadTimeValues {
  LoadTimeValues() { ResetAppState(); }
} loadTimeValues;
}  // namespace

void ClearSelection() {
  App.SelectedCount = 0;
  App.Selection.clear();
}

namespace {
// An index that names no entry reads as an empty name.
const char* FileTableEntry(std::size_t index) {
  return index < App.FileTable.size() ? App.FileTable[index].c_str() : "";
}
}  // namespace

const char* CurrentFile() { return FileTableEntry(App.Selection.empty() ? 0 : App.Selection[0]); }

const char* SelectedFile(int k) {
  const std::size_t at = static_cast<std::size_t>(k);
  return FileTableEntry(k >= 0 && at < App.Selection.size() ? static_cast<std::size_t>(App.Selection[at])
                                                            : 0);
}

void SetFileTableEntry(int index, const std::string& name) {
  if (index < 0) return;
  const std::size_t at = static_cast<std::size_t>(index);
  if (App.FileTable.size() <= at) App.FileTable.resize(at + 1);
  App.FileTable[at] = name;
}

// Each rule overrides the one before: 3 to 6 files give six graphs a page,
// 7 or more give twelve; 8 and 9 a page are never chosen by themselves.
void ApplySelectionDefaults() {
  if (App.SelectedCount != 0) App.FilesChosen = 1;
  if (App.SelectedCount == 1) {
    App.PanelChoice = PANEL_PER_PAGE_1;
    App.GraphsPerPage = 1;
  }
  if (App.SelectedCount == 2) {
    App.PanelChoice = PANEL_PER_PAGE_2;
    App.GraphsPerPage = 2;
  }
  if (App.SelectedCount > 2) {
    App.PanelChoice = PANEL_PER_PAGE_6;
    App.GraphsPerPage = 6;
  }
  if (App.SelectedCount > 6) {
    App.PanelChoice = PANEL_PER_PAGE_12;
    App.GraphsPerPage = 12;
  }
}
