// BWCC: its dialog and control classes in templates, through the calls the
// program makes (BWCCDialogBox, CheckRadioButton, SetDlgItemText) and the
// user's keys and clicks. The program under test never loads the library:
// its classes are there from the start all the same.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <iterator>

#include "platform/automation/automation.h"
#include "platform/user/user_internal.h"
#include "tests/platform/test_program.h"

using automation::Script;

namespace {

constexpr DWORD T = WS_TABSTOP;

// Ids of the controls of "BWCC".
constexpr int kShade = 101, kDip = 102;
// The three ids run on because CheckRadioButton takes a first and a last id. The check boxes at
// 210 and 211 lie outside the range 201 to 203 but inside 201 to 211, and the grouping test uses
// both ranges.
constexpr int kAutoRadio = 201, kDefaultRadio = 202, kPlainRadio = 203;
constexpr int kAutoCheck = 210, kPlainCheck = 211;
constexpr int kOtherButton = 300, kTextButton = 301;
constexpr int kIcon = 120, kLabel = 121;

// The order of the rows matters: it is the Tab order, and the letter of a shade moves to the tab
// stop that follows it, here from "&Thickness" to kAutoRadio. Rows without T are passed over by
// Tab. kOtherButton has neither text nor the id of OK or Cancel, so it can show that an empty text
// alone brings no glyph.
const DialogItemTemplate kBwccItems[] = {
    {"BorShade", kShade, "&Thickness", 5, 5, 120, 40, BSS_CAPTION | 6},
    {"BorRadio", kAutoRadio, "1", 10, 15, 20, 10, BS_AUTORADIOBUTTON | T},
    {"BorRadio", kDefaultRadio, "2", 35, 15, 20, 10, T},
    {"BorRadio", kPlainRadio, "3", 60, 15, 20, 10, BS_RADIOBUTTON | T},
    {"BorCheck", kAutoCheck, "&Bold", 10, 30, 40, 10, BS_AUTOCHECKBOX | T},
    {"BorCheck", kPlainCheck, "Plain", 60, 30, 40, 10, BS_CHECKBOX | T},
    {"BorShade", kDip, "", 5, 50, 120, 4, BSS_HDIP},
    {"BorStatic", kIcon, "Plexo", 130, 5, 13, 13, SS_ICON},
    {"BorStatic", kLabel, "Te&xt", 130, 25, 40, 10, SS_LEFT},
    {"BorBtn", IDOK, "", 10, 60, 30, 20, BS_DEFPUSHBUTTON | T},
    {"BorBtn", IDCANCEL, "", 45, 60, 30, 20, T},
    {"BorBtn", kOtherButton, "", 80, 60, 30, 20, T},
    {"BorBtn", kTextButton, "&Go", 115, 60, 30, 20, T},
};

// Shared by four of the dialogs below, so that they differ in their class and not in their
// controls.
const DialogItemTemplate kButtonItems[] = {
    {"BorBtn", IDOK, "", 10, 10, 30, 20, BS_DEFPUSHBUTTON | T},
    {"BorBtn", IDCANCEL, "", 45, 10, 30, 20, T},
};

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION;
// The tests ask for these names in another case ("bwcc", "Gray", "upper"), so the lookup has to
// ignore case. UPPER repeats the class of BORDLG in capitals for the same reason, and STANDARD,
// with no class, is the one to compare the gray dialogs with.
const DialogTemplate kDialogs[] = {
    {"BWCC", "bordlg", "Bwcc", kStyle, 10, 10, 180, 90, 0, nullptr, kBwccItems,
     static_cast<int>(std::size(kBwccItems))},
    {"BORDLG", "bordlg", "a", kStyle, 10, 10, 90, 40, 0, nullptr, kButtonItems,
     static_cast<int>(std::size(kButtonItems))},
    {"GRAY", "BorDlg_Gray", "b", kStyle, 10, 10, 90, 40, 0, nullptr, kButtonItems,
     static_cast<int>(std::size(kButtonItems))},
    {"UPPER", "BORDLG", "c", kStyle, 10, 10, 90, 40, 0, nullptr, kButtonItems,
     static_cast<int>(std::size(kButtonItems))},
    {"STANDARD", nullptr, "d", kStyle, 10, 10, 90, 40, 0, nullptr, kButtonItems,
     static_cast<int>(std::size(kButtonItems))},
};

const ResourceTable kResources{kDialogs, static_cast<int>(std::size(kDialogs)), nullptr, 0, nullptr, 0};

// One WM_COMMAND as the dialog procedure received it. The defaulted comparison lets a whole vector
// of them be checked with EXPECT_EQ, order included.
struct Command {
  int id;
  int code;
  bool operator==(const Command&) const = default;
};
// The dialog procedure is a plain function with nowhere to keep state, so its record is global.
// SetUp empties it, and a test that runs several dialogs must empty it between runs.
std::vector<Command> g_commands;
bool g_programGroupsRadios = false;  // the procedure checks 201..203 itself, as the panel does

// Records each command before acting on it, so the click that closes the dialog is in the list
// too. TRUE for WM_INITDIALOG leaves the first focus to the dialog manager, which the Tab test
// relies on.
BOOL BWCCTESTPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  // The message is packed the 16-bit way: the control's id in wParam, the notification code in the
  // high word of lParam.
  int id = LOWORD(static_cast<LPARAM>(wParam));
  g_commands.push_back({id, HIWORD(lParam)});
  if (g_programGroupsRadios && id >= kAutoRadio && id <= kPlainRadio)
    CheckRadioButton(hDlg, kAutoRadio, kPlainRadio, id);
  // The id becomes the result of BWCCDialogBox, so a test can tell from the return value of Run
  // which button closed the dialog. The other controls leave it open.
  if (id == IDOK || id == IDCANCEL || id == kTextButton) EndDialog(hDlg, id);
  return TRUE;
}

