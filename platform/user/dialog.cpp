// USER's dialogs: a template becomes a dialog with its controls, placed in
// dialog units from the dialog's font; the modal run of DialogBox over a
// disabled owner until EndDialog; the dialog's items; and the dialog's
// keyboard (Tab, Enter, Escape and the "&" letters).
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <strings.h>

#include "platform/gdi/font_mapper.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace {

// The widget of a dialog or message box.
class DialogWidget : public QWidget {
 public:
  DialogWidget(Window* d, Qt::WindowFlags flags) : QWidget(nullptr, flags), d_(d) {}
  Window* d_;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without a caption the window manager draws no frame: the dialog's own.
    if ((d_->style & WS_CAPTION) == WS_CAPTION) return;
    if (!(d_->style & (WS_DLGFRAME | DS_MODALFRAME | WS_BORDER))) return;
    QPainter p(this);
    p.setPen(QColor(0, 0, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(2, 2, -3, -3));
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (d_->alive) SendMessage(d_, WM_CLOSE, 0, 0);
  }
};

std::vector<DialogClassExtension> g_dialogClasses;  // that libraries added

DialogClassExtension* FindDialogClass(const std::string& name) {
  for (auto& c : g_dialogClasses)
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
  return nullptr;
}

QFont DialogFont(const DialogTemplate* t) {
  if (!(t->style & DS_SETFONT) || !t->faceName || strcasecmp(t->faceName, "System") == 0)
    return SystemDialogFont();
  QString face = FromProgram(t->faceName);
  QFont font(MapFontFace(face));
  font.setPixelSize(std::max(6, MulDiv(t->pointSize > 0 ? t->pointSize : 8, 96, 72)));
  return font;
}

// ---- Dialog keyboard --------------------------------------------------------

QChar MnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return QChar(text[i + 1]).toUpper();
  }
  return QChar();
}

bool IsPushButton(HWND c) { return c && c->control == ControlKind::PushButton; }
bool IsButton(HWND c) {
  return c && (c->control == ControlKind::PushButton || c->control == ControlKind::Radio ||
               c->control == ControlKind::Check);
}

HWND FocusedItem(HWND dlg) {
  QWidget* top = dlg->widget;
  if (!top) return nullptr;
  QWidget* f = top->focusWidget();
  HWND h = f ? WindowOfWidget(f) : nullptr;
  if (h && IsControl(h) && h->parent == dlg) return h;
  return nullptr;
}

bool CanTakeFocus(HWND c) {
  return c->alive && c->widget && c->enabled && c->widget->isVisibleTo(c->parent->widget) &&
         c->control != ControlKind::Static && c->control != ControlKind::Icon &&
         c->control != ControlKind::GroupBox && c->control != ControlKind::Shade;
}

void MoveFocus(HWND dlg, bool forward) {
  auto& items = dlg->items;
  int n = static_cast<int>(items.size());
  if (n == 0) return;
  HWND current = FocusedItem(dlg);
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (items[i] == current) at = i;
  for (int step = 1; step <= n; ++step) {
    int i = at < 0 ? (forward ? step - 1 : n - step) : ((at + (forward ? step : -step)) % n + n) % n;
    HWND c = items[i];
    if ((c->style & WS_TABSTOP) && CanTakeFocus(c)) {
      SetFocus(c);
      if (QLineEdit* e = EditOf(c)) e->selectAll();
      return;
    }
  }
}

// A group begins at a control with WS_GROUP, and at a frame drawn round
// controls (a group box or a captioned shade), which the user sees as the
// edge of a group whether the template marks it or not.
bool StartsGroup(HWND c) {
  return (c->style & WS_GROUP) || c->control == ControlKind::GroupBox || c->control == ControlKind::Shade;
}

