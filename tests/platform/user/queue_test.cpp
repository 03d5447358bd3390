// USER: the queue and its loops, painting, windows and their owners.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "tests/platform/user/user_test_support.h"

namespace {

using namespace usertest;

// Checks message order, painting and window lifetime by running small programs. A test stores its
// program in TestProgram, may give a Script steps that act on a named window or dialog while the
// program's loop runs, and calls Run, which returns the program's result. The window procedures
// log to g_events, and that log and the exit code are what is checked afterwards. The lambdas
// capture nothing, so handles and sizes needed outside them are kept in statics.
TEST_F(UserTest, PostedInOrderSentAtOncePaintOnlyWhenQueueEmpty) {
  TestProgram = [](HINSTANCE instance) {
    RegisterTestClass(instance, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HWND w = CreateWindow("T", "T", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);  // invalid from here on
    PostMessage(w, WM_A, 0, 0);
    PostMessage(w, WM_B, 0, 0);
    PostMessage(w, WM_C, 0, 0);
    PostMessage(w, WM_FINISH, 0, 0);
    return RunMessageLoop();
  };
  EXPECT_EQ(Run(Script{}), 3);
  // The streamed text is evaluated only when the expectation fails, so failures[0] is not reached
  // while the vector is empty.
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // The quit is posted behind the others and comes before the paint: the
  // paint is made only when nothing is queued.
  EXPECT_EQ(g_events, (std::vector<std::string>{"A", "sent", "B", "C"}));
}

TEST_F(UserTest, PaintComesWhenQueueRunsDryAndErasesWithClassBrush) {
  static HWND window;
  TestProgram = [](HINSTANCE instance) {
    RegisterTestClass(instance, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    window = CreateWindow("T", "T", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    PostMessage(window, WM_A, 0, 0);
    return RunMessageLoop();
  };
  Script script;
  script.Window("T", [](HWND hwnd) {
    // TestWndProc draws nothing between BeginPaint and EndPaint, so black here can only come from
    // erasing with the class brush. The step then posts WM_FINISH itself, which keeps the loop
    // alive until the pixel has been read.
    EXPECT_EQ(automation::WindowPixel(hwnd, 5, 5), RGB(0, 0, 0));
    PostMessage(hwnd, WM_FINISH, 0, 0);
  });
  EXPECT_EQ(Run(script), 3);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // Stops the test before the indexing below if events are lacking; more than three are allowed,
  // since the window may be painted again.
  ASSERT_GE(g_events.size(), 3u);
  EXPECT_EQ(g_events[0], "A");
  EXPECT_EQ(g_events[1], "sent");
  EXPECT_EQ(g_events[2], "paint");
}

TEST_F(UserTest, NestedLoopsEndOnTheirOwnQuit) {
  TestProgram = [](HINSTANCE instance) {
    RegisterTestClass(instance, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HWND w = CreateWindow("T", "T", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    PostMessage(w, WM_NEST, 0, 0);
    return RunMessageLoop();
  };
  EXPECT_EQ(Run(Script{}), 3);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // WM_CLOSE destroys the inner window, whose WM_DESTROY posts 7 and ends the inner loop. The
  // WM_FINISH posted after that gives the outer loop its 3, so the two codes show which quit ended
  // which loop.
  EXPECT_EQ(g_innerCode, 7);
  EXPECT_FALSE(IsWindow(g_inner));
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "inner done"), 1);
}

// Destroying a window destroys the windows it owns first, a modal dialog
// among them, whose loop then ends (DialogBox gives -1); and no window can
// be made for an owner that has gone.
TEST_F(UserTest, DestroyingAnOwnerTakesItsWindowsAndEndsTheirDialogsLoop) {
  static LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND hwnd, UINT message, WPARAM wParam,
                                                          LPARAM lParam) -> LRESULT {
    if (message == WM_DESTROY) g_events.push_back("destroy " + automation::WindowText(hwnd));
    return DefWindowProc(hwnd, message, wParam, lParam);
  };
  TestProgram = [](HINSTANCE instance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = "Owned";
    RegisterClass(&wc);
    HWND owner = CreateWindow("Owned", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                              instance, nullptr);
    HWND popup = CreateWindow("Owned", "popup", WS_POPUP, 0, 0, 50, 50, owner, nullptr, instance, nullptr);
    ShowWindow(owner, SW_SHOWNORMAL);
    ShowWindow(popup, SW_SHOWNORMAL);
    int result = DialogBox(instance, "DEFAULTS", owner, TESTDLGPROC);
    g_events.push_back("dialog " + std::to_string(result));
    g_events.push_back(IsWindow(popup) ? "popup stays" : "popup gone");
    HWND late = CreateWindow("Owned", "late", WS_POPUP, 0, 0, 50, 50, owner, nullptr, instance, nullptr);
    g_events.push_back(late ? "late made" : "late refused");
    return 0;
  };
  Script script;
  // The dialog's parent is the owner window, so the step destroys it from inside the dialog's own
  // loop. Both "destroy" entries are therefore logged before DialogBox returns to the program.
  script.Dialog("DEFAULTS", [](HWND dlg) { DestroyWindow(GetParent(dlg)); });
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  EXPECT_EQ(g_events, (std::vector<std::string>{"destroy popup", "destroy owner", "dialog -1", "popup gone",
                                                "late refused"}));
}

TEST_F(UserTest, PopupShownMaximizedCoversTheScreenWithoutFrame) {
  static QSize screen;
  TestProgram = [](HINSTANCE instance) {
    RegisterTestClass(instance, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HWND w = CreateWindow("T", nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    UpdateWindow(w);
    screen = QGuiApplication::primaryScreen()->geometry().size();
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, screen.width());
    EXPECT_EQ(r.bottom, screen.height());
    EXPECT_TRUE(WidgetOfWindow(w)->windowFlags() & Qt::FramelessWindowHint);
    // WM_DESTROY posts quit code 0 for a window other than g_inner, which lets the loop below end
    // and Run return 0.
    DestroyWindow(w);
    return RunMessageLoop();
  };
  EXPECT_EQ(Run(Script{}), 0);
  EXPECT_EQ(g_sizeWidth, screen.width());
  EXPECT_EQ(g_sizeHeight, screen.height());
}

// The Select host's way: a hidden window whose WM_CREATE runs a whole modal
// dialog and closes the window again.
LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      g_events.push_back("dialog " +
                         std::to_string(DialogBox(reinterpret_cast<CREATESTRUCT*>(lParam)->hInstance,
                                                  "defaults", hwnd, TESTDLGPROC)));
      // Sent, not posted, so the window is gone before WM_CREATE returns, and CreateWindow then
      // yields null. The quit code 5 is posted at that point, with no loop of the program running
      // yet.
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(5);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

TEST_F(UserTest, HiddenHostRunsDialogInsideCreateAndEndsItsLoop) {
  static HWND created;
  TestProgram = [](HINSTANCE instance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Select";
    RegisterClass(&wc);
    created = CreateWindow("Select", nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    // The handle is already null here, so there is no window to show or update. The loop still has
    // to be entered, because it picks up the waiting quit and returns 5.
    ShowWindow(created, SW_SHOWMAXIMIZED);
    UpdateWindow(created);
    return RunMessageLoop();
  };
  Script script;
  script.Dialog("DEFAULTS", [](HWND dlg) { automation::Press(dlg, 301); });
  EXPECT_EQ(Run(script), 5);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"dialog 301"}));
  EXPECT_TRUE(Record().windows.empty());
}

}  // namespace
