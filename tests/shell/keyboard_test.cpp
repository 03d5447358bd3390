// The panel and the selection dialog from the keyboard, as a user works
// them: where the focus is shown, what a letter does, where the arrows go,
// and Enter in the selection dialog.
#include <QAbstractButton>
#include <QImage>

#include "platform/kernel/dos.h"
#include "platform/user/user_internal.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;

class KeyboardTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosMapDrive(3, directory_.c_str());
  }
  void TearDown() override {
    DosResetDrives();
    ProgramTest::TearDown();
  }
};

// The dots of a focus frame: pixels of the button's text colour on the
// line `inset` pixels inside its top edge, every other one.
int FocusDots(HWND dlg, int id) {
  QWidget* widget = GetDlgItem(dlg, id)->widget;
  QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRgb text = widget->palette().color(QPalette::ButtonText).rgb();
  int dots = 0;
  for (int y = 0; y < image.height(); ++y) {
    int run = 0;
    for (int x = 0; x + 1 < image.width(); ++x)
      if (image.pixel(x, y) == text && image.pixel(x + 1, y) != text) ++run;
    dots = std::max(dots, run);
  }
  return dots;
}

TEST_F(KeyboardTest, TheFocusedControlShowsADottedFrameThatMovesWithTab) {
  // Select has the focus at the start; Tab takes it to About.
  struct Seen {
    int selectBefore, aboutBefore, selectAfter, aboutAfter;
  } seen{};
  Script script;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    seen.selectBefore = FocusDots(dlg, 100);
    seen.aboutBefore = FocusDots(dlg, 7);
    automation::Key(dlg, VK_TAB);
    seen.selectAfter = FocusDots(dlg, 100);
    seen.aboutAfter = FocusDots(dlg, 7);
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  // A row of dots is many short runs; a button's own text makes few.
  EXPECT_GE(seen.selectBefore, 8);
  EXPECT_GE(seen.aboutAfter, 8);
  EXPECT_LT(seen.selectAfter, seen.selectBefore);
  EXPECT_LT(seen.aboutBefore, seen.aboutAfter);
}

TEST_F(KeyboardTest, RadioButtonsShowTheFocusOnTheirLabel) {
  int before = 0, after = 0;
  Script script;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    before = FocusDots(dlg, 104);
    automation::Focus(dlg, 104);
    after = FocusDots(dlg, 104);
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_GT(after, before + 3);
}

TEST_F(KeyboardTest, LettersTypedIntoTheEditorFieldPressNoButton) {
  // "p" is Print's letter and "s" Select's: in the field they are text.
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) {
    automation::Focus(dlg, 122);
    for (char c : std::string("PS")) automation::Key(dlg, static_cast<UINT>(c));
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(Shown().dialogs, (std::vector<std::string>{"KNOPPEN"}));
  EXPECT_STREQ(App.EditorName, "WRITE.EXEPS");
}

TEST_F(KeyboardTest, ArrowsStayInTheOrientationGroup) {
  App.Orientation = 102;
  App.LineChoice = 202;
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) {
    automation::Focus(dlg, 102);
    automation::Key(dlg, VK_UP);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 104);
    automation::Key(dlg, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 102);
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_EQ(App.LineChoice, 202);
  EXPECT_EQ(App.Orientation, 102);
}

TEST_F(KeyboardTest, EnterEndsTheSelectionAtOnceAlsoInAnEmptyFolder) {
  for (bool empty : {false, true}) {
    // Each case in a folder of its own, the last one removed by the test's
    // own end.
    TearDown();
    SetUp();
    if (!empty) WriteFile(directory_ / "A.PIC", std::string("\x01\x00", 2));
    Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 100); });
    script.Dialog("LISTSELECT", [](HWND dlg) { automation::Key(dlg, VK_RETURN); });
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0) << empty;
    ExpectNoFailures();
    EXPECT_EQ(Shown().dialogs, (std::vector<std::string>{"KNOPPEN", "LISTSELECT", "KNOPPEN"})) << empty;
  }
}

TEST_F(KeyboardTest, AMessageBoxIsWideEnoughForItsCaption) {
  int width = 0, titleWidth = 0;
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 114); });
  script.MessageBox("Quit Korvelt ?", [&](HWND box) {
    width = box->widget->width();
    titleWidth = QFontMetrics(box->widget->font()).horizontalAdvance(box->widget->windowTitle());
    automation::Press(box, IDYES);
  });
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_GT(width, titleWidth + 48);
}

}  // namespace

namespace {

// The image of a window's icon at 32 x 32.
QImage IconImage(QWidget* widget) { return widget->windowIcon().pixmap(32, 32).toImage(); }

TEST_F(KeyboardTest, TheDialogsShowTheProgramsIcon) {
  QImage mainIcon, panelIcon, selectIcon;
  Script script;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    for (HWND w : LiveWindows())
      if (w->className == kMainClass) mainIcon = IconImage(w->widget);
    panelIcon = IconImage(dlg->widget);
    automation::Press(dlg, 100);
  });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    selectIcon = IconImage(dlg->widget);
    automation::Press(dlg, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  ASSERT_FALSE(mainIcon.isNull());
  EXPECT_EQ(panelIcon, mainIcon);
  EXPECT_EQ(selectIcon, mainIcon);
}

}  // namespace

namespace {

TEST_F(KeyboardTest, EveryButtonLabelKeepsClearOfItsEdges) {
  std::vector<std::string> tight;
  Script script;
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    for (HWND c : dlg->items) {
      auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
      if (!button || c->control != ControlKind::PushButton) continue;
      button->grab();  // painted once, as on the screen
      QString label = button->text().remove('&');
      if (QFontMetrics(button->font()).horizontalAdvance(label) > button->width() - 8)
        tight.push_back(label.toStdString());
    }
    automation::Press(dlg, 114);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_TRUE(tight.empty()) << tight.front();
}

}  // namespace
