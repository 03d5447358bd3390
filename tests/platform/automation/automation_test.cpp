// The automation: steps taken in order, message boxes answered and
// recorded, a panel opened on top of a message box, and runs that would wait
// for a user ending with a failure instead of hanging.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include "platform/automation/automation.h"
#include "platform/user/user_internal.h"
#include "tests/platform/test_program.h"

using automation::Script;

namespace {

// Posted and never sent, so a panel opens from whichever message loop runs next: the program's
// own, or the one inside an open message box.
constexpr UINT WM_SHOWPANEL = 67;
HINSTANCE g_instance;
// Filled by PressOn in the order the panels act. A count of 1 means the panel stood alone, 2 that
// it lay on top of a message box.
std::vector<std::size_t> g_openAtPanel;  // modals open when each panel acted
int g_boxAnswer = 0;

// The id that arrives with WM_COMMAND is handed to EndDialog and so becomes DialogBox's result.
// That is how the 10, 11 or 12 pressed by a script reaches MainProc.
BOOL CommandsProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND) {
    EndDialog(dlg, static_cast<int>(wParam));
    return TRUE;
  }
  return FALSE;
}

// A main window after the program's pattern: each WM_SHOWPANEL runs the
// panel, whose result comes back as WM_COMMAND.
LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
      return 0;
    case WM_SHOWPANEL:
      // DialogBox returns only once the panel has closed, so the command is posted after the panel
      // is gone and is handled in a later turn of the loop.
      PostMessage(hwnd, WM_COMMAND, DialogBox(g_instance, "commands", hwnd, CommandsProc), 0);
      return 0;
    case WM_COMMAND:
      if (wParam == 10) {
        // The panel is asked for before the question: it opens on top of
        // the message box, inside its loop.
        PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
        // The call does not return until the box is answered, and meanwhile its loop dispatches
        // the panel posted just before. The answer is therefore stored after that second panel has
        // acted.
        g_boxAnswer = MessageBox(hwnd, "Sure ?", "Question", MB_YESNO | MB_ICONQUESTION);
        PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
        return 0;
      }
      if (wParam == 11) {
        // Command 11 posts no further panel. Unless another message is already due, the program is
        // left with nothing to do, which the tests of endless waiting rely on.
        MessageBeep(0);
        return 0;
      }
      if (wParam == 12) {
        // Yes destroys the window, and WM_DESTROY then ends the loop with exit code 0. Any other
        // answer brings the panel back, so the question can be asked again.
        if (MessageBox(hwnd, "Quit ?", "Korvelt", MB_YESNO) == IDYES)
          DestroyWindow(hwnd);
        else
          PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
        return 0;
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Plays the part of the program's entry point. The instance is stored before the window exists,
// because the panel that WM_CREATE asks for is opened with it.
int MainProgram(HINSTANCE instance) {
  g_instance = instance;
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "Main";
  RegisterClass(&wc);
  HWND w = CreateWindow("Main", "Main", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  // Differs from the title given at creation, "Main", so the recorded "MAIN" can only come from
  // this call.
  SetWindowText(w, "MAIN");
  ShowWindow(w, SW_SHOWMAXIMIZED);
  UpdateWindow(w);
  return RunMessageLoop();
}

// Each test sets up a Script, runs the whole program through it with Run, and only then reads what
// happened from Record. Tests with a window of their own replace TestProgram first.
class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set anew for every test, since some tests put their own program here and the setting would
    // otherwise carry over to the next.
    TestProgram = MainProgram;
    g_openAtPanel.clear();
    g_boxAnswer = 0;
  }
  int Run(const Script& script) { return automation::RunProgram(TestResources(), script); }
  const automation::Record& Record() { return automation::LastRecord(); }
};

// Returns the action of a dialog step: it notes how many modals are open, then presses id. The
// count comes first because the press ends the panel.
auto PressOn(int id) {
  return [id](HWND dlg) {
    g_openAtPanel.push_back(OpenModals().size());
    automation::Press(dlg, id);
  };
}

