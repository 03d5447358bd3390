// USER: the queue and its loops, dialogs from templates and their keyboard,
// controls, dialog units.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QWidget>
#include <functional>

#include "platform/automation/automation.h"
#include "platform/user/user_internal.h"
#include "tests/platform/test_program.h"

using automation::Script;

namespace {

// Runs small Windows programs on the Qt-based user layer and checks queue, windows, dialogs,
// controls, cursor and wsprintf. A test puts its program in TestProgram, queues steps for named
// windows, dialogs or message boxes in a Script, and runs both together. Results come back as the
// program's return value, the Record of the run, and the globals g_events and Log. The programs
// capture nothing, so what they share with a test goes through statics. A step on a dialog
// normally has to end it, by a press, a key or EndDialog, so that the program can return.
constexpr UINT WM_A = WM_USER + 100;
constexpr UINT WM_B = WM_USER + 101;
constexpr UINT WM_C = WM_USER + 102;
constexpr UINT WM_SENT = WM_USER + 103;
constexpr UINT WM_NEST = WM_USER + 104;
constexpr UINT WM_FINISH = WM_USER + 105;

// Entries stand in the order in which they happened, written by the window procedures and by the
// programs themselves, so comparing the whole vector checks order as well as content.
std::vector<std::string> g_events;
// Starts at -1, a value no quit in these tests uses, so a nested loop that did not run can be told
// from one that ended.
int g_innerCode = -1;
HWND g_inner = nullptr;
int g_sizeWidth = 0, g_sizeHeight = 0;

LRESULT TestWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_A:
      g_events.push_back("A");
      // SendMessage calls this procedure directly and returns when it is done, so "sent" is logged
      // right after "A" even though B and C are already queued.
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
      // BeginPaint validates the window. Left out, the window would stay invalid and WM_PAINT
      // would come back whenever the queue ran dry.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NEST: {
      // A loop of its own, as the viewer runs, ending on its window's quit.
      g_inner = CreateWindow("T", "inner", WS_POPUP, 0, 0, 50, 50, hwnd, nullptr, nullptr, nullptr);
      ShowWindow(g_inner, SW_SHOW);
      // There is no case for WM_CLOSE, so DefWindowProc destroys the window; its WM_DESTROY posts
      // 7 and the loop below returns that. g_inner is assigned before the message is handled,
      // which the comparison in WM_DESTROY relies on.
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
      // WM_SIZE packs the client width in the low word of lParam and the height in the high word.
      g_sizeWidth = LOWORD(lParam);
      g_sizeHeight = HIWORD(lParam);
      return 0;
    case WM_DESTROY:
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

class UserTest : public ::testing::Test {
 protected:
  // Log and InitialThickness are globals shared with the test dialog procedure, so they are reset
  // too; otherwise commands from an earlier run would remain. A test that runs several cases in
  // one body can call this again between them.
  void SetUp() override {
    g_events.clear();
    Log = DialogLog{};
    InitialThickness = 0;
    g_innerCode = -1;
    g_inner = nullptr;
  }
  int Run(const Script& script) { return automation::RunProgram(TestResources(), script); }
  // Describes the latest run, so it is read after Run has returned and before another program is
  // started.
  const automation::Record& Record() { return automation::LastRecord(); }
};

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
  // 3 is the code posted on WM_FINISH, which shows that the loop ended through that message.
  EXPECT_EQ(Run(Script{}), 3);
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
    // The brush is black and the paint handler draws nothing of its own, so a black pixel proves
    // the erase. WM_FINISH is posted from this step and not by the program, or the quit would come
    // before the paint.
    EXPECT_EQ(automation::WindowPixel(hwnd, 5, 5), RGB(0, 0, 0));
    PostMessage(hwnd, WM_FINISH, 0, 0);
  });
  EXPECT_EQ(Run(script), 3);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // An ASSERT, because the indexing below needs three entries; later repaints may add more.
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
  // The 7 comes from the inner window's WM_DESTROY and the outer 3 from the WM_FINISH posted once
  // the inner loop is done. If the inner quit leaked out, the outer loop would return 7 instead.
  EXPECT_EQ(g_innerCode, 7);
  EXPECT_FALSE(IsWindow(g_inner));
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "inner done"), 1);
}

