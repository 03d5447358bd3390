// The Select command: the PIC, BMP and RLE files of the current directory,
// sorted without regard to case, in a multiple-selection list; the rows
// marked on OK become the selection. Every such file is listed whatever its
// name: 8.3 names in upper case as DOS gives them, long names whole, and
// the extension is matched without regard to case.
//
// The dialog is not owned by the main window itself: a hidden host window
// of the class "Select" runs it from its WM_CREATE and closes itself at
// once, and the command pumps messages until the host's quit message comes.
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "files/files.h"

namespace {

const char kHostClass[] = "Select";
const char* const kPatterns[] = {"*.PIC", "*.BMP", "*.RLE"};
constexpr int kFileList = 101;
constexpr int kCopyToFirst = 102;

// Set when the host has posted its quit message, so the command knows that
// its loop will end.
bool HostQuitPosted = false;

// Lists the candidates into FileTable, pattern by pattern, until the table
// holds its 255 names.
void ListCandidates() {
  for (const char* pattern : kPatterns) {
    if (App.FileCount >= FILE_TABLE_LIMIT) break;
    DosLongFind found{};
    unsigned rc = DosLongFindFirst(pattern, _A_NORMAL, &found);
    while (rc == 0 && App.FileCount < FILE_TABLE_LIMIT) {
      lstrcpyn(App.FileTable[App.FileCount], found.name, FILE_NAME_SIZE);
      ++App.FileCount;
      rc = DosLongFindNext(&found);
    }
    DosLongFindClose(&found);
  }
}

bool IsMarked(HWND hDlg, int row) {
  LRESULT marked = SendDlgItemMessage(hDlg, kFileList, LB_GETSEL, static_cast<WPARAM>(row), 0);
  return marked != 0 && marked != LB_ERR;
}

void TakeSelection(HWND hDlg) {
  int chosen = 0;
  for (int row = 0; row < App.FileCount; ++row) {
    if (IsMarked(hDlg, row)) App.Selection[chosen++] = static_cast<std::int16_t>(row);
  }
  App.SelectedCount = static_cast<std::int16_t>(chosen);
}

// Puts a copy of the first marked file at the head of the list and of the
// table, so that it can become the first of the selection. With no row
// marked there is nothing to copy, and nothing happens.
void CopyToFirstPosition(HWND hDlg) {
  if (App.FileCount >= FILE_TABLE_LIMIT) {
    MessageBox(hDlg, "Maximum of 255 files reached\n No more files will be copied", "Maximum exceeded",
               MB_ICONERROR);
    return;
  }
  int marked = -1;
  for (int row = 0; row < App.FileCount; ++row) {
    if (IsMarked(hDlg, row)) {
      marked = row;
      break;
    }
  }
  if (marked < 0) return;
  char name[FILE_NAME_SIZE];
  lstrcpyn(name, App.FileTable[marked], FILE_NAME_SIZE);
  SendDlgItemMessage(hDlg, kFileList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(name));
  ++App.FileCount;
  for (int slot = App.FileCount - 1; slot > 0; --slot) {
    std::memcpy(App.FileTable[slot], App.FileTable[slot - 1], FILE_NAME_SIZE);
  }
  lstrcpyn(App.FileTable[0], name, FILE_NAME_SIZE);
}

}  // namespace

void SelectCommand(HWND mainWindow) {
  ClearSelection();
  App.CaptionName[0] = '\0';
  RunSelectHost(App.AppInstance, mainWindow);
  ApplySelectionDefaults();
}

WPARAM RunSelectHost(HINSTANCE instance, HWND owner) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = SelectHostProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = kHostClass;
  RegisterClass(&wc);  // fails harmlessly from the second Select on

  HostQuitPosted = false;
  HWND host = CreateWindow(kHostClass, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, owner, nullptr, instance, nullptr);
  // The host has closed itself by now, so there is nothing left to show.
  if (IsWindow(host)) {
    ShowWindow(host, SW_SHOWMAXIMIZED);
    UpdateWindow(host);
  }
  // A host that could not be made posts no quit message; waiting for one
  // would take over the program's main loop.
  if (host == nullptr && !HostQuitPosted) return 0;

  MSG msg{};
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return msg.wParam;
}

LRESULT SelectHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCT* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
      DLGPROC dialogProc = MakeProcInstance(SELECTLISTDLGPROC, create->hInstance);
      BWCCDialogBox(create->hInstance, "ListSelect", hwnd, dialogProc);
      FreeProcInstance(dialogProc);
      // The names stay in FileTable; the next listing starts from entry 0.
      App.FileCount = 0;
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    }
    case WM_SIZE:
      App.TargetWidth = static_cast<std::int16_t>(LOWORD(lParam));
      App.TargetHeight = static_cast<std::int16_t>(HIWORD(lParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
    case WM_QUIT:
      HostQuitPosted = true;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

BOOL SELECTLISTDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ListCandidates();
      std::qsort(App.FileTable, static_cast<size_t>(App.FileCount), FILE_NAME_SIZE, CompareFileNames);
      FillFileList(hDlg);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          TakeSelection(hDlg);
          EndDialog(hDlg, 0);
          return TRUE;
        case kCopyToFirst:
          CopyToFirstPosition(hDlg);
          return FALSE;
        default:
          // Escape too: the dialog has no Cancel, and OK is the only way out.
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void FillFileList(HWND hDlg) {
  for (int slot = 0; slot < App.FileCount; ++slot) {
    SendDlgItemMessage(hDlg, kFileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(App.FileTable[slot]));
  }
}

// Name order without regard to case: the letters compare as capitals, so
// the 8.3 names, which come in upper case, keep their byte order (A.PIC
// before AB.PIC, X.BMP before X.PIC, A_B.PIC after AB.PIC), and a long name
// in small letters stands among them by its letters. Two names that differ
// only in case keep byte order between them.
int CompareFileNames(const void* first, const void* second) {
  const auto* a = static_cast<const char*>(first);
  const auto* b = static_cast<const char*>(second);
  for (std::size_t i = 0;; ++i) {
    const int upperA = static_cast<unsigned char>(AsciiUpper(a[i]));
    const int upperB = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (upperA != upperB) return upperA - upperB;
    if (a[i] == '\0') break;
  }
  return std::strcmp(static_cast<const char*>(first), static_cast<const char*>(second));
}