const char* g_template = "bwcc";

class BwccTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_commands.clear();
    g_programGroupsRadios = false;
    g_template = "bwcc";
    // The lambda captures nothing and reads g_template only when the program runs, so a test may
    // still change the name after SetUp, as the test of the dialog classes does in its loop.
    TestProgram = [](HINSTANCE instance) {
      return BWCCDialogBox(instance, g_template, nullptr, BWCCTESTPROC);
    };
  }
  // Runs the program with the script and returns what the program returned. A failure that the
  // automation noted fails the test here; failures[0] is evaluated only when the expectation
  // fails, so an empty list is never indexed.
  int Run(const Script& script) {
    int result = automation::RunProgram(kResources, script);
    const auto& failures = automation::LastRecord().failures;
    EXPECT_TRUE(failures.empty()) << failures[0];
    return result;
  }
};

// Pixels of the colour in a button's icon.
int GlyphPixels(HWND button, QRgb color) {
  // Gives 0 for a widget that is no button and for a button without an icon, so "no glyph" and
  // "none of this colour" read the same to the caller.
  auto* b = qobject_cast<QAbstractButton*>(button->widget.data());
  if (!b || b->icon().isNull()) return 0;
  // Conversion to ARGB32 gives a known pixel layout. The colour is compared without its alpha
  // byte, which must be 255 on its own account, so half-transparent edge pixels do not count. The
  // tests therefore ask for more than 20 pixels and not for an exact number.
  QImage image = b->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF) && qAlpha(image.pixel(x, y)) == 255) ++n;
  return n;
}

const QRgb kTick = qRgb(0, 128, 0);
const QRgb kCross = qRgb(192, 0, 0);

struct ControlCase {
  int id;
  ControlKind kind;
  bool takesFocus;
};