TEST_F(AutomationTest, MessageBoxAnswersAreRecordedAndPanelOpensOnTopOfTheBox) {
  // The panels return 10, 11 and 12 in turn. 10 asks "Sure ?" with a panel above it, 11 beeps, and
  // 12 asks "Quit ?", where Yes ends the run with code 0.
  Script script;
  script.Dialog("COMMANDS", PressOn(10))
      .MessageBox("Sure ?", IDNO)
      .Dialog("COMMANDS", PressOn(11))  // the panel posted before the box, on top of it
      .Dialog("commands", PressOn(12))
      .MessageBox("Quit ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  // The text after << is evaluated only when the expectation fails, so failures[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // The first panel is alone, the second shares the screen with the "Sure ?" box, and the third
  // opens after that box was answered.
  EXPECT_EQ(g_openAtPanel, (std::vector<std::size_t>{1, 2, 1}));
  EXPECT_EQ(g_boxAnswer, IDNO);
  ASSERT_EQ(Record().messageBoxes.size(), 2u);
  EXPECT_EQ(Record().messageBoxes[0].text, "Sure ?");
  EXPECT_EQ(Record().messageBoxes[0].caption, "Question");
  EXPECT_EQ(Record().messageBoxes[0].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(Record().messageBoxes[0].answer, IDNO);
  EXPECT_EQ(Record().messageBoxes[1].answer, IDYES);
  // The program asks for "commands" in small letters and the steps use both spellings, yet the
  // name is recorded in capitals each time.
  EXPECT_EQ(Record().dialogs, (std::vector<std::string>{"COMMANDS", "COMMANDS", "COMMANDS"}));
  EXPECT_EQ(Record().beeps, 1);
  ASSERT_FALSE(Record().captions.empty());
  EXPECT_EQ(Record().captions[0].className, "Main");
  EXPECT_EQ(Record().captions[0].text, "MAIN");
  EXPECT_EQ(Record().windows, (std::vector<std::string>{"Main"}));
}

TEST_F(AutomationTest, StandingAnswersServeWhatComesAgain) {
  static int panels;
  // A static keeps its value when the test is repeated in one process, so it is reset here and not
  // only at its declaration.
  panels = 0;
  Script script;
  script.AlwaysMessageBox("Quit ?", IDNO).AlwaysDialog("COMMANDS", [](HWND dlg) {
    // Panels 1 and 2 press 12 and get the quit question; the count reaches 3 on the third, which
    // presses 11 and leads to no further panel.
    automation::Press(dlg, ++panels < 3 ? 12 : 11);
  });
  Run(script);
  // Two quit questions answered No, then a panel that beeps; the program
  // then waits, and that ends the run.
  EXPECT_EQ(panels, 3);
  EXPECT_EQ(Record().messageBoxes.size(), 2u);
  ASSERT_EQ(Record().failures.size(), 1u);
  EXPECT_NE(Record().failures[0].find("waits"), std::string::npos) << Record().failures[0];
}

TEST_F(AutomationTest, UnscriptedWaitEndsTheRunWithAFailure) {
  Script script;
  script.Dialog("COMMANDS", PressOn(11));  // beeps; the program then just waits
  EXPECT_NE(Run(script), 0);
  ASSERT_EQ(Record().failures.size(), 1u);
  // The message names the window that was left waiting, so a stuck script can be traced to its
  // place.
  EXPECT_NE(Record().failures[0].find("window Main"), std::string::npos) << Record().failures[0];
}

TEST_F(AutomationTest, UnscriptedDialogFailsAndEveryLoopUnwinds) {
  Script script;
  // The panel posted by WM_CREATE opens while the script expects a box. The first failure names
  // that panel, the last one the step left over.
  script.MessageBox("Quit ?", IDYES);  // but the panel comes first
  Run(script);
  ASSERT_GE(Record().failures.size(), 1u);
  EXPECT_NE(Record().failures[0].find("COMMANDS"), std::string::npos) << Record().failures[0];
  // The step that never came is reported as well.
  EXPECT_NE(Record().failures.back().find("Quit ?"), std::string::npos) << Record().failures.back();
}

TEST_F(AutomationTest, UnansweredDialogEndsTheRun) {
  Script script;
  // The step runs but never ends the dialog, so its modal loop would wait for ever. The failure
  // names the dialog, not the main window.
  script.Dialog("COMMANDS", [](HWND) {});  // looks, does nothing
  Run(script);
  ASSERT_EQ(Record().failures.size(), 1u);
  EXPECT_NE(Record().failures[0].find("dialog COMMANDS"), std::string::npos) << Record().failures[0];
}

TEST_F(AutomationTest, WindowStepActsAfterTheWindowIsPainted) {
  static bool painted;
  // The procedure and the flag are static so that the lambdas can use them without a capture; a
  // lambda with captures does not convert to a plain function pointer.
  static LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND hwnd, UINT message, WPARAM wParam,
                                                          LPARAM lParam) -> LRESULT {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        HGDIOBJ old = SelectObject(dc, blue);
        Rectangle(dc, 0, 0, 20, 20);
        // The old brush goes back first, because a brush must not be deleted while it is selected
        // into a device context.
        SelectObject(dc, old);
        DeleteObject(blue);
        EndPaint(hwnd, &ps);
        painted = true;
        return 0;
      }
      case WM_LBUTTONDOWN:
        // The scripted click is the only way out of this program: it destroys the window, and
        // WM_DESTROY posts the quit message.
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
  };
  painted = false;
  TestProgram = [](HINSTANCE instance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "Graph";
    RegisterClass(&wc);
    HWND w = CreateWindow("Graph", nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    UpdateWindow(w);
    return RunMessageLoop();
  };
  Script script;
  script.Window("Graph", [](HWND hwnd) {
    EXPECT_TRUE(painted);
    // (5, 5) lies inside the 20 by 20 rectangle and clear of its outline; (50, 50) lies outside it
    // and shows the white class background.
    EXPECT_EQ(automation::WindowPixel(hwnd, 5, 5), RGB(0, 0, 255));
    EXPECT_EQ(automation::WindowPixel(hwnd, 50, 50), RGB(255, 255, 255));
    char path[] = "/tmp/korvelt-window-XXXXXX";
    int fd = mkstemp(path);
    // A failed ASSERT leaves only this lambda, not the test, so the click that closes the window
    // would then not be made.
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(automation::SaveWindowImage(hwnd, path));
    // The image is read into memory here, so the temporary file can be removed before the pixels
    // are compared.
    QImage saved(path);
    unlink(path);
    EXPECT_EQ(saved.pixel(5, 5), qRgb(0, 0, 255));
    RECT r;
    GetClientRect(hwnd, &r);
    EXPECT_EQ(saved.size(), QSize(r.right, r.bottom));
    automation::LeftClick(hwnd, 100, 100);
  });
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  EXPECT_EQ(Record().windows, (std::vector<std::string>{"Graph"}));
}

// A plain window of class "Graph" with procedure proc, shown maximized as
// the viewer shows itself, and the message loop until it ends.
int RunMaximizedGraph(HINSTANCE instance, WindowProc proc) {
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = "Graph";
  RegisterClass(&wc);
  HWND w = CreateWindow("Graph", nullptr, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  return RunMessageLoop();
}

TEST_F(AutomationTest, KeyInAPlainWindowBecomesKeyDown) {
  static UINT key;
  static LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND hwnd, UINT message, WPARAM wParam,
                                                          LPARAM lParam) -> LRESULT {
    if (message == WM_KEYDOWN) {
      key = static_cast<UINT>(wParam);
      DestroyWindow(hwnd);
      return 0;
    }
    // A code other than 0 shows that the run ended through this window's destruction and that the
    // code passes through to Run.
    if (message == WM_DESTROY) PostQuitMessage(4);
    return DefWindowProc(hwnd, message, wParam, lParam);
  };
  key = 0;
  TestProgram = [](HINSTANCE instance) { return RunMaximizedGraph(instance, proc); };
  Script script;
  script.Window("Graph", [](HWND hwnd) { automation::Key(hwnd, 'Q'); });
  EXPECT_EQ(Run(script), 4);
  EXPECT_EQ(key, static_cast<UINT>('Q'));
}

// Alt, and keys pressed while it is held, arrive as the system's keys; the
// default window procedure turns Alt+F4 into WM_CLOSE, and its default
// closes the window.
TEST_F(AutomationTest, AltKeysAreSystemKeysAndAltF4ClosesThroughTheDefaultProcedure) {
  static std::vector<std::string> seen;
  static LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND hwnd, UINT message, WPARAM wParam,
                                                          LPARAM lParam) -> LRESULT {
    auto note = [&](const char* what) {
      // Bit 29 of lParam is set for a key pressed while Alt is held. That tells F4 under Alt from
      // the press of Alt itself.
      seen.push_back(std::string(what) + " " + std::to_string(wParam) +
                     ((lParam & 0x20000000) ? " alt" : ""));
    };
    if (message == WM_KEYDOWN) note("key");
    if (message == WM_SYSKEYDOWN) note("sys");
    if (message == WM_SYSKEYUP) note("sysup");
    if (message == WM_CLOSE) seen.push_back("close");
    if (message == WM_DESTROY) PostQuitMessage(5);
    // Every message noted above still goes on to the default procedure; returning early would stop
    // Alt+F4 from becoming WM_CLOSE, and WM_CLOSE from destroying the window.
    return DefWindowProc(hwnd, message, wParam, lParam);
  };
  seen.clear();
  TestProgram = [](HINSTANCE instance) { return RunMaximizedGraph(instance, proc); };
  Script script;
  script.Window("Graph", [](HWND hwnd) {
    automation::SysKey(hwnd, VK_MENU);
    automation::SysKey(hwnd, VK_F4);
  });
  EXPECT_EQ(Run(script), 5);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  const std::string menu = std::to_string(VK_MENU), f4 = std::to_string(VK_F4);
  // Alt alone gives a press and a release. For F4, Alt goes down first and F4 follows with the Alt
  // mark; no release is seen, because the window closes on the press.
  EXPECT_EQ(seen, (std::vector<std::string>{"sys " + menu, "sysup " + menu, "sys " + menu,
                                            "sys " + f4 + " alt", "close"}));
}