// Destroying a window destroys the windows it owns first, a modal dialog
// among them, whose loop then ends (DialogBox gives -1); and no window can
// be made for an owner that has gone.
TEST_F(UserTest, DestroyingAnOwnerTakesItsWindowsAndEndsTheirDialogsLoop) {
  // Held in a static pointer so that the program lambda can use it without a capture. It posts no
  // quit on WM_DESTROY, since this program has no message loop of its own and returns straight
  // after its checks.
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
  // GetParent gives the dialog's owner, which is destroyed while the dialog's modal loop is still
  // running.
  script.Dialog("DEFAULTS", [](HWND dlg) { DestroyWindow(GetParent(dlg)); });
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  // The first two entries are logged during DialogBox, the popup before its owner; the other three
  // are added by the program after the call has come back with -1.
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
    // The window was made with WS_POPUP alone, so the client area can equal the whole screen only
    // if Qt adds no frame either.
    EXPECT_TRUE(WidgetOfWindow(w)->windowFlags() & Qt::FramelessWindowHint);
    // This posts quit code 0 through WM_DESTROY, and the loop below needs it to end.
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
      // The modal loop runs to its end while CreateWindow is still waiting for WM_CREATE. The name
      // is in lower case here, yet the script's step for "DEFAULTS" applies to it.
      g_events.push_back("dialog " +
                         std::to_string(DialogBox(reinterpret_cast<CREATESTRUCT*>(lParam)->hInstance,
                                                  "defaults", hwnd, TESTDLGPROC)));
      // Sending destroys the window at once, before WM_CREATE returns; a posted WM_CLOSE would
      // leave CreateWindow with a live handle.
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_DESTROY:
      // Posted when the program has not yet entered its loop, so the quit has to wait in the queue
      // until RunMessageLoop asks for a message.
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
    // A system colour index plus one may stand in for a class brush; the one is added so that
    // index 0 is not taken for no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Select";
    RegisterClass(&wc);
    created = CreateWindow("Select", nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    // The handle is null by now, so these calls have no window to act on, and the loop ends at
    // once with the waiting 5.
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

// ---- Dialogs ------------------------------------------------------------------

int RunPanel(const Script& script) {
  // Replaces whatever TestProgram held. The dialog's result becomes the program's, so a test sees
  // directly which id ended it.
  TestProgram = [](HINSTANCE instance) { return DialogBox(instance, "Panel", nullptr, TESTDLGPROC); };
  return automation::RunProgram(TestResources(), script);
}

// The initial id goes in through InitialThickness, and the list holds the ids expected to be
// checked. For 204 that is {204}; for 203, which no control has, it is empty.
struct RadioCase {
  int initial;
  std::vector<int> checked;
};

TEST_F(UserTest, CheckRadioButtonChecksOneOfTheRangeAndPassesOverMissingIds) {
  const RadioCase cases[] = {
      {201, {201}}, {204, {204}}, {206, {206}}, {203, {}},  // names no control of the set: none is checked
      {205, {}},
  };
  for (const RadioCase& c : cases) {
    // Has to be set before the run, as the step looks at the buttons when the dialog is already
    // up.
    InitialThickness = c.initial;
    Script script;
    script.Dialog("PANEL", [&](HWND dlg) {
      std::vector<int> checked;
      for (int id : {201, 202, 204, 206})
        if (automation::IsChecked(dlg, id)) checked.push_back(id);
      EXPECT_EQ(checked, c.checked) << "initial " << c.initial;
      // Pressing 100 ends the dialog with that id, which is the result expected below.
      automation::Press(dlg, 100);
    });
    EXPECT_EQ(RunPanel(script), 100);
    EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  }
}

TEST_F(UserTest, ClickingRadioSendsItsIdAndTheProcedureDecidesTheOthers) {
  InitialThickness = 202;
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    automation::Press(dlg, 204);
    EXPECT_TRUE(automation::IsChecked(dlg, 204));
    EXPECT_FALSE(automation::IsChecked(dlg, 202));
    // Clicking a checked automatic radio button leaves it checked.
    automation::Press(dlg, 204);
    EXPECT_TRUE(automation::IsChecked(dlg, 204));
    // 102 and 104 are not grouped by Qt: the procedure ignores them, so
    // clicking one leaves the other as it was.
    CheckRadioButton(dlg, 102, 104, 102);
    automation::Press(dlg, 104);
    EXPECT_TRUE(automation::IsChecked(dlg, 104));
    EXPECT_TRUE(automation::IsChecked(dlg, 102));
    automation::Press(dlg, 100);
  });
  EXPECT_EQ(RunPanel(script), 100);
  // The second 204 shows that pressing an already checked button still sends its id.
  // CheckRadioButton adds nothing here: it changes the marks without a command.
  EXPECT_EQ(Log.commands, (std::vector<int>{204, 204, 104, 100}));
}

