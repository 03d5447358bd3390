// The automation's user: what a test does inside a script's step (clicks,
// keys, typing, marks) and what it reads of what is shown, as real events
// on the Qt widgets of the windows.
#include "platform/automation/automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace automation {

namespace {

// Looks up a control for one of the actions below. A missing one is recorded as a failure that
// names the action, so callers simply return on null: Press with id 7 in a dialog titled Setup
// notes "Press: no control 7 in Setup".
HWND Item(HWND dlg, int id, const char* what) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) NoteFailure(std::string(what) + ": no control " + std::to_string(id) + " in " + WindowText(dlg));
  return c;
}

// sendEvent delivers directly rather than through the event queue, so the widget has handled both
// press and release when this returns.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(target, &release);
}

// A control takes the key itself, whatever has the focus. For other windows it is the child that
// holds the window's focus, or the window's own widget when no child does; null means there is no
// widget left.
QWidget* FocusTarget(HWND hwnd) {
  QWidget* top = WidgetOfWindow(hwnd);
  if (!top) return nullptr;
  if (hwnd->kind == WindowKind::Control) return hwnd->widget;
  QWidget* f = top->focusWidget();
  return f ? f : top;
}

void Click(HWND hwnd, int x, int y, Qt::MouseButton button) {
  if (!IsWindow(hwnd) || !hwnd->widget) {
    NoteFailure("click on a window that is gone");
    return;
  }
  QWidget* w = hwnd->widget;
  QPointF at(x, y);
  QPointF global = w->mapToGlobal(at.toPoint());
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  // In a release the button that caused it no longer counts as held, hence NoButton for the held
  // buttons.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

}  // namespace

// ---- What the user does -----------------------------------------------------------

void Press(HWND dlg, int id) {
  HWND c = Item(dlg, id, "Press");
  if (!c) return;
  // qobject_cast passes null through, so a control without a widget ends in the same failure as
  // one of the wrong type.
  auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
  if (!button) {
    NoteFailure("Press: control " + std::to_string(id) + " is no button");
    return;
  }
  // click() silently does nothing on a disabled button; the test turns that into a recorded
  // failure.
  if (!button->isEnabled()) {
    NoteFailure("Press: button " + std::to_string(id) + " is disabled");
    return;
  }
  button->click();
}

