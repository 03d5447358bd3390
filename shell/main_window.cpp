// The program's start, its main window and the control-panel loop.
//
// The main window has no menu and no controls: it shows the splash picture
// and a caption, and runs the control panel again and again. Each panel
// button ends the panel with its command number, which comes back to the main
// window as a posted WM_COMMAND; after the command the window asks for the
// panel anew with WM_SHOWPANEL.
//
// There is one panel at a time. The panel, a command and the quit question
// may each run a loop of their own (the panel's, the viewer's, the selection
// host's, a dialog's or a message box's), and a WM_SHOWPANEL that one of
// those loops hands over is held, not served: a second panel there would
// stand over the graph or under the question, and run commands inside the
// first one's loop. Back at the main loop the held request is served once,
// however many came.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/messages.h"
#include "app/panel_choices.h"
#include "app/pic_messages.h"
#include "files/files.h"
#include "graph/viewer.h"
#include "pic/pic_format.h"
#include "print/print_job.h"
#include "shell/command_line.h"
#include "shell/image_drives.h"
#include "shell/shell.h"

namespace {

// A disk image is never written: its label stays as the image has it.
void DiskNameOrImageCommand(HWND hwnd) {
  unsigned drive = 0;
  _dos_getdrive(&drive);
  if (!DriveImage(static_cast<int>(drive)).empty()) {
    MessageBox(hwnd, kImageReadOnly, "DiskName", MB_OK | MB_ICONINFORMATION);
    return;
  }
  DiskNameCommand(hwnd);
}

const char kMainClassName[] = "Korvelt ZQH 09/94";
const char kQuitCaption[] = "Korvelt ZQH 09/94";
const char kReleaseDate[] = "Aug 13 1995";

// StartDirectory holds at most 79 characters; the start directory as a
// whole is kept here too, however long its path, so that a deeper one is
// still found again at the end and the settings file goes back where it was
// read.
std::string WholeStartDirectory;

// The font of graph text and of the print header lines, and the request
// that the Font command hands to the font dialog every time.
void SetFontDefaults(HWND hwnd) {
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWidth = 0;
  App.GraphFont.lfWeight = FW_BOLD;
  App.GraphFont.lfPitchAndFamily = FF_ROMAN;
  std::strcpy(App.GraphFont.lfFaceName, "Times New Roman");

  std::memset(&App.FontRequest, 0, sizeof App.FontRequest);
  App.FontRequest.lStructSize = 46;  // the record's size on Windows 3.1
  App.FontRequest.hwndOwner = hwnd;
  App.FontRequest.hDC = nullptr;
  App.FontRequest.iPointSize = 18;
  App.FontRequest.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  App.FontRequest.rgbColors = 0;
  App.FontRequest.nFontType = SCREEN_FONTTYPE | PRINTER_FONTTYPE;
}

// Asks for the panel; the request serves any that is held.
void RequestPanel(HWND hwnd) {
  App.PanelHeld = 0;
  PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
}

// The end of a piece of work that may have run a loop of its own; back at
// the main loop, a request held meanwhile and not yet served is.
void EndBusy(HWND hwnd) {
  --App.PanelBusy;
  if (App.PanelBusy == 0 && App.PanelHeld != 0) RequestPanel(hwnd);
}

LRESULT OnCreate(HWND hwnd, LPARAM lParam) {
  const CREATESTRUCT* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
  App.AppInstance = create->hInstance;
  App.KnoppenProcInstance = MakeProcInstance(KNOPPENPROC, App.AppInstance);
  App.AboutProcInstance = MakeProcInstance(ABOUTDLGPROC, App.AppInstance);
  App.InputProcInstance = MakeProcInstance(INPUTDLGPROC, App.AppInstance);
  SetFontDefaults(hwnd);
  UpdateCaption(hwnd, "");
  LoadSettings(hwnd);
  // Quitting comes back here, so that the settings file is written where it
  // was read, whatever directory the user walked to meanwhile.
  WholeStartDirectory.clear();
  if (char* folder = _getcwd(nullptr, 0)) {
    WholeStartDirectory = folder;
    std::free(folder);
  }
  WholeStartDirectory = AsciiUpper(WholeStartDirectory);
  std::snprintf(App.StartDirectory, sizeof App.StartDirectory, "%s", WholeStartDirectory.c_str());
  // Files named on the command line come first (WinMain); the panel then.
  if (!HaveCommandLineFiles()) RequestPanel(hwnd);
  return 0;
}

LRESULT OnPaint(HWND hwnd) {
  BeginPaint(hwnd, &App.PaintRecord);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  PaintSplash(hwnd, App.AppInstance);
  // Every repaint maximizes the window again.
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  UpdateCaption(hwnd, App.CaptionName);
  SetCursor(previous);
  EndPaint(hwnd, &App.PaintRecord);
  return 0;
}

LRESULT OnDestroy(HWND hwnd) {
  if (App.BwccLibrary != nullptr) FreeLibrary(App.BwccLibrary);
  int away = 0;
  if (!WholeStartDirectory.empty() && WholeStartDirectory[0] >= 'A' && WholeStartDirectory[0] <= 'Z') {
    unsigned drives = 0;
    _dos_setdrive(static_cast<unsigned>(WholeStartDirectory[0] - 'A' + 1), &drives);
    errno = 0;
    if (_chdir(WholeStartDirectory.c_str()) != 0) away = errno != 0 ? errno : ENOENT;
  }
  // The settings belong in the start folder (or, started from the desktop,
  // in the configuration folder); a start folder that is gone gets none,
  // and the folder the user walked to gets none either.
  if (away != 0 && !StartedFromDesktop()) {
    ReportSettingsNotWritten(hwnd, away);
  } else {
    SaveSettings(hwnd);
  }
  PostQuitMessage(0);
  return 0;
}

void OnCommand(HWND hwnd, WPARAM wParam) {
  switch (static_cast<int>(wParam)) {
    case CMD_PRINT:
      PrintCommand(hwnd);
      break;
    case CMD_ABOUT:
      BWCCDialogBox(App.AppInstance, "AboutBox", hwnd, App.AboutProcInstance);
      break;
    case CMD_SELECT:
      SelectCommand(hwnd);
      break;
    case CMD_DRIVEDIR:
      DriveDirCommand(hwnd);
      break;
    case CMD_DISKNAME:
      DiskNameOrImageCommand(hwnd);
      break;
    case CMD_FONT:
      // The dialog opens on the graph font and, on OK, writes the choice
      // into it; the request keeps no pointer into the state after the
      // call, so that a copy of the state never points into another.
      App.FontRequest.lpLogFont = &App.GraphFont;
      ChooseFont(&App.FontRequest);
      App.FontRequest.lpLogFont = nullptr;
      break;
    case CMD_VIEW:
      ViewCommand(hwnd);
      break;
    case CMD_DRIVE_A:
      DriveOrImageCommand(hwnd, 1);
      break;
    case CMD_PIC2PRN:
      Pic2PrnCommand(hwnd);
      break;
    case CMD_DRIVE_B:
      DriveOrImageCommand(hwnd, 2);
      break;
    case CMD_PRN2PIC:
      Prn2PicCommand(hwnd);
      break;
    case CMD_QUIT:
      // WM_CLOSE asks, and brings the panel back on No.
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return;
    default:
      // Escape (IDCANCEL), Enter without a focused push button (IDOK) and a
      // panel that could not be made all lead to the quit question.
      MessageBeep(0);
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return;
  }
  RequestPanel(hwnd);
}

// The radio sets of the panel and the fields that they keep.
bool IsThicknessId(int id) {
  return id == PANEL_LINE_1 || id == PANEL_LINE_2 || id == PANEL_LINE_4 || id == PANEL_LINE_6;
}
bool IsPerPageId(int id) {
  return id == PANEL_PER_PAGE_1 || id == PANEL_PER_PAGE_2 || id == PANEL_PER_PAGE_6 ||
         id == PANEL_PER_PAGE_8 || id == PANEL_PER_PAGE_9 || id == PANEL_PER_PAGE_12;
}

BOOL OnPanelCommand(HWND hDlg, int id) {
  if (id == PANEL_PORTRAIT || id == PANEL_LANDSCAPE) {
    CheckRadioButton(hDlg, PANEL_PORTRAIT, PANEL_LANDSCAPE, id);
    App.Orientation = static_cast<std::int16_t>(id);
    return FALSE;
  }
  if (id == PANEL_EDITOR_NAME) {
    // Every notification of the field, so the name follows each keystroke.
    // The name is the user's only when the user changed the field: the
    // panel's own filling of it notifies too, with the name from the
    // settings in the field's upper case, which may be spelt otherwise
    // ("SH" for "ſh") and is still the settings' choice, not the
    // user's. The field's modification flag tells the two apart; no
    // comparison of spellings can.
    if (SendDlgItemMessage(hDlg, PANEL_EDITOR_NAME, EM_GETMODIFY, 0, 0) != 0) App.EditorTyped = 1;
    GetDlgItemText(hDlg, PANEL_EDITOR_NAME, App.EditorName, sizeof App.EditorName);
    return FALSE;
  }
  if (IsThicknessId(id)) {
    CheckRadioButton(hDlg, PANEL_LINE_1, PANEL_LINE_6, id);
    App.LineChoice = static_cast<std::int16_t>(id);
    return FALSE;
  }
  if (IsPerPageId(id)) {
    CheckRadioButton(hDlg, PANEL_PER_PAGE_1, PANEL_PER_PAGE_12, id);
    App.GraphsPerPage = static_cast<std::int16_t>(id - PANEL_PER_PAGE_BASE);
    App.PanelChoice = static_cast<std::int16_t>(id);
    return FALSE;
  }
  EndDialog(hDlg, id);
  return TRUE;
}

}  // namespace

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int) {
  if (!ReadCommandLine()) return 2;
  // Every file is named relative to the start folder, by its path; without
  // one, the files would be looked for, and the settings written, elsewhere.
  if (const std::string problem = StartFolderProblem(); !problem.empty()) {
    MessageBox(nullptr, problem.c_str(), "Error", MB_ICONERROR);
    return 1;
  }
  RememberStartFolder();
  // Every bare name of the program is a DOS name in the current directory,
  // and the format library's messages are message boxes.
  PicOpenFile = DosFileOpen;
  PicCreateFile = DosFileCreate;
  PicMessageBox = ShowPicMessage;

  App.BwccLibrary = LoadLibrary("BWCC.DLL");
  if (hPrevInstance == nullptr) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, "Plexo");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMainClassName;
    RegisterClass(&wc);
  }
  HWND hwnd = CreateWindow(kMainClassName, "KorVelt", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
  SetWindowText(hwnd, "KORVELT");
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  UpdateWindow(hwnd);
  // Files named on the command line (a double click in the file manager)
  // are selected and shown at once, as View shows them; the panel follows
  // as after any command.
  if (HaveCommandLineFiles()) {
    if (SelectCommandLineFiles(hwnd) == 1) {
      PostMessage(hwnd, WM_COMMAND, CMD_VIEW, 0);
    } else {
      PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
    }
  }

  MSG msg{};
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd, lParam);
    case WM_SIZE:
      App.TargetWidth = App.MainClientWidth = static_cast<std::int16_t>(LOWORD(lParam));
      App.TargetHeight = App.MainClientHeight = static_cast<std::int16_t>(HIWORD(lParam));
      return 0;
    case WM_SETFOCUS:
      SetFocus(hwnd);
      // Back from the editor that Pic2Prn started: the panel again.
      if (App.EditorLaunched == 1) {
        App.EditorLaunched = 0;
        RequestPanel(hwnd);
      }
      return 0;
    case WM_PAINT:
      return OnPaint(hwnd);
    case WM_CLOSE: {
      ++App.PanelBusy;
      int answer = ConfirmQuit(hwnd);
      --App.PanelBusy;
      // Yes ends the program whatever is open: the windows that the main
      // window owns (a viewer, the selection host with its dialog) go with it.
      if (answer == IDYES) {
        DestroyWindow(hwnd);
      } else {
        RequestPanel(hwnd);
      }
      return 0;
    }
    case WM_QUERYENDSESSION:
      // Windows may shut down; nothing is asked and nothing is saved.
      return 1;
    case WM_DESTROY:
      return OnDestroy(hwnd);
    case WM_SHOWPANEL: {
      if (App.PanelBusy > 0) {
        App.PanelHeld = 1;
        return 0;
      }
      App.PanelHeld = 0;
      ++App.PanelBusy;
      int command = BWCCDialogBox(App.AppInstance, "KNOPPEN", hwnd, App.KnoppenProcInstance);
      // Not EndBusy: the command that the panel ended with brings the panel
      // back when it is done, and serves what was held.
      --App.PanelBusy;
      PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(command), 0);
      return 0;
    }
    case WM_COMMAND:
      ++App.PanelBusy;
      OnCommand(hwnd, wParam);
      EndBusy(hwnd);
      return 0;
    case WM_UPDATECAPTION:
      UpdateCaption(hwnd, reinterpret_cast<const char*>(lParam));
      return 0;
    case WM_PAINTSPLASH:
      PaintSplash(hwnd, App.AppInstance);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