TEST_F(UserTest, EscapeSendsIdCancel) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) { automation::Key(dlg, VK_ESCAPE); });
  EXPECT_EQ(RunPanel(script), IDCANCEL);
  EXPECT_EQ(Log.commands.back(), IDCANCEL);
}

// Names the dialog, the control that has the focus when Enter is pressed, and the id the dialog
// should end with.
struct EnterCase {
  const char* dialog;
  int focus;
  int result;
};

TEST_F(UserTest, EnterSendsFocusedPushButtonElseDefaultElseIdOk) {
  // In "PANEL" an edit or radio button leads to IDOK for want of a default button. In "DEFAULTS"
  // the edit 122 gives the default 300, but focus on push button 301 overrides that and gives 301.
  const EnterCase cases[] = {
      {"PANEL", 122, IDOK},  // an edit has the focus and there is no default push button
      {"PANEL", 202, IDOK},  // a radio button
      {"PANEL", 100, 100},   // a push button has the focus
      {"DEFAULTS", 122, 300}, {"DEFAULTS", 301, 301},
  };
  for (const EnterCase& c : cases) {
    // Both lambdas below read the case through this static, as they capture nothing. It points
    // into the local array, so it must be set anew for each case.
    static const EnterCase* current;
    current = &c;
    TestProgram = [](HINSTANCE instance) {
      return DialogBox(instance, current->dialog, nullptr, TESTDLGPROC);
    };
    Script script;
    script.Dialog(c.dialog, [](HWND dlg) {
      automation::Focus(dlg, current->focus);
      automation::Key(dlg, VK_RETURN);
    });
    EXPECT_EQ(automation::RunProgram(TestResources(), script), c.result) << c.dialog << " focus " << c.focus;
  }
}

TEST_F(UserTest, InitDialogTrueFocusesFirstTabStopAndTabFollowsTemplateOrder) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 201);
    std::vector<int> order;
    // There are nine tab stops, so nine presses starting from 201 visit the other eight and come
    // round to 201 again, which also checks the wrap.
    for (int i = 0; i < 9; ++i) {
      automation::Key(dlg, VK_TAB);
      order.push_back(GetDlgCtrlID(GetFocus()));
    }
    // The static and the shade are no tab stops.
    EXPECT_EQ(order, (std::vector<int>{202, 204, 206, 102, 104, 122, 100, 130, 201}));
    automation::Press(dlg, 100);
  });
  EXPECT_EQ(RunPanel(script), 100);
}

TEST_F(UserTest, AltAndTheMnemonicPressesTheControl) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    automation::AltKey(dlg, 'l');
    EXPECT_TRUE(automation::IsChecked(dlg, 104));
    // This mnemonic presses button 100, which ends the dialog, so no separate press is needed.
    automation::AltKey(dlg, 's');
  });
  EXPECT_EQ(RunPanel(script), 100);
  EXPECT_EQ(Log.commands, (std::vector<int>{104, 100}));
}