// The arrow keys move through the group of the focused control, round at
// its ends. From a radio button they go only to the radio buttons of its
// group, and an automatic one that the focus comes to is clicked, so the
// arrows choose within a radio set and never leave it.
void MoveInGroup(HWND dlg, HWND current, bool forward) {
  auto& items = dlg->items;
  int n = static_cast<int>(items.size());
  int at = static_cast<int>(std::find(items.begin(), items.end(), current) - items.begin());
  if (at >= n) return;
  int first = at;
  while (first > 0 && !StartsGroup(items[first])) --first;
  int last = at + 1;
  while (last < n && !StartsGroup(items[last])) ++last;
  int size = last - first;
  bool radio = current->control == ControlKind::Radio;
  for (int step = 1; step < size; ++step) {
    int i = first + ((at - first + (forward ? step : -step)) % size + size) % size;
    HWND c = items[i];
    if (!CanTakeFocus(c) || (radio && c->control != ControlKind::Radio)) continue;
    SetFocus(c);
    if (c->control == ControlKind::Radio && c->autoButton)
      if (auto* b = ButtonOf(c); b && !b->isChecked()) b->click();
    return;
  }
}

// Edit fields and list boxes take letters and arrows for themselves.
bool WantsKeys(HWND c) {
  return c && (c->control == ControlKind::Edit || c->control == ControlKind::ListBox);
}

bool HasMnemonic(HWND dlg, QChar letter) {
  for (HWND c : dlg->items)
    if (c->alive && c->enabled && MnemonicOf(c->text) == letter) return true;
  return false;
}

void PressMnemonic(HWND dlg, QChar letter) {
  auto& items = dlg->items;
  int n = static_cast<int>(items.size());
  HWND current = FocusedItem(dlg);
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (items[i] == current) at = i;
  for (int step = 1; step <= n; ++step) {
    HWND c = items[(at + step + n) % n];
    if (!c->alive || !c->enabled || MnemonicOf(c->text) != letter) continue;
    if (c->control == ControlKind::Static || c->control == ControlKind::GroupBox ||
        c->control == ControlKind::Shade) {
      // A label's letter moves to the control after it.
      int own = static_cast<int>(std::find(items.begin(), items.end(), c) - items.begin());
      for (int k = own + 1; k < n; ++k)
        if (CanTakeFocus(items[k])) {
          SetFocus(items[k]);
          return;
        }
      return;
    }
    if (auto* b = ButtonOf(c)) {
      if (c->control != ControlKind::PushButton) SetFocus(c);
      b->click();
      return;
    }
    if (CanTakeFocus(c)) SetFocus(c);
    return;
  }
}

// Enter: the focused push button, else the default push button, else IDOK.
int EnterId(HWND dlg) {
  HWND focused = FocusedItem(dlg);
  if (IsPushButton(focused)) return focused->id;
  for (HWND c : dlg->items)
    if (IsPushButton(c) && (c->style & 0xF) == BS_DEFPUSHBUTTON && c->alive) return c->id;
  return IDOK;
}

void SendCommand(HWND dlg, int id) {
  for (HWND c : dlg->items)
    if (c->id == id && c->alive && !c->enabled) return;  // a disabled button cannot be pressed
  SendMessage(dlg, WM_COMMAND, static_cast<WORD>(id), 0);
}

// ---- Dialogs from templates ---------------------------------------------