TEST_F(BwccTest, EachClassOfTheTemplateBecomesTheControlItStandsFor) {
  // The expected kind follows from the class and, for the BorStatic rows, from the style: SS_ICON
  // gives an icon, SS_LEFT a text. Only the radios, check boxes and buttons may take the focus.
  const ControlCase cases[] = {
      {kShade, ControlKind::Shade, false},       {kDip, ControlKind::Shade, false},
      {kAutoRadio, ControlKind::Radio, true},    {kDefaultRadio, ControlKind::Radio, true},
      {kPlainRadio, ControlKind::Radio, true},   {kAutoCheck, ControlKind::Check, true},
      {kPlainCheck, ControlKind::Check, true},   {kIcon, ControlKind::Icon, false},
      {kLabel, ControlKind::Static, false},      {IDOK, ControlKind::PushButton, true},
      {IDCANCEL, ControlKind::PushButton, true}, {kTextButton, ControlKind::PushButton, true},
  };
  Script script;
  script.Dialog("BWCC", [&](HWND dlg) {
    for (const ControlCase& c : cases) {
      HWND item = GetDlgItem(dlg, c.id);
      ASSERT_NE(item, nullptr) << c.id;
      EXPECT_EQ(item->control, c.kind) << c.id;
      EXPECT_EQ(item->widget->focusPolicy() != Qt::NoFocus, c.takesFocus) << c.id;
    }
    // A shade lets the clicks through to what lies under it.
    EXPECT_TRUE(GetDlgItem(dlg, kShade)->widget->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The template says "Te&xt": the mark of the letter must be gone from what the label shows.
    EXPECT_EQ(qobject_cast<QLabel*>(GetDlgItem(dlg, kLabel)->widget.data())->text(), "Text");
    // No control here has the id 7, so this result can only come from this call.
    EndDialog(dlg, 7);
  });
  EXPECT_EQ(Run(script), 7);
}

struct ClickCase {
  int id;
  bool checkedAfterClick;
};

TEST_F(BwccTest, RadiosAndCheckBoxesCheckThemselvesUnlessTheirStyleIsThePlainOne) {
  const ClickCase cases[] = {
      {kAutoRadio, true},     // BS_AUTORADIOBUTTON
      {kDefaultRadio, true},  // no button style: BWCC's radios check themselves
      {kPlainRadio, false},   // BS_RADIOBUTTON: the program's to check
      {kAutoCheck, true},    {kPlainCheck, false},
  };
  Script script;
  script.Dialog("BWCC", [&](HWND dlg) {
    // The clicks build on one another in a single dialog: when the loop ends, kAutoRadio and
    // kDefaultRadio are both still checked, which the next expectation needs.
    for (const ClickCase& c : cases) {
      automation::Press(dlg, c.id);
      EXPECT_EQ(automation::IsChecked(dlg, c.id), c.checkedAfterClick) << c.id;
    }
    // A radio button never clears the others of its set by itself.
    EXPECT_TRUE(automation::IsChecked(dlg, kAutoRadio));
    // A second click clears an automatic check box and leaves an automatic
    // radio button checked.
    automation::Press(dlg, kAutoCheck);
    EXPECT_FALSE(automation::IsChecked(dlg, kAutoCheck));
    automation::Press(dlg, kAutoRadio);
    EXPECT_TRUE(automation::IsChecked(dlg, kAutoRadio));
    automation::Press(dlg, IDOK);
  });
  EXPECT_EQ(Run(script), IDOK);
  // A click is reported whether or not it changed the state: five from the table, the second ones
  // on kAutoCheck and kAutoRadio, and OK, eight in all and in that order.
  std::vector<Command> expected;
  for (const ClickCase& c : cases) expected.push_back({c.id, BN_CLICKED});
  expected.push_back({kAutoCheck, BN_CLICKED});
  expected.push_back({kAutoRadio, BN_CLICKED});
  expected.push_back({IDOK, BN_CLICKED});
  EXPECT_EQ(g_commands, expected);
}

TEST_F(BwccTest, CheckRadioButtonMakesOneOfTheRangeTheCheckedOne) {
  g_programGroupsRadios = true;
  Script script;
  script.Dialog("BWCC", [](HWND dlg) {
    // Collects the checked ids in a fixed order, so one comparison shows both that the wanted one
    // is set and that the others are clear.
    auto checked = [dlg] {
      std::vector<int> ids;
      for (int id : {kAutoRadio, kDefaultRadio, kPlainRadio, kAutoCheck, kPlainCheck})
        if (automation::IsChecked(dlg, id)) ids.push_back(id);
      return ids;
    };
    CheckRadioButton(dlg, kAutoRadio, kPlainRadio, kDefaultRadio);
    EXPECT_EQ(checked(), std::vector<int>{kDefaultRadio});
    // A click on the plain radio button: the procedure checks it, and the
    // others of the range are cleared.
    automation::Press(dlg, kPlainRadio);
    EXPECT_EQ(checked(), std::vector<int>{kPlainRadio});
    automation::Press(dlg, kAutoRadio);
    EXPECT_EQ(checked(), std::vector<int>{kAutoRadio});
    // Check boxes within the range are cleared as well.
    CheckDlgButton(dlg, kPlainCheck, 1);
    // The range 201 to 211 takes in the three radios and both check boxes. Before the call
    // kAutoRadio and kPlainCheck are checked; after it only 210 is.
    CheckRadioButton(dlg, kAutoRadio, kPlainCheck, kAutoCheck);
    EXPECT_EQ(checked(), std::vector<int>{kAutoCheck});
    automation::Press(dlg, IDOK);
  });
  EXPECT_EQ(Run(script), IDOK);
}

TEST_F(BwccTest, OkAndCancelWithoutTextShowATickAndACrossAndFollowTheirText) {
  Script script;
  script.Dialog("BWCC", [](HWND dlg) {
    HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
    EXPECT_GT(GlyphPixels(ok, kTick), 20);
    EXPECT_EQ(GlyphPixels(ok, kCross), 0);
    EXPECT_GT(GlyphPixels(cancel, kCross), 20);
    EXPECT_EQ(GlyphPixels(cancel, kTick), 0);
    // Other ids, and buttons with a text, show only their text.
    EXPECT_TRUE(
        qobject_cast<QAbstractButton*>(GetDlgItem(dlg, kOtherButton)->widget.data())->icon().isNull());
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(GetDlgItem(dlg, kTextButton)->widget.data())->icon().isNull());
    // The glyph goes with a text and comes back without one.
    SetDlgItemText(dlg, IDOK, "OK");
    EXPECT_EQ(GlyphPixels(ok, kTick), 0);
    EXPECT_EQ(automation::ItemText(dlg, IDOK), "OK");
    SetDlgItemText(dlg, IDOK, "");
    EXPECT_GT(GlyphPixels(ok, kTick), 20);
    // The text-less button is pressed as any other.
    automation::Press(dlg, IDCANCEL);
  });
  // The changes of text above must not count as clicks: the one command is that of Cancel.
  EXPECT_EQ(Run(script), IDCANCEL);
  EXPECT_EQ(g_commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
}

TEST_F(BwccTest, ShadesAreNoTabStopsAndTheirLetterMovesToTheNextControl) {
  Script script;
  script.Dialog("BWCC", [](HWND dlg) {
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kAutoRadio);  // the first tab stop, after the shade
    std::vector<int> order;
    // The template has nine tab stops, so the ninth Tab comes round to the radio button where the
    // focus began.
    for (std::size_t i = 0; i < 9; ++i) {
      automation::Key(dlg, VK_TAB);
      order.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(order, (std::vector<int>{kDefaultRadio, kPlainRadio, kAutoCheck, kPlainCheck, IDOK, IDCANCEL,
                                       kOtherButton, kTextButton, kAutoRadio}));
    // The focus is put on the last button first; otherwise it would already stand on kAutoRadio
    // and the letter would prove nothing.
    automation::Focus(dlg, kTextButton);
    automation::AltKey(dlg, 't');
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kAutoRadio);
    // Reaching the radio button by the shade's letter moves the focus and does not click it.
    EXPECT_TRUE(g_commands.empty());
    // The caption follows the shade's text.
    SetDlgItemText(dlg, kShade, "&Line");
    EXPECT_EQ(automation::ItemText(dlg, kShade), "&Line");
    EXPECT_EQ(GetDlgItem(dlg, kShade)->widget->property("caption").toString(), "&Line");
    automation::Focus(dlg, kTextButton);
    automation::AltKey(dlg, 'l');
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kAutoRadio);
    // The letter of a button presses it, unlike that of a shade: "&Go" ends the dialog with
    // kTextButton.
    automation::AltKey(dlg, 'g');
  });
  EXPECT_EQ(Run(script), kTextButton);
}

