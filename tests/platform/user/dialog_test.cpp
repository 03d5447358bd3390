// USER: dialogs from templates, their keyboard, dialog units, message boxes
// from a dialog, and owners disabled while their dialog runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>

#include "tests/platform/user/user_test_support.h"

namespace {

using namespace usertest;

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
    InitialThickness = c.initial;
    Script script;
    script.Dialog("PANEL", [&](HWND dlg) {
      std::vector<int> checked;
      for (int id : {201, 202, 204, 206})
        if (automation::IsChecked(dlg, id)) checked.push_back(id);
      EXPECT_EQ(checked, c.checked) << "initial " << c.initial;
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
  EXPECT_EQ(Log.commands, (std::vector<int>{204, 204, 104, 100}));
}

TEST_F(UserTest, EscapeSendsIdCancel) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) { automation::Key(dlg, VK_ESCAPE); });
  EXPECT_EQ(RunPanel(script), IDCANCEL);
  EXPECT_EQ(Log.commands.back(), IDCANCEL);
}

struct EnterCase {
  const char* dialog;
  int focus;
  int result;
};

TEST_F(UserTest, EnterSendsFocusedPushButtonElseDefaultElseIdOk) {
  const EnterCase cases[] = {
      {"PANEL", 122, IDOK},  // an edit has the focus and there is no default push button
      {"PANEL", 202, IDOK},  // a radio button
      {"PANEL", 100, 100},   // a push button has the focus
      {"DEFAULTS", 122, 300}, {"DEFAULTS", 301, 301},
  };
  for (const EnterCase& c : cases) {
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
         Key(d, VK_DOWN);
         Key(d, VK_DOWN);
         Key(d, VK_LEFT);
       },
       202,
       {202, 204, 202},
       IDOK},
      // The group runs from the first control to the one before the static
      // with WS_GROUP; from a radio button the arrows go only to the radio
      // buttons in it: Up from the first comes round to the last radio.
      {"Up from the first comes round", 201, [](HWND d) { Key(d, VK_UP); }, 104, {104}, IDOK},
      {"arrows in an edit are the edit's", 122, [](HWND d) { Key(d, VK_LEFT); }, 122, {}, IDOK},
      {"a letter on a push button", 100, [](HWND d) { Key(d, 'L'); }, 104, {104}, IDOK},
      {"a letter in an edit is typed", 122, [](HWND d) { Key(d, 'S'); }, 122, {122}, IDOK},
      {"a letter that names nothing", 100, [](HWND d) { Key(d, 'Z'); }, 100, {}, IDOK},
      {"Shift+Tab goes back", 100, [](HWND d) { automation::ShiftKey(d, VK_TAB); }, 122, {}, IDOK},
      {"Alt+F4 closes", 100, [](HWND d) { automation::SysKey(d, VK_F4); }, 0, {IDCANCEL}, IDCANCEL},
  };
  for (const KeyCase& c : cases) {
    SetUp();
    int focused = -1;
    Script script;
    script.Dialog("PANEL", [&](HWND dlg) {
      automation::Focus(dlg, c.focus);
      c.keys(dlg);
      if (c.focusAfter == 0) return;
      focused = GetDlgCtrlID(GetFocus());
      Log.commands.push_back(-1);  // what the keys sent comes before
      EndDialog(dlg, IDOK);
    });
    int result = RunPanel(script);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_TRUE(Record().failures.empty()) << c.what << ": " << Record().failures.front();
    std::vector<int> sent = Log.commands;
    if (!sent.empty() && sent.back() == -1) sent.pop_back();
    EXPECT_EQ(sent, c.commands) << c.what;
    if (c.focusAfter != 0) {
      EXPECT_EQ(focused, c.focusAfter) << c.what;
    }
  }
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
    RECT r{0, 0, 4, 8};
    MapDialogRect(dlg, &r);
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
  script.Dialog("LISTSELECT", [](HWND dlg) { automation::Press(dlg, 102); })
      .MessageBox("Maximum of 255 files reached\n No more files will be copied", IDOK)
      .Dialog("LISTSELECT", [](HWND dlg) {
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
    owner = w;
    int r = DialogBox(instance, "DEFAULTS", w, [](HWND dlg, UINT message, WPARAM wParam, LPARAM l) -> BOOL {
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
  EXPECT_TRUE(Record().dialogs.empty());
  EXPECT_TRUE(Record().failures.empty());
}

}  // namespace