// Creates a dialog from its template and sends WM_INITDIALOG; not yet shown.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM init) {
  Window* d = NewWindow(WindowKind::Dialog);
  d->className = t->className ? t->className : "#32770";
  d->dlgProc = proc;
  d->instance = instance;
  d->style = t->style;
  d->parent = owner;
  d->templateName = t->name ? t->name : "";
  d->text = t->caption ? t->caption : "";
  d->font = DialogFont(t);
  BaseUnitsOf(d->font, &d->baseX, &d->baseY);

  QWidget* w = CreateDialogWidget(d, Qt::Dialog | FrameFlags(t->style, false));
  d->widget = w;
  w->setFont(d->font);
  w->setWindowTitle(FromProgram(d->text.c_str()));
  w->setAutoFillBackground(true);
  QPalette palette = w->palette();
  const DialogClassExtension* added = FindDialogClass(d->className);
  palette.setColor(QPalette::Window, added ? added->background : QColor(255, 255, 255));
  w->setPalette(palette);
  // The template's size is that of the client area; the frame and the
  // caption come on top.
  QSize size(MulDiv(t->cx, d->baseX, 4), MulDiv(t->cy, d->baseY, 8));
  SetFrameSize(w, t->style, size);
  QPoint origin = AvailableScreen().topLeft();
  if (HWND top = TopLevelOf(owner); top && top->widget && top->kind == WindowKind::Normal && top->visible)
    origin = top->widget->mapToGlobal(QPoint(0, 0));
  else if (top && top->widget && top->visible)
    origin = top->widget->geometry().topLeft();
  QRect place(origin + QPoint(MulDiv(t->x, d->baseX, 4), MulDiv(t->y, d->baseY, 8)), size);
  QRect screen = AvailableScreen();
  if (place.right() > screen.right()) place.moveRight(screen.right());
  if (place.bottom() > screen.bottom()) place.moveBottom(screen.bottom());
  if (place.left() < screen.left()) place.moveLeft(screen.left());
  if (place.top() < screen.top()) place.moveTop(screen.top());
  w->move(place.topLeft());
  SetTransientParent(w, owner);

  for (int i = 0; i < t->itemCount; ++i) MakeControl(d, w, t->items[i]);
  // The first control of a template lies on top, as on Windows.
  for (HWND c : d->items) c->widget->lower();

  HWND firstTab = nullptr;
  for (HWND c : d->items)
    if ((c->style & WS_TABSTOP) && CanTakeFocus(c)) {
      firstTab = c;
      break;
    }
  LRESULT r = SendMessage(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), init);
  if (d->alive && r && firstTab && firstTab->alive) SetFocus(firstTab);
  return d;
}

void ShowDialogWidget(HWND d) {
  if (!d->alive || !d->widget) return;
  d->widget->show();
  if (QGuiApplication::platformName() != "offscreen") d->widget->raise();  // it has no stacking
  d->widget->activateWindow();
  d->visible = true;
  if (QWidget* f = d->widget->focusWidget()) f->setFocus(Qt::ActiveWindowFocusReason);
}

void ActivateOwner(HWND owner) {
  HWND top = TopLevelOf(owner);
  if (top && top->alive && top->widget && top->visible) top->widget->activateWindow();
}

LRESULT DefDialogProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      PostMessage(d, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(d, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT:
      SetWindowText(d, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    default:
      return 0;
  }
}

}  // namespace

int MulDiv(int value, int numerator, int denominator) {
  long long p = static_cast<long long>(value) * numerator;
  return static_cast<int>(p >= 0 ? (p + denominator / 2) / denominator
                                 : -((-p + denominator / 2) / denominator));
}

void BaseUnitsOf(const QFont& font, int* x, int* y) {
  QFontMetrics m(font);
  static const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The average over the alphabet, truncated: 8 for the system font, as the
  // Windows 3.1 system font's own average width.
  *x = std::max(1, m.horizontalAdvance(alphabet) / 52);
  *y = std::max(1, m.height());
}

const QFont& SystemDialogFont() {
  static const QFont font = [] {
    QFont f("Liberation Sans");
    f.setBold(true);
    int best = 14, bestMiss = 1000;
    for (int px = 10; px <= 20; ++px) {
      f.setPixelSize(px);
      int miss = std::abs(QFontMetrics(f).height() - 16);
      if (miss < bestMiss) {
        bestMiss = miss;
        best = px;
      }
    }
    f.setPixelSize(best);
    return f;
  }();
  return font;
}

QWidget* CreateDialogWidget(Window* d, Qt::WindowFlags flags) { return new DialogWidget(d, flags); }

void RegisterDialogClass(const DialogClassExtension& dialogClass) {
  if (DialogClassExtension* known = FindDialogClass(dialogClass.name))
    *known = dialogClass;
  else
    g_dialogClasses.push_back(dialogClass);
}