// The dialog manager's keys beyond Tab, Enter and Escape: the arrows move
// within the group of the focused control (and check an automatic radio
// button they come to), a bare letter is a mnemonic where the focused control
// takes no letters, Shift+Tab goes back, and Alt+F4 closes as Escape does.
struct KeyCase {
  const char* what;
  // Focused by the step before the keys are sent, whatever control the dialog chose at its start.
  int focus;
  std::function<void(HWND)> keys;
  int focusAfter;  // 0: the dialog has ended
  std::vector<int> commands;
  int result;  // what DialogBox returned
};

TEST_F(UserTest, ArrowsLettersShiftTabAndAltF4WorkAsInWindowsDialogs) {
  using automation::Key;
  const KeyCase cases[] = {
      {"Right checks the next radio of the group", 201, [](HWND d) { Key(d, VK_RIGHT); }, 202, {202}, IDOK},
      {"Down, Down, Left",
       201,
       [](HWND d) {
         // From 201 the two Downs reach 202 and 204, and Left goes back to 202. Each arrival
         // checks the button and sends its id, hence the commands 202, 204, 202.
         Key(d, VK_DOWN);
         Key(d, VK_DOWN);
         Key(d, VK_LEFT);
       },
       202,
       {202, 204, 202},
       IDOK},
      // The group runs from the first control to the one before the static
      // with WS_GROUP: Up from its first control comes round to the edit.
      {"Up from the first comes round", 201, [](HWND d) { Key(d, VK_UP); }, 122, {}, IDOK},
      {"arrows in an edit are the edit's", 122, [](HWND d) { Key(d, VK_LEFT); }, 122, {}, IDOK},
      {"a letter on a push button", 100, [](HWND d) { Key(d, 'L'); }, 104, {104}, IDOK},
      {"a letter in an edit is typed", 122, [](HWND d) { Key(d, 'S'); }, 122, {122}, IDOK},
      {"a letter that names nothing", 100, [](HWND d) { Key(d, 'Z'); }, 100, {}, IDOK},
      {"Shift+Tab goes back", 100, [](HWND d) { automation::ShiftKey(d, VK_TAB); }, 122, {}, IDOK},
      {"Alt+F4 closes", 100, [](HWND d) { automation::SysKey(d, VK_F4); }, 0, {IDCANCEL}, IDCANCEL},
  };
  for (const KeyCase& c : cases) {
    // All cases run in one test body, so the fixture's reset is called by hand; otherwise the
    // commands of one case would be counted in the next.
    SetUp();
    int focused = -1;
    Script script;
    script.Dialog("PANEL", [&](HWND dlg) {
      automation::Focus(dlg, c.focus);
      c.keys(dlg);
      // In this case the keys have ended the dialog already, so there is no focus to read and no
      // EndDialog to call.
      if (c.focusAfter == 0) return;
      focused = GetDlgCtrlID(GetFocus());
      // The -1 is a divider that cannot be a control's id.
      Log.commands.push_back(-1);  // what the keys sent comes before
      EndDialog(dlg, IDOK);
    });
    int result = RunPanel(script);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_TRUE(Record().failures.empty()) << c.what << ": " << Record().failures.front();
    std::vector<int> sent = Log.commands;
    // The divider is removed only if it is still last. Had ending the dialog sent another command,
    // -1 would stay in the list and the comparison would fail.
    if (!sent.empty() && sent.back() == -1) sent.pop_back();
    EXPECT_EQ(sent, c.commands) << c.what;
    if (c.focusAfter != 0) {
      EXPECT_EQ(focused, c.focusAfter) << c.what;
    }
  }
}

