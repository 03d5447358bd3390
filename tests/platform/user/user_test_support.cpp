/*
 * Logs the messages a test window receives and supplies the class and panel runner the tests
 * share. RegisterTestClass ties class "T" to TestWndProc, which must be done before a window or
 * WM_NEST's inner window is created. The procedure leaves its results in the globals, which the
 * fixture's tests read after the run.
 */
#include "tests/platform/user/user_test_support.h"

namespace usertest {

std::vector<std::string> g_events;
int g_innerCode = -1;
HWND g_inner = nullptr;
int g_sizeWidth = 0, g_sizeHeight = 0;

LRESULT TestWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_A:
      g_events.push_back("A");
      SendMessage(hwnd, WM_SENT, 0, 0);
      return 0;
    case WM_B:
      g_events.push_back("B");
      return 0;
    case WM_C:
      g_events.push_back("C");
      return 0;
    case WM_SENT:
      g_events.push_back("sent");
      return 0;
    case WM_PAINT: {
      g_events.push_back("paint");
      PAINTSTRUCT ps;
      // BeginPaint marks the window as valid; without it WM_PAINT would keep coming and the queue
      // would not stay idle.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NEST: {
      // A loop of its own, as the viewer runs, ending on its window's quit.
      g_inner = CreateWindow("T", "inner", WS_POPUP, 0, 0, 50, 50, hwnd, nullptr, nullptr, nullptr);
      ShowWindow(g_inner, SW_SHOW);
      PostMessage(g_inner, WM_CLOSE, 0, 0);
      g_innerCode = RunMessageLoop();
      g_events.push_back("inner done");
      PostMessage(hwnd, WM_FINISH, 0, 0);
      return 0;
    }
    case WM_FINISH:
      PostQuitMessage(3);
      return 0;
    case WM_SIZE:
      g_sizeWidth = LOWORD(lParam);
      g_sizeHeight = HIWORD(lParam);
      return 0;
    case WM_DESTROY:
      // The code tells the loops apart: 7 for the nested loop's window, 0 for others, 3 from
      // WM_FINISH.
      PostQuitMessage(hwnd == g_inner ? 7 : 0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterTestClass(HINSTANCE instance, HBRUSH background) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TestWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = "T";
  RegisterClass(&wc);
}

int RunPanel(const Script& script) {
  TestProgram = [](HINSTANCE instance) { return DialogBox(instance, "Panel", nullptr, TESTDLGPROC); };
  return automation::RunProgram(TestResources(), script);
}

}  // namespace usertest