HWND FindItem(HWND dlg, int id) {
  if (!Live(dlg)) return nullptr;
  for (HWND c : dlg->items)
    if (c->alive && c->id == id) return c;
  return nullptr;
}

HWND MakeControl(HWND dlg, QWidget* parent, const DialogItemTemplate& item) {
  Window* c = NewWindow(WindowKind::Control);
  c->className = item.className ? item.className : "STATIC";
  c->id = item.id;
  c->text = item.text ? item.text : "";
  c->style = item.style | WS_CHILD | WS_VISIBLE;
  c->parent = dlg;
  c->instance = dlg->instance;
  c->enabled = !(item.style & WS_DISABLED);
  QWidget* w = MakeControlWidget(c, parent);
  c->widget = w;
  w->setFont(dlg->font);
  w->setGeometry(MulDiv(item.x, dlg->baseX, 4), MulDiv(item.y, dlg->baseY, 8), MulDiv(item.cx, dlg->baseX, 4),
                 MulDiv(item.cy, dlg->baseY, 8));
  // An icon control takes the size of its icon, whatever the template says.
  if (auto* label = qobject_cast<QLabel*>(w);
      label && c->control == ControlKind::Icon && !label->pixmap().isNull())
    w->resize(label->pixmap().deviceIndependentSize().toSize());
  if (!c->enabled) w->setEnabled(false);
  Qt::FocusPolicy policy =
      CanTakeFocus(c) || c->control == ControlKind::Edit || c->control == ControlKind::ListBox
          ? Qt::StrongFocus
          : Qt::NoFocus;
  if (c->control == ControlKind::Static || c->control == ControlKind::Icon ||
      c->control == ControlKind::Shade || c->control == ControlKind::GroupBox)
    policy = Qt::NoFocus;
  w->setFocusPolicy(policy);
  w->show();
  c->visible = true;
  TieToLabel(dlg, c);
  dlg->items.push_back(c);
  return c;
}

int RunDialog(HWND d, HWND owner) {
  HWND top = TopLevelOf(owner);
  bool ownerWasEnabled = top && top->alive && top->enabled;
  if (ownerWasEnabled) EnableWindow(top, FALSE);
  if (d->alive && !d->ended) {
    ShowDialogWidget(d);
    RunModalLoop(d);
  }
  int result = d->ended ? d->result : -1;
  if (ownerWasEnabled && Live(top)) EnableWindow(top, TRUE);
  if (Live(d)) DestroyWindow(d);
  ActivateOwner(owner);
  return result;
}

LRESULT DialogWindowProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  if (d->dlgProc) {
    BOOL handled = d->dlgProc(d, message, wParam, lParam);
    if (message == WM_INITDIALOG) return handled;
    if (handled) return handled;
  } else if (message == WM_INITDIALOG) {
    return TRUE;
  }
  if (message == WM_GETTEXT)
    return CopyOut(d->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
  return DefDialogProc(d, message, wParam, lParam);
}