TEST_F(UserTest, UppercaseEditNotifiesEveryKeystroke) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    SetDlgItemText(dlg, 122, "OLD");
    // Setting the text may itself notify, so the log is emptied to leave just what the typing
    // causes.
    Log.editTexts.clear();
    automation::Type(dlg, 122, "write");
    EXPECT_EQ(automation::ItemText(dlg, 122), "WRITE");
    automation::Press(dlg, 100);
  });
  RunPanel(script);
  // Six entries for five letters: the old text is cleared first, giving the empty one, and each
  // letter then notifies with the text already in upper case.
  EXPECT_EQ(Log.editTexts, (std::vector<std::string>{"", "W", "WR", "WRI", "WRIT", "WRITE"}));
}

TEST_F(UserTest, EditWithoutAutoHScrollStopsAtItsWidthAndLimitTextCaps) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    automation::Type(dlg, 130, "MMMMMMMMMMMMMMMMMMMM");
    std::string shown = automation::ItemText(dlg, 130);
    // Twenty wide letters do not fit. How many do depends on the font, so the test asks only for
    // some but not all.
    EXPECT_LT(shown.size(), 20u);
    EXPECT_GT(shown.size(), 0u);
    SendDlgItemMessage(dlg, 122, EM_LIMITTEXT, 3, 0);
    automation::Type(dlg, 122, "abcdef");
    // The limit of 3 keeps the first three letters, and the edit turns them to upper case.
    EXPECT_EQ(automation::ItemText(dlg, 122), "ABC");
    automation::Press(dlg, 100);
  });
  RunPanel(script);
}

TEST_F(UserTest, ListBoxMarksSurviveAnInsertAtTheTop) {
  static BOOL (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND dlg, UINT message, WPARAM wParam,
                                                       LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) {
      for (const char* name : {"A.BMP", "A.PIC", "B.PIC", "C.RLE"})
        SendDlgItemMessage(dlg, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      return TRUE;
    }
    if (message == WM_COMMAND && wParam == 102) {
      // Index 0 puts the row at the top. The name is already in the list, and the duplicate must
      // be kept as a row of its own.
      SendDlgItemMessage(dlg, 101, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("B.PIC"));
      return FALSE;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
      EndDialog(dlg, 0);
      return TRUE;
    }
    return FALSE;
  };
  TestProgram = [](HINSTANCE instance) { return DialogBox(instance, "ListSelect", nullptr, proc); };
  Script script;
  script.Dialog("LISTSELECT", [](HWND dlg) {
    automation::MarkRows(dlg, 101, {1, 3});
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSELCOUNT, 0, 0), 2);
    automation::Press(dlg, 102);
    EXPECT_EQ(automation::ListRows(dlg, 101),
              (std::vector<std::string>{"B.PIC", "A.BMP", "A.PIC", "B.PIC", "C.RLE"}));
    // Rows 1 and 3, A.PIC and C.RLE, moved down by one. The marks must follow the items and not
    // the positions, so 2 and 4 are marked and the new row 0 is not.
    EXPECT_EQ(automation::MarkedRows(dlg, 101), (std::vector<int>{2, 4}));
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSEL, 4, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETCOUNT, 0, 0), 5);
    char text[20];
    // LB_GETTEXT returns the length without the terminator: 5 for "B.PIC".
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "B.PIC");
    // With five rows the last index is 4, so 9 is out of range and gives an error, not "unmarked".
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSEL, 9, 0), LB_ERR);
    automation::Press(dlg, IDOK);
  });
  EXPECT_EQ(automation::RunProgram(TestResources(), script), 0);
  EXPECT_TRUE(automation::LastRecord().failures.empty()) << automation::LastRecord().failures[0];
}

