// USER's focus frame: the dotted rectangle that Windows draws on the button,
// radio button or check box that has the keyboard focus of its dialog. Qt's
// styles show the focus only after Qt's own keyboard navigation, and ours
// moves the focus itself, so the buttons draw the frame on their own.
#include <QAbstractButton>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/user/user_internal.h"

namespace {

// Every other pixel along a line, as DrawFocusRect does, in the widget's
// units: on a screen scaled by 2 each dot is a 2 x 2 square.
void DotRectangle(QPainter& p, const QRect& r, const QColor& color) {
  if (r.width() < 2 || r.height() < 2) return;
  for (int x = r.left(); x <= r.right(); x += 2) {
    p.fillRect(x, r.top(), 1, 1, color);
    p.fillRect(x, r.bottom(), 1, 1, color);
  }
  for (int y = r.top(); y <= r.bottom(); y += 2) {
    p.fillRect(r.left(), y, 1, 1, color);
    p.fillRect(r.right(), y, 1, 1, color);
  }
}

QString VisibleText(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

bool HasDialogFocus(const QWidget* widget) {
  // The dialog keeps its focused control while another window is active,
  // as Windows keeps it: the frame stays where the keys will go.
  const QWidget* top = widget->window();
  return top && top->focusWidget() == widget;
}

void DrawFocusFrame(QAbstractButton* button, ControlKind kind) {
  if (!HasDialogFocus(button)) return;
  QPainter p(button);
  QColor color = button->palette().color(QPalette::ButtonText);
  if (kind == ControlKind::PushButton) {
    // Inside the button's face, clear of its bevel.
    int inset = std::max(3, button->height() / 6);
    DotRectangle(p, button->rect().adjusted(inset, inset, -inset - 1, -inset - 1), color);
    return;
  }
  // Around the label of a radio button or check box.
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  QRect contents = button->style()->subElementRect(
      kind == ControlKind::Radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option,
      button);
  QString text = VisibleText(button->text()).trimmed();
  QFontMetrics metrics(button->font());
  int width = text.isEmpty() ? 4 : metrics.horizontalAdvance(text);
  QRect label(contents.left(), contents.top() + (contents.height() - metrics.height()) / 2, width,
              metrics.height());
  label = label.adjusted(-1, 0, 1, 0).intersected(button->rect());
  DotRectangle(p, label, color);
}