void Type(HWND dlg, int id, const std::string& text) {
  HWND c = Item(dlg, id, "Type");
  if (!c) return;
  auto* edit = qobject_cast<QLineEdit*>(c->widget.data());
  if (!edit) {
    NoteFailure("Type: control " + std::to_string(id) + " is no edit field");
    return;
  }
  SetFocus(c);
  // The old text goes by a keystroke too, so the field sees an edit as from a user. With an empty
  // text this is all that happens, and the field ends up empty.
  if (!edit->text().isEmpty()) {
    edit->selectAll();
    SendKey(edit, Qt::Key_Backspace, Qt::NoModifier, QString());
  }
  for (QChar ch : QString::fromUtf8(text.c_str())) {
    // Qt's key codes for printable ASCII are the upper-case characters: 'a' becomes 0x41, Key_A.
    // Others, such as an accented letter, go as Key_unknown, and the event's text carries the
    // character.
    int key = ch.toUpper().unicode();
    if (key < 0x20 || key > 0x7E) key = Qt::Key_unknown;
    SendKey(edit, key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
  }
}

void MarkRows(HWND dlg, int id, const std::vector<int>& rows) {
  HWND c = Item(dlg, id, "MarkRows");
  if (!c) return;
  auto* list = qobject_cast<QListWidget*>(c->widget.data());
  if (!list) {
    NoteFailure("MarkRows: control " + std::to_string(id) + " is no list box");
    return;
  }
  // Starting from nothing marked makes the result exactly the given rows; an empty list just
  // clears the marks.
  list->clearSelection();
  for (int row : rows) {
    // A bad row is recorded, and the remaining rows are still marked.
    if (row < 0 || row >= list->count()) {
      NoteFailure("MarkRows: no row " + std::to_string(row));
      continue;
    }
    QModelIndex index = list->model()->index(row, 0);
    // A single-selection list keeps one mark, so rows {1, 3} leave only 3 marked there; other
    // lists add each row to those before it.
    auto flags = list->selectionMode() == QAbstractItemView::SingleSelection
                     ? QItemSelectionModel::ClearAndSelect
                     : QItemSelectionModel::Select;
    list->selectionModel()->setCurrentIndex(index, flags);
  }
}

void Key(HWND hwnd, UINT virtualKey) {
  QWidget* target = FocusTarget(hwnd);
  if (!target) {
    NoteFailure("Key on a window that is gone");
    return;
  }
  int key = QtKeyOfVirtualKey(virtualKey);
  QString text;
  // Edit fields insert the event's text, not its key code, so keys that type something need one.
  // Letters go in lower case because no Shift is held: 'A' types "a".
  if (virtualKey >= 'A' && virtualKey <= 'Z') text = QChar(virtualKey - 'A' + 'a');
  if (virtualKey >= '0' && virtualKey <= '9') text = QChar(virtualKey);
  if (virtualKey == VK_SPACE) text = " ";
  if (virtualKey == VK_RETURN) text = "\r";
  if (virtualKey == VK_ESCAPE) text = QChar(0x1B);
  SendKey(target, key, Qt::NoModifier, text);
}

void AltKey(HWND hwnd, char letter) {
  QWidget* target = FocusTarget(hwnd);
  if (!target) {
    NoteFailure("AltKey on a window that is gone");
    return;
  }
  // The key code needs the upper-case letter, while the text keeps the letter as given: 'o' is
  // sent as Key_O with the text "o".
  QChar upper = QChar(letter).toUpper();
  SendKey(target, upper.unicode(), Qt::AltModifier, QString(QChar(letter)));
}

void SysKey(HWND hwnd, UINT virtualKey) {
  // Guarded, because a key such as Alt+F4 can destroy the widget between events; the pointer then
  // turns null and the remaining events are skipped.
  QPointer<QWidget> target = FocusTarget(hwnd);
  if (!target) {
    NoteFailure("SysKey on a window that is gone");
    return;
  }
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QCoreApplication::sendEvent(target, &altDown);
  if (virtualKey != VK_MENU && target)
    SendKey(target, QtKeyOfVirtualKey(virtualKey), Qt::AltModifier, QString());
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  if (target) QCoreApplication::sendEvent(target, &altUp);
}

void ShiftKey(HWND hwnd, UINT virtualKey) {
  QWidget* target = FocusTarget(hwnd);
  if (!target) {
    NoteFailure("ShiftKey on a window that is gone");
    return;
  }
  int key = QtKeyOfVirtualKey(virtualKey);
  // Qt reports Tab with Shift held as a key of its own, Backtab.
  SendKey(target, key == Qt::Key_Tab ? Qt::Key_Backtab : key, Qt::ShiftModifier, QString());
}

void Focus(HWND dlg, int id) {
  if (HWND c = Item(dlg, id, "Focus")) SetFocus(c);
}

void CloseButton(HWND hwnd) {
  QWidget* w = WidgetOfWindow(hwnd);
  if (!w) {
    NoteFailure("CloseButton on a window that is gone");
    return;
  }
  w->close();  // a close request, as the window manager sends: the window decides
}

void LeftClick(HWND hwnd, int x, int y) { Click(hwnd, x, y, Qt::LeftButton); }
void RightClick(HWND hwnd, int x, int y) { Click(hwnd, x, y, Qt::RightButton); }

// ---- Reading ------------------------------------------------------------------------

std::string WindowText(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  // One character more than the text, for the terminating null that GetWindowText writes; the
  // resize below drops it again.
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

int DialogsOpen(const std::string& templateName) {
  int open = 0;
  for (HWND w : LiveWindows())
    if (w->kind == WindowKind::Dialog && strcasecmp(w->templateName.c_str(), templateName.c_str()) == 0)
      ++open;
  return open;
}

std::string ItemText(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? WindowText(c) : std::string();
}

bool IsChecked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) != 0; }

std::vector<std::string> ListRows(HWND dlg, int id) {
  std::vector<std::string> rows;
  HWND c = GetDlgItem(dlg, id);
  auto* list = c ? qobject_cast<QListWidget*>(c->widget.data()) : nullptr;
  // Reading notes no failure: a missing control or one that is no list box gives the same empty
  // result as an empty list.
  if (!list) return rows;
  for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toUtf8().toStdString());
  return rows;
}

std::vector<int> MarkedRows(HWND dlg, int id) {
  std::vector<int> rows;
  HWND c = GetDlgItem(dlg, id);
  auto* list = c ? qobject_cast<QListWidget*>(c->widget.data()) : nullptr;
  if (!list) return rows;
  // Rows come out in ascending order, however they were marked: after MarkRows with {4, 1} this
  // gives {1, 4}.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

COLORREF WindowPixel(HWND hwnd, int x, int y) {
  // No real pixel has this value, since RGB leaves the top byte zero: white is 0x00FFFFFF.
  if (!IsWindow(hwnd) || hwnd->kind != WindowKind::Normal) return 0xFFFFFFFFu;
  const QImage pixels = ShownPixels(hwnd);
  QPoint at = ImagePixels(hwnd, QRect(x, y, 1, 1)).topLeft();
  if (!pixels.valid(at)) return 0xFFFFFFFFu;
  QRgb p = pixels.pixel(at);
  // QRgb keeps red in the third byte and COLORREF in the lowest, so opaque red 0xFFFF0000 becomes
  // 0x000000FF.
  return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
}

bool SaveWindowImage(HWND hwnd, const std::string& pngPath) {
  if (!IsWindow(hwnd) || hwnd->kind != WindowKind::Normal) return false;
  return ShownPixels(hwnd).convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(pngPath), "PNG");
}

}  // namespace automation
