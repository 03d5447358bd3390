// USER: the controls of dialogs: edits, list boxes, icon statics and the
// glyphs of BWCC's buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "tests/platform/user/user_test_support.h"

namespace {

using namespace usertest;

TEST_F(UserTest, UppercaseEditNotifiesEveryKeystroke) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    SetDlgItemText(dlg, 122, "OLD");
    // Whatever setting OLD logged is dropped here, so the list checked at the end holds only the
    // changes that typing makes.
    Log.editTexts.clear();
    automation::Type(dlg, 122, "write");
    EXPECT_EQ(automation::ItemText(dlg, 122), "WRITE");
    automation::Press(dlg, 100);
  });
  RunPanel(script);
  // Five letters give six entries: OLD first gives way to an empty text, then each letter adds one
  // change, already in capitals when it is logged.
  EXPECT_EQ(Log.editTexts, (std::vector<std::string>{"", "W", "WR", "WRI", "WRIT", "WRITE"}));
}

TEST_F(UserTest, EditWithoutAutoHScrollStopsAtItsWidthAndLimitTextCaps) {
  Script script;
  script.Dialog("PANEL", [](HWND dlg) {
    automation::Type(dlg, 130, "MMMMMMMMMMMMMMMMMMMM");
    std::string shown = automation::ItemText(dlg, 130);
    // How many letters fit depends on the font, so only bounds are checked: fewer than the 20
    // typed, but at least one.
    EXPECT_LT(shown.size(), 20u);
    EXPECT_GT(shown.size(), 0u);
    SendDlgItemMessage(dlg, 122, EM_LIMITTEXT, 3, 0);
    automation::Type(dlg, 122, "abcdef");
    // The limit of 3 cuts "abcdef" to its first three letters, and this edit turns them into
    // capitals.
    EXPECT_EQ(automation::ItemText(dlg, 122), "ABC");
    automation::Press(dlg, 100);
  });
  RunPanel(script);
}

TEST_F(UserTest, ListBoxMarksSurviveAnInsertAtTheTop) {
  // Being static, proc can be used in the TestProgram lambda without a capture.
  static BOOL (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND dlg, UINT message, WPARAM wParam,
                                                       LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) {
      for (const char* name : {"A.BMP", "A.PIC", "B.PIC", "C.RLE"})
        SendDlgItemMessage(dlg, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      return TRUE;
    }
    if (message == WM_COMMAND && wParam == 102) {
      // The new row goes in at index 0 and repeats a name already in the list, so marks kept by
      // text instead of by row would show up as wrong.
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
    // Rows 1 and 3 are A.PIC and C.RLE; after the insert the same two names stand at 2 and 4, and
    // the new row 0 is unmarked.
    automation::MarkRows(dlg, 101, {1, 3});
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSELCOUNT, 0, 0), 2);
    automation::Press(dlg, 102);
    EXPECT_EQ(automation::ListRows(dlg, 101),
              (std::vector<std::string>{"B.PIC", "A.BMP", "A.PIC", "B.PIC", "C.RLE"}));
    EXPECT_EQ(automation::MarkedRows(dlg, 101), (std::vector<int>{2, 4}));
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSEL, 4, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETCOUNT, 0, 0), 5);
    char text[20];
    // The result is the length without the closing zero, so "B.PIC" gives 5 and takes 6 bytes of
    // the buffer.
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "B.PIC");
    // Five rows end at index 4, so 9 names no row.
    EXPECT_EQ(SendDlgItemMessage(dlg, 101, LB_GETSEL, 9, 0), LB_ERR);
    automation::Press(dlg, IDOK);
  });
  EXPECT_EQ(automation::RunProgram(TestResources(), script), 0);
  // The message is evaluated only when the check fails, so failures[0] is never read from an empty
  // list.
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
      // Text width less row width: a text of 50 pixels in a row of 60 gives -10, so a negative
      // number means room to spare.
      shortfall.push_back(QFontMetrics(list->font()).horizontalAdvance(item->text()) -
                          list->visualItemRect(item).width());
    }
    automation::Press(dlg, IDOK);
  });
  EXPECT_EQ(automation::RunProgram(TestResources(), script), 0);
  // Without this count an empty list would pass, as the loop below would have nothing to check.
  ASSERT_EQ(shortfall.size(), 3u);
  for (int missing : shortfall) EXPECT_LT(missing, 0);
}

TEST_F(UserTest, IconStaticShowsTheIconResourceAndBwccButtonsTheirGlyphs) {
  // TestIcons keeps only a pointer into these bytes, so they must outlive the lambda that fills
  // them.
  static QByteArray ico;
  static bool iconShown, checkGlyph, crossGlyph;
  TestProgram = [](HINSTANCE instance) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    // The address is taken after the save, because writing through the buffer can move the array's
    // storage.
    TestIcons[0].data = reinterpret_cast<const unsigned char*>(ico.constData());
    TestIcons[0].size = static_cast<unsigned>(ico.size());
    return DialogBox(instance, "AboutBox", nullptr, TESTDLGPROC);
  };
  Script script;
  script.Dialog("ABOUTBOX", [](HWND dlg) {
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
  // The icon table is shared by the tests, so the entry goes back to empty for those that follow.
  TestIcons[0] = {"Plexo", nullptr, 0};
}

}  // namespace