bool DialogKey(HWND dlg, QKeyEvent* e, bool override) {
  int key = e->key();
  Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  bool alt = (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
  HWND focused = FocusedItem(dlg);
  bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // A letter alone is a mnemonic too where a button has the focus, as
  // Windows' dialogs have it; never while the focus is in a field that
  // takes text, nor while no control of the dialog has it, so that text
  // typed into the wrong place presses nothing.
  QChar letter = key > 0x20 && key < 0x7F ? QChar(key).toUpper() : QChar();
  bool bareLetter = !letter.isNull() && !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
                    IsButton(focused) && HasMnemonic(dlg, letter);
  bool ours = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape ||
              key == Qt::Key_Return || key == Qt::Key_Enter ||
              (alt && (!letter.isNull() || key == Qt::Key_F4)) || bareLetter ||
              (arrow && !mods && focused && !WantsKeys(focused));
  if (!ours) return false;
  if (override) {
    e->accept();  // no Qt shortcut may take it: the dialog's keyboard handles it below
    return true;
  }
  if (key == Qt::Key_Tab && !(mods & Qt::ShiftModifier))
    MoveFocus(dlg, true);
  else if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
    MoveFocus(dlg, false);
  else if (key == Qt::Key_Escape)
    SendCommand(dlg, IDCANCEL);
  else if (key == Qt::Key_Return || key == Qt::Key_Enter)
    SendCommand(dlg, EnterId(dlg));
  else if (key == Qt::Key_F4)
    SendMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4, as the system menu's Close
  else if (arrow)
    MoveInGroup(dlg, focused, key == Qt::Key_Right || key == Qt::Key_Down);
  else
    PressMnemonic(dlg, letter);
  return true;
}

// ---- Dialogs ---------------------------------------------------------------------

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc) {
  const DialogTemplate* t = FindDialogTemplate(instance, templateName);
  if (!t || !HasWidgets() || EndOfRunRequested()) return -1;
  std::string name = t->name ? t->name : "";
  automation::NoteDialog(name);
  const automation::Script::Step* step = nullptr;
  if (automation::Active()) {
    step = automation::TakeStep(automation::Script::Step::Kind::Dialog, name);
    if (!step) return -1;
  }
  HWND d = CreateDialogWindow(instance, t, Live(owner) ? owner : nullptr, dialogProc, 0);
  if (step && step->act) d->pendingAction = step->act;
  return RunDialog(d, Live(owner) ? owner : nullptr);
}

BOOL EndDialog(HWND hDlg, int result) {
  if (!Live(hDlg) || hDlg->kind != WindowKind::Dialog) return FALSE;
  hDlg->ended = true;
  hDlg->result = result;
  if (hDlg->widget) hDlg->widget->hide();
  Wake();
  return TRUE;
}

HWND GetDlgItem(HWND hDlg, int id) { return FindItem(hDlg, id); }

int GetDlgCtrlID(HWND hwndCtl) { return Live(hwndCtl) ? hwndCtl->id : 0; }

void SetDlgItemText(HWND hDlg, int id, LPCSTR text) {
  if (HWND c = FindItem(hDlg, id)) SetWindowText(c, text);
}

int GetDlgItemText(HWND hDlg, int id, LPSTR buffer, int maxCount) {
  HWND c = FindItem(hDlg, id);
  if (!c) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return GetWindowText(c, buffer, maxCount);
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = FindItem(hDlg, id);
  return c ? SendMessage(c, message, wParam, lParam) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId) {
  if (!Live(hDlg)) return FALSE;
  for (HWND c : hDlg->items) {
    if (!c->alive || c->id < firstId || c->id > lastId) continue;
    if (c->control != ControlKind::Radio && c->control != ControlKind::Check) continue;
    SendMessage(c, BM_SETCHECK, c->id == checkId ? 1 : 0, 0);
  }
  return TRUE;
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND c = FindItem(hDlg, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
  HWND c = FindItem(hDlg, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

LONG GetDialogBaseUnits() {
  if (!HasWidgets()) return static_cast<LONG>(MAKELPARAM(8, 16));
  int x, y;
  BaseUnitsOf(SystemDialogFont(), &x, &y);
  return static_cast<LONG>(MAKELPARAM(x, y));
}

BOOL MapDialogRect(HWND hDlg, RECT* rect) {
  if (!Live(hDlg) || hDlg->kind != WindowKind::Dialog || !rect) return FALSE;
  rect->left = static_cast<std::int16_t>(MulDiv(rect->left, hDlg->baseX, 4));
  rect->right = static_cast<std::int16_t>(MulDiv(rect->right, hDlg->baseX, 4));
  rect->top = static_cast<std::int16_t>(MulDiv(rect->top, hDlg->baseY, 8));
  rect->bottom = static_cast<std::int16_t>(MulDiv(rect->bottom, hDlg->baseY, 8));
  return TRUE;
}
