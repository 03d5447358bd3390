// The program-wide state and the rules by which a selection sets the
// graphs-per-page choice.
#include "app/app_state.h"

#include <cstring>

#include "app/panel_choices.h"

thread_local constinit AppState App{};

void ResetAppState() {
  std::memset(&App, 0, sizeof App);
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
  std::memset(App.Selection, 0, sizeof App.Selection);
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
