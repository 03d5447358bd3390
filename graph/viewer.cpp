// The View command and the full-screen viewer window of the class "Graph".
#include "graph/viewer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "bitmap/bitmap.h"
#include "graph/graph_target.h"
#include "pic/pic_format.h"

namespace {

const char kGraphClass[] = "Graph";

// Only the extension of the first selected file decides between graphs and
// bitmaps: the whole extension, without regard to case, so that a long name
// such as "Demo graph.pic" is a graph as DEMO.PIC is.
bool IsPicFile(const char* name) {
  char extension[_MAX_EXT] = "";
  _splitpath(name, nullptr, nullptr, nullptr, extension);
  return lstrcmpi(extension, ".PIC") == 0;
}

// A graph that cannot be opened (gone since it was chosen, or never there,
// as a name typed in the open dialog may be) gets the reason instead of a
// white window. True when the file opens.
bool GraphOpens(HWND mainWindow, const char* fileName) {
  errno = 0;
  std::FILE* file = PicOpenFile(fileName, "rb");
  if (file != nullptr) {
    std::fclose(file);
    return true;
  }
  const int error = errno != 0 ? errno : ENOENT;
  char text[FILE_NAME_SIZE + 128];
  std::snprintf(text, sizeof text, "Unable to open file '%s': %s", fileName, std::strerror(error));
  MessageBox(mainWindow, text, "Open error", MB_ICONERROR);
  return false;
}

}  // namespace

void ViewCommand(HWND mainWindow) {
  App.ViewStopped = 0;
  if (App.SelectedCount == 0) {
    MessageBox(mainWindow, "No File(s) Selected", "View", MB_ICONERROR);
    return;
  }
  if (IsBitmapName(CurrentFile())) {
    ForgetBitmapReports();
    ShowGraphWindow(App.AppInstance, mainWindow);
    return;
  }
  if (!IsPicFile(CurrentFile())) return;
  for (int i = 0; i < App.SelectedCount; ++i) {
    lstrcpyn(App.ViewName, SelectedFile(i), sizeof App.ViewName);
    if (!GraphOpens(mainWindow, App.ViewName)) continue;
    ShowGraphWindow(App.AppInstance, mainWindow);
    if (App.ViewStopped) break;
  }
}

// The class is registered at every call; from the second on the
// registration fails and the existing class serves. A window that cannot be
// made would leave the loop waiting for a WM_QUIT that nobody posts, so then
// the call returns at once.
std::int16_t ShowGraphWindow(HINSTANCE instance, HWND owner) {
  WNDCLASS graphClass{};
  graphClass.style = CS_HREDRAW | CS_VREDRAW;
  graphClass.lpfnWndProc = GRAPHDRAWDLGPROC;
  graphClass.cbClsExtra = 0;
  graphClass.cbWndExtra = 0;
  graphClass.hInstance = instance;
  graphClass.hIcon = nullptr;
  graphClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  graphClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  graphClass.lpszMenuName = nullptr;
  graphClass.lpszClassName = kGraphClass;
  RegisterClass(&graphClass);

  HWND window = CreateWindow(kGraphClass, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, owner, nullptr, instance, nullptr);
  if (window == nullptr) return 0;
  ShowWindow(window, SW_SHOWMAXIMIZED);
  UpdateWindow(window);

  MSG message{};
  while (GetMessage(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return static_cast<std::int16_t>(message.wParam);
}

LRESULT GRAPHDRAWDLGPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetWindowText(hwnd, App.ViewName);
      return 0;
    case WM_SIZE:
      App.TargetWidth = static_cast<std::int16_t>(LOWORD(lParam));
      App.TargetHeight = static_cast<std::int16_t>(HIWORD(lParam));
      return 0;
    case WM_PAINT: {
      BeginPaint(hwnd, &App.PaintRecord);
      // The target is this window, whatever size came last: a window
      // manager may size the main window after this one was shown, and the
      // main window's WM_SIZE then leaves its own size in the target.
      RECT client{};
      GetClientRect(hwnd, &client);
      App.TargetWidth = static_cast<std::int16_t>(client.right);
      App.TargetHeight = static_cast<std::int16_t>(client.bottom);
      if (IsBitmapName(CurrentFile())) {
        DrawBitmapTiles(hwnd);
      } else {
        PaintGraph(hwnd, App.PaintRecord.hdc, App.ViewName);
      }
      EndPaint(hwnd, &App.PaintRecord);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_RBUTTONDOWN:
      App.ViewStopped = 1;
      DestroyWindow(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

std::int16_t PaintGraph(HWND hwnd, HDC hdc, const char* fileName) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return PaintGraphArea(hdc, client.right, client.bottom, fileName);
}