// The columns of a list of files widen to the longest name, which then
// shows whole.
TEST_F(UserTest, ListBoxColumnsAreAsWideAsTheirWidestRow) {
  static const char* const kNames[] = {"A.PIC", "DISK0571_PAYROLL_AND_MORE_OF_IT.PIC", "Demo graph.pic"};
  static BOOL (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND dlg, UINT message, WPARAM wParam,
                                                       LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) {
      for (const char* name : kNames)
        SendDlgItemMessage(dlg, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
      EndDialog(dlg, 0);
      return TRUE;
    }
    return FALSE;
  };
  TestProgram = [](HINSTANCE instance) { return DialogBox(instance, "ListSelect", nullptr, proc); };
  std::vector<int> shortfall;
  Script script;
  script.Dialog("LISTSELECT", [&shortfall](HWND dlg) {
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(dlg, 101)->widget.data());
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      // Text width minus the width of the row's rectangle: a text of 200 pixels in a row of 210
      // gives -10. Zero or more would mean no room to spare.
      shortfall.push_back(QFontMetrics(list->font()).horizontalAdvance(item->text()) -
                          list->visualItemRect(item).width());
    }
    automation::Press(dlg, IDOK);
  });
  EXPECT_EQ(automation::RunProgram(TestResources(), script), 0);
  // Without this check an empty list would pass the loop below, for instance if the step had not
  // run.
  ASSERT_EQ(shortfall.size(), 3u);
  for (int missing : shortfall) EXPECT_LT(missing, 0);
}

TEST_F(UserTest, DialogUnitsBecomePixelsFromTheDialogFont) {
  static QRect editorName, selectButton, fonted;
  static LONG panelUnits, fontedUnits;
  static QFont panelFont;
  TestProgram = [](HINSTANCE instance) {
    DialogBox(instance, "PANEL", nullptr, TESTDLGPROC);
    return DialogBox(instance, "SANSSERIF", nullptr, TESTDLGPROC);
  };
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    editorName = GetDlgItem(dlg, 122)->widget->geometry();
    selectButton = GetDlgItem(dlg, 100)->widget->geometry();
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height, so a 4 by 8 rectangle maps to exactly one base unit each way.
    RECT r{0, 0, 4, 8};
    MapDialogRect(dlg, &r);
    // Packed with the width low and the height high, the same layout GetDialogBaseUnits returns,
    // so the two can be compared directly.
    panelUnits = MAKELPARAM(r.right, r.bottom);
    panelFont = dlg->widget->font();
    automation::Key(dlg, VK_ESCAPE);
  });
  script.Dialog("SANSSERIF", [](HWND dlg) {
    RECT r{0, 0, 4, 8};
    MapDialogRect(dlg, &r);
    fontedUnits = MAKELPARAM(r.right, r.bottom);
    automation::Key(dlg, VK_ESCAPE);
  });
  automation::RunProgram(TestResources(), script);
  // No DS_SETFONT: the system font, 8 x 16 as on Windows 3.1.
  EXPECT_EQ(panelUnits, GetDialogBaseUnits());
  EXPECT_EQ(LOWORD(panelUnits), 8);
  EXPECT_EQ(HIWORD(panelUnits), 16);
  EXPECT_TRUE(panelFont.bold());
  // The factors are 8 / 4 = 2 across and 16 / 8 = 2 down, so 100, 60, 60, 12 in dialog units
  // become 200, 120, 120, 24 pixels.
  EXPECT_EQ(editorName, QRect(100 * 8 / 4, 60 * 16 / 8, 60 * 8 / 4, 12 * 16 / 8));
  EXPECT_EQ(selectButton, QRect(20, 40, 70, 20));
  // An 8-point MS Sans Serif is smaller.
  EXPECT_LT(HIWORD(fontedUnits), 16);
  EXPECT_LT(LOWORD(fontedUnits), 8);
}