BOOL KNOPPENPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(hDlg, PANEL_PER_PAGE_1, PANEL_PER_PAGE_12, App.PanelChoice);
      CheckRadioButton(hDlg, PANEL_PORTRAIT, PANEL_LANDSCAPE, App.Orientation);
      CheckRadioButton(hDlg, PANEL_LINE_1, PANEL_LINE_6, App.LineChoice);
      SetDlgItemText(hDlg, PANEL_EDITOR_NAME, App.EditorName);
      // The dialog manager gives the focus to the first tab stop, "&Select".
      return TRUE;
    case WM_COMMAND:
      return OnPanelCommand(hDlg, LOWORD(wParam));
    case WM_KEYDOWN:
      // A key that reaches the panel itself acts as the command of its code.
      if (wParam == VK_RETURN) return FALSE;
      return OnPanelCommand(hDlg, static_cast<int>(wParam));
    default:
      return FALSE;
  }
}

BOOL ABOUTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // Only OK (or Enter, which presses it) closes the box; Escape does not.
      if (LOWORD(wParam) == IDOK) {
        EndDialog(hDlg, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The caption: the file name, the free memory, the release date and the
// volume label of the current drive, re-read on every call.
void UpdateCaption(HWND window, const char* name) {
  // Room for a whole file name before the rest of the line.
  char caption[FILE_NAME_SIZE + 256];
  // The whole figure: a DWORD would stop at 4 GB.
  const unsigned long long freeKb = HostFreeMemory() / 1000;
  std::snprintf(caption, sizeof caption, "%s   (%llu Kb free memory) Release:%9s",
                name != nullptr ? name : "", freeKb, kReleaseDate);
  std::strncat(caption, "   Disk name: ", sizeof caption - std::strlen(caption) - 1);
  App.VolumeLabel[0] = '\0';
  unsigned drive = 0;
  _dos_getdrive(&drive);
  ReadVolumeLabel(static_cast<int>(drive), App.VolumeLabel);
  std::strncat(caption, App.VolumeLabel, sizeof caption - std::strlen(caption) - 1);
  SetWindowText(window, caption);
}

// The splash picture fills the top left quarter of the client area; the
// rest shows the class's white background. It is loaded and freed each time.
void PaintSplash(HWND window, HINSTANCE instance) {
  HBITMAP bitmap = LoadBitmap(instance, "PLEXOBMP");
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  HDC hdc = GetDC(window);
  HDC memory = CreateCompatibleDC(hdc);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  StretchBlt(hdc, 0, 0, App.MainClientWidth / 2, App.MainClientHeight / 2, memory, 0, 0, info.bmWidth,
             info.bmHeight, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  ReleaseDC(window, hdc);
  DeleteObject(bitmap);
}

int ConfirmQuit(HWND window) {
  return MessageBox(window, "Quit Korvelt ?", kQuitCaption, MB_ICONQUESTION | MB_YESNO);
}
