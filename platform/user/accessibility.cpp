// What assistive technology is told of USER's windows: a top-level window
// is a frame and a dialog a dialog, radio buttons are radio buttons even
// though their sets are the program's own business, and an edit field or
// list box is named by the static text just before it in the template, as
// Windows' own accessibility names them.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QRadioButton>

#include "user_internal.h"

namespace {

// Qt calls a button with its own check mark a check box unless Qt keeps
// its set exclusive; ours are never auto-exclusive (the program checks and
// clears them), so the role is said here.
class AccessibleRadio : public QAccessibleWidget {
 public:
  explicit AccessibleRadio(QRadioButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}

  QRadioButton* button() const { return static_cast<QRadioButton*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      QString name = widget()->accessibleName();
      return name.isEmpty() ? QString(button()->text()).remove(QLatin1Char('&')).trimmed() : name;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return QAccessibleWidget::doAction(name);
    if (button()->isEnabled()) button()->click();
  }
};

// The record of the window whose own widget this is, or nullptr.
HWND OwnWindow(QWidget* widget) {
  HWND hwnd = WindowOfWidget(widget);
  return hwnd && Live(hwnd) && hwnd->widget == widget ? hwnd : nullptr;
}

QAccessibleInterface* AccessibleOf(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // Asked for while the control is still being made, before its record
  // knows its widget; a radio button is a radio button whoever made it.
  if (auto* radio = qobject_cast<QRadioButton*>(widget)) return new AccessibleRadio(radio);
  HWND hwnd = OwnWindow(widget);
  if (!hwnd || hwnd->kind == WindowKind::Control || !widget->isWindow()) return nullptr;
  return new QAccessibleWidget(widget,
                               hwnd->kind == WindowKind::Dialog ? QAccessible::Dialog : QAccessible::Window);
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(AccessibleOf);
}

namespace {

bool TakesLabel(HWND c) { return c->control == ControlKind::Edit || c->control == ControlKind::ListBox; }

void Tie(QLabel* label, HWND control) {
  // A label with its own '&' would make Qt a shortcut of it beside the
  // dialog's own mnemonics.
  if (!label || label->text().contains(QLatin1Char('&')) || label->buddy()) return;
  label->setBuddy(control->widget);
  if (control->control == ControlKind::ListBox && control->widget->accessibleName().isEmpty())
    control->widget->setAccessibleName(label->text());
}

// A static text made just after the field still labels it where it sits
// straight above it, as a caption over the field.
bool CaptionOver(const QWidget* label, const QWidget* field) {
  QRect l = label->geometry(), f = field->geometry();
  return l.bottom() < f.top() + 2 && f.top() - l.bottom() <= l.height() && l.left() < f.right() &&
         f.left() < l.right();
}

}  // namespace

void TieToLabel(HWND dlg, HWND control) {
  if (dlg->items.empty() || !control->widget) return;
  HWND before = dlg->items.back();
  if (!before->widget) return;
  if (TakesLabel(control) && before->control == ControlKind::Static) {
    Tie(qobject_cast<QLabel*>(before->widget.data()), control);
  } else if (control->control == ControlKind::Static && TakesLabel(before) &&
             CaptionOver(control->widget, before->widget)) {
    for (HWND other : dlg->items)
      if (other->control == ControlKind::Static)
        if (auto* l = qobject_cast<QLabel*>(other->widget.data()); l && l->buddy() == before->widget) return;
    Tie(qobject_cast<QLabel*>(control->widget.data()), before);
  }
}