struct DialogClassCase {
  const char* templateName;
  QRgb face;
  UINT key;
  int result;
};

TEST_F(BwccTest, BwccDialogClassesAreGrayStandardDialogs) {
  const DialogClassCase cases[] = {
      {"bordlg", qRgb(192, 192, 192), VK_RETURN, IDOK},
      {"Gray", qRgb(192, 192, 192), VK_ESCAPE, IDCANCEL},
      {"upper", qRgb(192, 192, 192), VK_RETURN, IDOK},  // the class named in capitals
      {"standard", qRgb(255, 255, 255), VK_ESCAPE, IDCANCEL},
  };
  for (const DialogClassCase& c : cases) {
    g_commands.clear();
    g_template = c.templateName;
    static QRgb face;
    Script script;
    script.Dialog(c.templateName, [&](HWND dlg) {
      // Read while the dialog is open and kept for the comparison after Run, when the program has
      // ended.
      face = dlg->widget->palette().color(QPalette::Window).rgb();
      automation::Key(dlg, c.key);
    });
    EXPECT_EQ(Run(script), c.result) << c.templateName;
    EXPECT_EQ(face, c.face) << c.templateName;
    // An ASSERT, because the next line indexes the list. Enter must give the command of the
    // default button and Escape that of Cancel, once each.
    ASSERT_EQ(g_commands.size(), 1u) << c.templateName;
    EXPECT_EQ(g_commands[0].id, c.result) << c.templateName;
  }
}

TEST_F(BwccTest, LoadingTheLibraryAsTheProgramDoesChangesNothing) {
  // Takes the place of the program set in SetUp. The handle is not checked, only released if there
  // is one: what counts is that the dialog comes out with the same shade and tick as without the
  // call.
  TestProgram = [](HINSTANCE instance) {
    HINSTANCE library = LoadLibrary("BWCC.DLL");
    int result = BWCCDialogBox(instance, "BWCC", nullptr, BWCCTESTPROC);
    if (library) FreeLibrary(library);
    return result;
  };
  Script script;
  script.Dialog("BWCC", [](HWND dlg) {
    EXPECT_EQ(GetDlgItem(dlg, kShade)->control, ControlKind::Shade);
    EXPECT_GT(GlyphPixels(GetDlgItem(dlg, IDOK), kTick), 20);
    automation::Key(dlg, VK_RETURN);
  });
  EXPECT_EQ(Run(script), IDOK);
}

}  // namespace