// A message box opened from a dialog's button runs inside that click; the
// dialog goes on afterwards and a further step for it acts on it again.
TEST_F(UserTest, MessageBoxFromADialogButtonAndTheDialogGoesOn) {
  static BOOL (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND dlg, UINT message, WPARAM wParam,
                                                       LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && wParam == 102) {
      // MessageBox returns only when the box is answered, so the handler is still inside this
      // WM_COMMAND while the script's second step runs.
      MessageBox(dlg, "Maximum of 255 files reached\n No more files will be copied", "Maximum exceeded",
                 MB_ICONERROR);
      return FALSE;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
      EndDialog(dlg, 44);
      return TRUE;
    }
    return FALSE;
  };
  TestProgram = [](HINSTANCE instance) { return DialogBox(instance, "ListSelect", nullptr, proc); };
  static bool enabledAfterBox;
  Script script;
  // The three steps are used in order: open the box, answer it, then act on the same dialog again.
  // The last one ends it with the 44 that Run returns.
  script.Dialog("LISTSELECT", [](HWND dlg) { automation::Press(dlg, 102); })
      .MessageBox("Maximum of 255 files reached\n No more files will be copied", IDOK)
      .Dialog("LISTSELECT", [](HWND dlg) {
        // A message box disables its owner while it is open, so this shows that the dialog was
        // enabled again afterwards.
        enabledAfterBox = IsWindowEnabled(dlg) != 0;
        automation::Press(dlg, IDOK);
      });
  EXPECT_EQ(Run(script), 44);
  EXPECT_TRUE(Record().failures.empty()) << Record().failures[0];
  ASSERT_EQ(Record().messageBoxes.size(), 1u);
  EXPECT_EQ(Record().messageBoxes[0].caption, "Maximum exceeded");
  EXPECT_EQ(Record().messageBoxes[0].style, MB_ICONERROR);
  EXPECT_EQ(Record().messageBoxes[0].answer, IDOK);
  EXPECT_TRUE(enabledAfterBox);
}