// The main window's habits: every paint maximizes the window again, draws
// through a second device context of the whole window and sets the caption
// under the hourglass. The paints must settle, not call each other forever.
TEST_F(AutomationTest, RepaintThatMaximizesAgainSettles) {
  static int paints, sizes;
  static LRESULT (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND hwnd, UINT message, WPARAM wParam,
                                                          LPARAM lParam) -> LRESULT {
    switch (message) {
      case WM_CREATE:
        PostMessage(hwnd, WM_SHOWPANEL, 0, 0);
        return 0;
      case WM_SIZE:
        ++sizes;
        return 0;
      case WM_PAINT: {
        ++paints;
        PAINTSTRUCT ps;
        // Needed although the drawing uses another device context: BeginPaint marks the window as
        // painted, and without it WM_PAINT would keep coming.
        BeginPaint(hwnd, &ps);
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        HDC dc = GetDC(hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(dc, red);
        Rectangle(dc, 0, 0, r.right / 2, r.bottom / 2);
        SelectObject(dc, old);
        DeleteObject(red);
        ReleaseDC(hwnd, dc);
        // Done in the middle of a paint on purpose: if maximizing a window that is already
        // maximized caused a new paint, the paints would never stop.
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        SetWindowText(hwnd, "caption");
        SetCursor(previous);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_SHOWPANEL:
        DialogBox(g_instance, "COMMANDS", hwnd, CommandsProc);
        // Reached once the panel has closed. Its result is ignored here, so the press of 11 serves
        // only to end the dialog.
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
  };
  paints = sizes = 0;
  TestProgram = [](HINSTANCE instance) {
    g_instance = instance;
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "Korvelt ZQH 09/94";
    RegisterClass(&wc);
    HWND w =
        CreateWindow("Korvelt ZQH 09/94", "KorVelt", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    UpdateWindow(w);
    return RunMessageLoop();
  };
  static COLORREF corner, middle;
  Script script;
  script.Dialog("COMMANDS", [](HWND dlg) {
    HWND main = GetParent(dlg);
    RECT r;
    GetClientRect(main, &r);
    corner = automation::WindowPixel(main, 2, 2);
    // The red rectangle covers the upper left quarter. In a client area of 800 by 600 it ends at
    // (400, 300), while this point is (600, 450), on the white background.
    middle = automation::WindowPixel(main, r.right * 3 / 4, r.bottom * 3 / 4);
    // A modal dialog disables its owner while it is open, so the main window must not take input
    // now.
    EXPECT_FALSE(IsWindowEnabled(main));
    automation::Press(dlg, 11);
  });
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // A few paints are allowed for showing and maximizing the window; a repaint that sets off the
  // next one would soon pass this limit.
  EXPECT_LE(paints, 4);
  EXPECT_GE(paints, 1);
  EXPECT_EQ(corner, RGB(255, 0, 0));
  EXPECT_EQ(middle, RGB(255, 255, 255));
}

}  // namespace
