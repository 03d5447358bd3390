// The Select command: the PIC, BMP and RLE files of the current directory,
// however many, in the program's natural name order (platform/kernel/name_order.h),
// in a multiple-selection list; the rows marked on OK become the selection.
// Every such file is listed whatever its name: 8.3 names in upper case as
// DOS gives them, long names whole, and the extension is matched without
// regard to case. Two names that differ only in case are two files and two
// rows.
//
// The dialog is not owned by the main window itself: a hidden host window
// of the class "Select" runs it from its WM_CREATE and closes itself at
// once, and the command pumps messages until the host's quit message comes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// Lists every candidate, pattern by pattern, sorted, into the first
// entries of FileTable.
void ListCandidates() {
  std::vector<std::string> names;
  for (const char* pattern : kPatterns) {
    DosLongFind found{};
    unsigned rc = DosLongFindFirst(pattern, _A_NORMAL, &found);
    while (rc == 0) {
      names.emplace_back(found.name);
      rc = DosLongFindNext(&found);
    }
    DosLongFindClose(&found);
  }
  std::sort(names.begin(), names.end(), [](const std::string& first, const std::string& second) {
    return CompareFileNames(first.c_str(), second.c_str()) < 0;
  });
  if (App.FileTable.size() < names.size()) App.FileTable.resize(names.size());
  std::move(names.begin(), names.end(), App.FileTable.begin());
  App.FileCount = static_cast<int>(names.size());
}

bool IsMarked(HWND hDlg, int row) {
  LRESULT marked = SendDlgItemMessage(hDlg, kFileList, LB_GETSEL, static_cast<WPARAM>(row), 0);
  return marked != 0 && marked != LB_ERR;
}

void TakeSelection(HWND hDlg) {
  App.Selection.clear();
  for (int row = 0; row < App.FileCount; ++row) {
    if (IsMarked(hDlg, row)) App.Selection.push_back(row);
  }
  App.SelectedCount = static_cast<int>(App.Selection.size());
}

// Puts a copy of the first marked file at the head of the list and of the
// table, so that it can become the first of the selection. With no row
// marked there is nothing to copy, and nothing happens. The table grows as
// the list does, so there is no most.
void CopyToFirstPosition(HWND hDlg) {
  int marked = -1;
  for (int row = 0; row < App.FileCount; ++row) {
    if (IsMarked(hDlg, row)) {
      marked = row;
      break;
    }
  }
  if (marked < 0) return;
  const std::string name = App.FileTable[static_cast<std::size_t>(marked)];
  SendDlgItemMessage(hDlg, kFileList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  App.FileTable.insert(App.FileTable.begin(), name);
  ++App.FileCount;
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
    SendDlgItemMessage(hDlg, kFileList, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(App.FileTable[static_cast<std::size_t>(slot)].c_str()));
  }
}

int CompareFileNames(const char* first, const char* second) { return CompareNamesNaturally(first, second); }