TEST_F(UserTest, OwnerIsDisabledWhileItsDialogRuns) {
  static bool ownerEnabledInside, ownerEnabledAfter;
  TestProgram = [](HINSTANCE instance) {
    RegisterTestClass(instance, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HWND w = CreateWindow("T", "T", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    UpdateWindow(w);
    static HWND owner;
    // The dialog procedure below captures nothing, so it finds the owner through this static,
    // which must be set before DialogBox is called.
    owner = w;
    int r = DialogBox(instance, "DEFAULTS", w, [](HWND dlg, UINT message, WPARAM wParam, LPARAM l) -> BOOL {
      // Sampled while the button's command is handled, when the modal loop is surely running; the
      // message is then passed on so that TESTDLGPROC can end the dialog.
      if (message == WM_COMMAND) ownerEnabledInside = IsWindowEnabled(owner) != 0;
      return TESTDLGPROC(dlg, message, wParam, l);
    });
    ownerEnabledAfter = IsWindowEnabled(w) != 0;
    DestroyWindow(w);
    return r;
  };
  Script script;
  script.Dialog("DEFAULTS", [](HWND dlg) { automation::Press(dlg, 300); });
  EXPECT_EQ(Run(script), 300);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(ownerEnabledAfter);
}

TEST_F(UserTest, MissingTemplateGivesMinusOneWithoutOpeningAnything) {
  TestProgram = [](HINSTANCE instance) { return DialogBox(instance, "NOSUCH", nullptr, TESTDLGPROC); };
  EXPECT_EQ(Run(Script{}), -1);
  // The failure is told by the return value alone: no dialog was recorded, and the run itself
  // counts as having no failure.
  EXPECT_TRUE(Record().dialogs.empty());
  EXPECT_TRUE(Record().failures.empty());
}

TEST_F(UserTest, IconStaticShowsTheIconResourceAndBwccButtonsTheirGlyphs) {
  // TestIcons[0] points into these bytes, so the array has to outlive the program lambda that
  // fills it and must not change while the dialog uses it.
  static QByteArray ico;
  static bool iconShown, checkGlyph, crossGlyph;
  TestProgram = [](HINSTANCE instance) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    TestIcons[0].data = reinterpret_cast<const unsigned char*>(ico.constData());
    TestIcons[0].size = static_cast<unsigned>(ico.size());
    return DialogBox(instance, "AboutBox", nullptr, TESTDLGPROC);
  };
  Script script;
  script.Dialog("ABOUTBOX", [](HWND dlg) {
    // The icon is found by its control kind and not by id; the size test confirms that the 32 by
    // 32 image arrived unscaled.
    for (HWND c : dlg->items)
      if (auto* label = qobject_cast<QLabel*>(c->widget.data()); label && c->control == ControlKind::Icon)
        iconShown = label->pixmap().size() == QSize(32, 32);
    checkGlyph = !qobject_cast<QAbstractButton*>(GetDlgItem(dlg, 1)->widget.data())->icon().isNull();
    crossGlyph = !qobject_cast<QAbstractButton*>(GetDlgItem(dlg, 2)->widget.data())->icon().isNull();
    automation::Key(dlg, VK_RETURN);  // the default push button, OK
  });
  EXPECT_EQ(Run(script), IDOK);
  EXPECT_TRUE(iconShown);
  EXPECT_FALSE(checkGlyph);  // "OK" has a text of its own
  EXPECT_TRUE(crossGlyph);
  // Leaves the shared table without a pointer into ico, so later tests do not depend on the image
  // made here.
  TestIcons[0] = {"Plexo", nullptr, 0};
}

TEST_F(UserTest, WaitCursorIsSetAndThePreviousComesBack) {
  static bool waitShown, restored;
  static HCURSOR first, second;
  TestProgram = [](HINSTANCE) {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    first = previous;
    // overrideCursor() is null when no override is set, so the pointer is tested before its shape
    // is read.
    waitShown = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    second = SetCursor(previous);
    // Going back to the arrow must remove the override altogether; an override with an arrow shape
    // would fail here.
    restored = QApplication::overrideCursor() == nullptr;
    return 0;
  };
  Run(Script{});
  EXPECT_EQ(first, LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(second, LoadCursor(nullptr, IDC_WAIT));
  EXPECT_TRUE(waitShown);
  EXPECT_TRUE(restored);
}

struct FormatCase {
  const char* expected;
  std::function<int(char*)> format;
};

TEST(WsprintfTest, FormatsAsWindowsDidWithItsSizes) {
  // Integer division by 1000 gives 3999, the figure expected in the first case.
  DWORD memory = 3999999u;
  // A width is a minimum: "Aug 13 1995" has 11 characters and is printed whole under %9s. The l
  // sizes mean 32 bits, so -1L prints as eight F's even where a C++ long is wider.
  const FormatCase cases[] = {
      {"   (3999 Kb free memory) Release:Aug 13 1995",
       [&](char* b) {
         return wsprintf(b, "%s   (%ld Kb free memory) Release:%9s", "", memory / 1000, "Aug 13 1995");
       }},
      {"[   42|ab |-7|ff|FFFFFFFF]",
       [](char* b) { return wsprintf(b, "[%5d|%-3s|%d|%x|%lX]", 42, "ab", -7, 255, -1L); }},
      {"-5 4294967295", [](char* b) { return wsprintf(b, "%ld %lu", static_cast<LONG>(-5), 0xFFFFFFFFu); }},
      {"100%", [](char* b) { return wsprintf(b, "%d%%", 100); }},
      {"(null)", [](char* b) { return wsprintf(b, "%s", static_cast<const char*>(nullptr)); }},
  };
  for (const FormatCase& c : cases) {
    char buffer[1100];
    int n = c.format(buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
  }
  std::string big(2000, 'x');
  // Larger than the 1024 bytes wsprintf may fill and preset to '#', so that writing one byte too
  // many would be seen at index 1024.
  char buffer[1100];
  std::memset(buffer, '#', sizeof buffer);
  // 1023 characters are kept of the 2000, and the terminator takes the last of the 1024 bytes
  // without being counted.
  EXPECT_EQ(wsprintf(buffer, "%s", big.c_str()), 1023);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(buffer[1024], '#');
}

}  // namespace
