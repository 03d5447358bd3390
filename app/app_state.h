// AppState, the program-wide record: the file list and the selection, the
// panel's choices, the graph font, the sizes of the windows and of the
// drawing target, and the shell's handles and flags. Every folder reaches it
// directly. Each thread has its own: the program runs on one, while
// pictool's batch render draws a graph on each of several, every one from
// a copy of the state its main thread set up (a rendering writes the target
// size). No field points into the state itself, so a copy stands alone. The
// drawing state beside it is in app/records.h; the print job, Drive/Dir and
// the bitmap reader keep their records in their own folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/panel_choices.h"
#include "platform/windows.h"

// A file name whole, as the host keeps it: up to 255 bytes and the NUL. An
// 8.3 name of DOS takes at most 12 of them.
constexpr int FILE_NAME_SIZE = 256;

struct AppState {
  // Files and selection. The table and the selection grow with the folder,
  // so that a listing holds every candidate however many there are. Entries
  // of the table beyond the last listing keep older names.
  std::vector<std::string> FileTable;
  int FileCount;
  std::vector<int> Selection;  // indices into FileTable, SelectedCount of them
  int SelectedCount;
  std::int16_t FilesChosen;
  char CaptionName[256];

  // Control-panel choices.
  std::int16_t PanelChoice;
  std::int16_t GraphsPerPage;
  std::int16_t Orientation;
  std::int16_t LineChoice;
  char EditorName[40];
  // 1 once the user has typed in the editor field of the panel in this run:
  // a name that only the settings file gave runs no program before the
  // user has trusted it (shell/editor_trust.cpp).
  std::int16_t EditorTyped;

  // Fonts. Drawing makes its fonts from copies of GraphFont; only the Font
  // command changes it. FontRequest's lpLogFont is null but during that
  // command's dialog.
  LOGFONT GraphFont;
  CHOOSEFONT FontRequest;

  // Sizes.
  std::int16_t TargetWidth;
  std::int16_t TargetHeight;
  std::int16_t MainClientWidth;
  std::int16_t MainClientHeight;

  // Shell handles, buffers and flags.
  HINSTANCE AppInstance;
  HINSTANCE BwccLibrary;
  DLGPROC KnoppenProcInstance;
  DLGPROC AboutProcInstance;
  DLGPROC InputProcInstance;
  char StartDirectory[80];
  std::int16_t EditorLaunched;
  // One panel at a time: PanelBusy counts how deep the main window is in the
  // panel, a command or the quit question, any of which may run a loop of
  // its own; a panel asked for meanwhile is held in PanelHeld.
  std::int16_t PanelBusy;
  std::int16_t PanelHeld;
  std::int16_t ViewStopped;
  char ViewName[FILE_NAME_SIZE];
  char VolumeLabel[14];
  PAINTSTRUCT PaintRecord;
};

extern thread_local constinit AppState App;

// Puts every field back to its value at program load (the tests start each
// run of the program from there). The program's main thread starts there;
// any other thread starts with every field zero.
void ResetAppState();

// The file that single-file commands act on: FileTable[Selection[0]]. With
// nothing selected it is the table's first entry, which may be empty or may
// still hold the first name of an earlier listing.
const char* CurrentFile();
// The name of the selected file k (below SelectedCount):
// FileTable[Selection[k]].
const char* SelectedFile(int k);
// Puts a name into the table at index, which grows the table as far as
// needed.
void SetFileTableEntry(int index, const std::string& name);

void ClearSelection();
void ApplySelectionDefaults();
