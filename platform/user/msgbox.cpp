// USER's message boxes: a dialog of our own making, with the text, an icon
// and the buttons of its style, run modally as DialogBox runs a template;
// and the beep.
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace {

// Beside a caption: the window manager's buttons and the frame's ends.
constexpr int kTitleRoom = 96;

struct BoxButton {
  int id;
  const char* text;
};

// The low four bits of the style choose the set. The order is that of the buttons from left to
// right, and the default button is counted in it. The list is never empty, which the clamp of the
// default index relies on.
std::vector<BoxButton> BoxButtons(UINT style) {
  switch (style & 0xF) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case 2:  // MB_ABORTRETRYIGNORE
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case 5:  // MB_RETRYCANCEL
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {{IDOK, "OK"}};
  }
}

BOOL MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  int id = LOWORD(static_cast<LPARAM>(wParam));
  // Only the ids of buttons that the box really has can end it, so the list is built again from
  // the style kept in the window.
  for (const BoxButton& b : BoxButtons(box->boxStyle))
    if (b.id == id) {
      EndDialog(box, id);
      return TRUE;
    }
  // Escape: the Cancel button where there is one (above), OK in a box that
  // has nothing else, and otherwise nothing.
  if (id == IDCANCEL && (box->boxStyle & 0xF) == MB_OK) EndDialog(box, IDOK);
  return TRUE;
}

// The second hex digit of the style chooses the icon; SP_CustomBase stands for none.
QStyle::StandardPixmap BoxIcon(UINT style) {
  switch (style & 0xF0) {
    case MB_ICONHAND:
      return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION:
      return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION:
      return QStyle::SP_MessageBoxWarning;
    case MB_ICONINFORMATION:
      return QStyle::SP_MessageBoxInformation;
    default:
      return QStyle::SP_CustomBase;
  }
}

HWND CreateMessageBoxWindow(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  Window* d = NewWindow(WindowKind::Dialog);
  d->className = "#32770";
  d->dlgProc = MessageBoxProc;
  d->isMessageBox = true;
  d->boxStyle = style;
  d->style = WS_POPUP | WS_CAPTION;
  d->parent = owner;
  d->text = caption;
  d->templateName = text;
  d->font = SystemDialogFont();
  // The base units are needed below, where the buttons' dialog units become pixels.
  BaseUnitsOf(d->font, &d->baseX, &d->baseY);
  QWidget* w = CreateDialogWidget(d, Qt::Dialog | FrameFlags(d->style, false));
  d->widget = w;
  w->setFont(d->font);
  w->setWindowTitle(FromProgram(caption.c_str()));
  w->setAutoFillBackground(true);
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 255));
  w->setPalette(palette);

  auto* outer = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  outer->addLayout(row);
  QStyle::StandardPixmap icon = BoxIcon(style);
  if (icon != QStyle::SP_CustomBase) {
    auto* iconLabel = new QLabel(w);
    iconLabel->setPixmap(w->style()->standardIcon(icon).pixmap(32, 32));
    iconLabel->setAlignment(Qt::AlignTop);
    row->addWidget(iconLabel);
  }
  auto* label = new QLabel(w);
  // Left to itself, QLabel guesses the format, and a message with tags in it would be shown as
  // markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(FromProgram(text.c_str()));
  row->addWidget(label, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  outer->addLayout(buttons);
  std::vector<BoxButton> list = BoxButtons(style);
  // The third hex digit is the default button, counted from 0, and held to the last one there is:
  // 0x200 with Yes and No gives index 1, the No button.
  std::size_t defaultIndex = std::min<std::size_t>((style >> 8) & 0xF, list.size() - 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    DialogItemTemplate item{"BUTTON",
                            list[i].id,
                            list[i].text,
                            0,
                            0,
                            40,
                            14,
                            WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)};
    HWND c = MakeControl(d, w, item);
    // Dialog units to pixels, a quarter of the base width and an eighth of the base height: with a
    // base of 8 x 16, 40 x 14 units make at least 80 x 28 pixels.
    c->widget->setMinimumSize(MulDiv(40, d->baseX, 4), MulDiv(14, d->baseY, 8));
    buttons->addWidget(c->widget);
  }
  // With the stretch before the buttons, this one keeps them in the middle.
  buttons->addStretch(1);
  w->adjustSize();
  // The window manager cuts a title wider than the box; the box is made
  // wide enough for its caption in the dialog's own bold face, which is no
  // narrower than a title bar's, with room for the frame's buttons.
  QSize size = w->sizeHint();
  size.setWidth(
      std::max(size.width(), QFontMetrics(d->font).horizontalAdvance(w->windowTitle()) + kTitleRoom));
  // The screen's width has the last word, even over a long caption.
  size.setWidth(std::min(size.width(), AvailableScreen().width()));
  w->setFixedSize(size);
  // The box is centred on the owner's top-level window if that is shown, else on the screen.
  QRect area = AvailableScreen();
  if (HWND top = TopLevelOf(owner); top && top->widget && top->visible) area = top->widget->frameGeometry();
  QRect place(QPoint(0, 0), w->size());
  place.moveCenter(area.center());
  w->move(place.topLeft());
  SetTransientParent(w, owner);
  // The index fits the items because only the buttons are made as controls; the icon and the text
  // are plain labels.
  SetFocus(d->items[defaultIndex]);
  return d;
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "Error";
  // With nobody to click, the message goes to stderr and the answer is IDOK, whatever buttons the
  // style asks for.
  if (!HasWidgets() || (automation::Console() && !automation::Active())) {
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
    std::fflush(stderr);
    return IDOK;
  }
  // Once the run is to end, no further box may open and wait for an answer.
  if (EndOfRunRequested()) return IDCANCEL;
  // An owner that is gone counts as none.
  if (!Live(owner)) owner = nullptr;
  const automation::Script::Step* step = nullptr;
  std::size_t noted = 0;
  if (automation::Active()) {
    // A script's step is looked up by the message's text. The box is noted before it opens, with
    // the answer expected; without a step it is not shown at all and counts as cancelled.
    step = automation::TakeStep(automation::Script::Step::Kind::MessageBox, t);
    noted = automation::NoteMessageBox({t, c, style, owner, step ? step->answer : IDCANCEL});
    if (!step) return IDCANCEL;
  }
  HWND box = CreateMessageBoxWindow(owner, t, c, style);
  if (step && step->act) {
    box->pendingAction = step->act;
  } else if (step) {
    // A copy, so that the action does not depend on the step when it runs later, inside the box's
    // modal loop.
    int answer = step->answer;
    // Clicking the real button takes the same way as a user's click. An answer for which the box
    // has no button ends the box directly.
    box->pendingAction = [answer](HWND b) {
      if (HWND button = FindItem(b, answer); button && ButtonOf(button))
        ButtonOf(button)->click();
      else
        EndDialog(b, answer);
    };
  }
  int result = RunDialog(box, owner);
  // A dialog that fails gives -1, which is no button's id; the caller sees a cancelled box.
  if (result == -1) result = IDCANCEL;
  // The answer really given replaces the expected one: an action of the step's own may have ended
  // the box otherwise.
  if (automation::Active()) automation::NoteMessageBoxAnswer(noted, result);
  return result;
}

// The kind of sound is ignored, and the beep is noted even where there are no widgets to sound it.
BOOL MessageBeep(UINT) {
  if (HasWidgets()) QApplication::beep();
  automation::NoteBeep();
  return TRUE;
}
