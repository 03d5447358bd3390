// USER's input: Qt's events become messages (posted for the mouse and the
// keys, sent for sizes), virtual-key codes, the keyboard focus, and the one
// filter on the application that hands the dialogs their keys.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include "platform/user/user_internal.h"

namespace {

HWND g_focus = nullptr;

// ---- Virtual keys ---------------------------------------------------------

struct KeyPair {
  int qt;
  UINT vk;
};
const KeyPair kKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},   {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},     {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Insert, 0x2D},        {Qt::Key_Home, 0x24},        {Qt::Key_End, 0x23},
    {Qt::Key_PageUp, 0x21},        {Qt::Key_PageDown, 0x22},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},      {Qt::Key_Print, 0x2C},       {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Equal, 0xBB},         {Qt::Key_Comma, 0xBC},       {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},        {Qt::Key_Slash, 0xBF},       {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},   {Qt::Key_Backslash, 0xDC},   {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
};

// ---- Posting from Qt's events --------------------------------------------

// Alt without Ctrl: Ctrl+Alt is AltGr on many keyboards, and types.
bool AltHeld(const QKeyEvent* e) {
  Qt::KeyboardModifiers mods = e->modifiers();
  return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && e->key() != Qt::Key_Alt;
}

// Keys pressed while Alt is held, Alt itself and F10 are the system's keys
// on Windows (WM_SYSKEYDOWN, WM_SYSKEYUP): DefWindowProc answers them, and
// a window that takes any key (WM_KEYDOWN) to mean "stop" never sees them.
bool IsSystemKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Alt || e->key() == Qt::Key_F10 || AltHeld(e);
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessage(hwnd, message, wParam, lParam);
}

// The widget of a normal window: it shows the window's pixels and turns
// Qt's events into messages.
class ClientWidget : public QWidget {
 public:
  ClientWidget(Window* w, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), w_(w) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  Window* w_;

 protected:
  // A top-level window has drawn on the surface that Qt now shows, so there
  // is nothing to copy. A child window's image has the screen's pixels:
  // each lands on its own.
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    if (DrawsOnSurface(w_)) {
      SurfacePainted(w_, p.paintEngine() != nullptr ? p.paintEngine()->paintDevice() : nullptr);
      return;
    }
    if (w_->image.isNull()) ReallocImage(w_);
    p.drawImage(e->rect(), w_->image, ImagePixels(w_, e->rect()));
  }
  void resizeEvent(QResizeEvent*) override {
    if (!w_->alive) return;
    // A client image not made yet is made at the size the window has when
    // it is first needed.
    if (DrawsOnSurface(w_))
      SurfaceMoves(w_);
    else if (w_->dcCount > 0)
      w_->resizePending = true;
    else if (!w_->image.isNull())
      ReallocImage(w_);
    InvalidateAll(w_, true);
    if (width() != w_->sentWidth || height() != w_->sentHeight) {
      w_->sentWidth = width();
      w_->sentHeight = height();
      WPARAM kind = isMaximized() || isFullScreen() ? 2 : isMinimized() ? 1 : 0;
      SendMessage(w_, WM_SIZE, kind, MAKELPARAM(width(), height()));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    LPARAM at = MAKELPARAM(static_cast<WORD>(e->position().x()), static_cast<WORD>(e->position().y()));
    if (e->button() == Qt::LeftButton) Post(w_, WM_LBUTTONDOWN, 1, at);
    if (e->button() == Qt::RightButton) Post(w_, WM_RBUTTONDOWN, 2, at);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    LPARAM at = MAKELPARAM(static_cast<WORD>(e->position().x()), static_cast<WORD>(e->position().y()));
    if (e->button() == Qt::LeftButton) Post(w_, WM_LBUTTONUP, 0, at);
    if (e->button() == Qt::RightButton) Post(w_, WM_RBUTTONUP, 0, at);
  }
  // lParam: a repeat count of 1, bit 29 while Alt is held, bit 30 for a
  // key that was down already, bit 31 for a release.
  void keyPressEvent(QKeyEvent* e) override {
    DWORD flags = (e->isAutoRepeat() ? 0x40000000u : 0u) | (AltHeld(e) ? 0x20000000u : 0u);
    Post(w_, IsSystemKey(e) ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKeyOfQtKey(e->key()),
         static_cast<LPARAM>(flags | 1u));
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    DWORD flags = 0xC0000000u | (AltHeld(e) ? 0x20000000u : 0u);
    Post(w_, IsSystemKey(e) ? WM_SYSKEYUP : WM_KEYUP, VirtualKeyOfQtKey(e->key()),
         static_cast<LPARAM>(flags | 1u));
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // the program decides, through WM_CLOSE
    // A disabled window (the owner of an open dialog) takes no input.
    if (w_->alive && w_->enabled) Post(w_, WM_CLOSE, 0, 0);
  }
  void focusInEvent(QFocusEvent*) override {
    if (!w_->alive) return;
    g_focus = w_;
    Post(w_, WM_SETFOCUS, 0, 0);
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the program's
};

// The last press of a mouse button that the window system stamped, the
// window it went to, and how many windows had been shown by then.
struct LastPress {
  ulong timestamp = 0;
  Qt::MouseButton button = Qt::NoButton;
  QPointer<QWindow> window;
  unsigned shown = 0;
};
LastPress g_lastPress;
unsigned g_windowsShown = 0;
QPointer<QWindow> g_swallowedPress;

// The second press of a double click whose first press opened a window (a
// double click on View opens a viewer under the pointer) belongs to the
// first: it is not a click on the new window, which would close it at once.
// Presses that the window system did not stamp (a program's own) are all
// clicks.
bool SecondClickFromElsewhere(QObject* object, QMouseEvent* e) {
  auto* window = qobject_cast<QWindow*>(object);
  if (!window || e->timestamp() == 0) return false;
  const LastPress previous = g_lastPress;
  g_lastPress = {e->timestamp(), e->button(), window, g_windowsShown};
  const ulong interval = static_cast<ulong>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  bool second = previous.timestamp != 0 && previous.button == e->button() && previous.window != window &&
                previous.shown != g_windowsShown && e->timestamp() >= previous.timestamp &&
                e->timestamp() - previous.timestamp < interval;
  if (!second) {
    g_swallowedPress = nullptr;
    return false;
  }
  g_lastPress.timestamp = 0;  // a third press is a click again
  g_swallowedPress = window;
  return true;
}

// Qt follows the second press of a double click with a double-click event,
// which a widget takes as one more press: it goes where its press went.
bool DoubleClickOfSwallowedPress(QObject* object) {
  auto* window = qobject_cast<QWindow*>(object);
  if (!window || window != g_swallowedPress) return false;
  g_swallowedPress = nullptr;
  return true;
}

// The window that the keyboard belongs to when the user activates a
// window of the program: the innermost modal dialog or message box while
// one runs (its owners are disabled), else the last popup that the window
// owns and shows (the viewer over the main window). None for the window
// itself.
HWND KeyboardWindowFor(HWND activated) {
  const std::vector<HWND>& modals = OpenModals();
  for (auto m = modals.rbegin(); m != modals.rend(); ++m)
    if (Live(*m) && (*m)->widget && (*m)->widget->isVisible()) return *m != activated ? *m : nullptr;
  if (!activated->enabled) return nullptr;
  HWND owned = nullptr;
  for (HWND w : LiveWindowList())
    if (w != activated && w->kind == WindowKind::Normal && TopLevelOf(w->parent) == activated &&
        (w->style & WS_POPUP) && w->widget && w->widget->isVisible())
      owned = w;
  return owned;
}

// A window of the program that the user activates (a click on it or its
// frame, Alt+Tab, a restore) hands the activation to the window that holds
// the keyboard, which also stays above it, as Windows keeps an owned window
// above its owner.
void PassActivation(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !widget->isWindow()) return;
  HWND activated = WindowOfWidget(widget);
  if (!activated || !activated->alive || activated->kind == WindowKind::Control) return;
  HWND target = KeyboardWindowFor(activated);
  if (!target) return;
  QPointer<QWidget> to = target->widget.data();
  QTimer::singleShot(0, to, [to] {
    if (!to || !to->isVisible()) return;
    if (to->isMinimized()) to->showNormal();
    if (QGuiApplication::platformName() != "offscreen") to->raise();
    to->activateWindow();
  });
}

HWND NormalWindowOfQWindow(QObject* object) {
  for (Window* w : LiveWindowList())
    if (w->kind == WindowKind::Normal && w->widget && w->widget->windowHandle() == object) return w;
  return nullptr;
}

// One filter on the whole application: the dialogs' keyboard, the focus
// and the exposure of our windows.
class EventFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride: {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return false;
        HWND top = WindowOfWidget(widget->window());
        if (!top || top->kind != WindowKind::Dialog || !top->alive) return false;
        return DialogKey(top, static_cast<QKeyEvent*>(event), event->type() == QEvent::ShortcutOverride);
      }
      case QEvent::WindowActivate:
        PassActivation(object);
        return false;
      case QEvent::Show:
        if (qobject_cast<QWindow*>(object)) ++g_windowsShown;
        return false;
      case QEvent::MouseButtonPress:
        return SecondClickFromElsewhere(object, static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonDblClick:
        return DoubleClickOfSwallowedPress(object);
      case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(object);
        if (HWND h = widget ? WindowOfWidget(widget) : nullptr; h && h->alive) g_focus = h;
        return false;
      }
      case QEvent::Expose: {
        auto* window = qobject_cast<QWindow*>(object);
        if (window && window->isExposed())
          if (HWND h = NormalWindowOfQWindow(object)) InvalidateAll(h, true);
        return false;
      }
      default:
        return false;
    }
  }
};

QPointer<QObject> g_filter;  // a child of the application, gone with it

}  // namespace

UINT VirtualKeyOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  for (const auto& k : kKeys)
    if (k.qt == key) return k.vk;
  return 0xFF;  // some key all the same: "any key" must still count
}

int QtKeyOfVirtualKey(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= 0x70 && vk < 0x70 + 24) return Qt::Key_F1 + (vk - 0x70);
  for (const auto& k : kKeys)
    if (k.vk == vk) return k.qt;
  return Qt::Key_unknown;
}

// ---- Qt's events ---------------------------------------------------------------

QWidget* CreateClientWidget(Window* w, QWidget* parent, Qt::WindowFlags flags) {
  return new ClientWidget(w, parent, flags);
}

void InstallEventFilter() {
  if (g_filter) return;
  g_filter = new EventFilter;
  g_filter->setParent(qApp);
  qApp->installEventFilter(g_filter);
}

// ---- The focus --------------------------------------------------------------

void ForgetFocus(HWND hwnd) {
  if (g_focus == hwnd) g_focus = nullptr;
}

void ResetFocus() { g_focus = nullptr; }

HWND SetFocus(HWND hwnd) {
  HWND previous = GetFocus();
  if (!hwnd) {
    if (HasWidgets() && QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    g_focus = nullptr;
    return previous;
  }
  if (!Live(hwnd) || !hwnd->widget || !hwnd->enabled) return previous;
  hwnd->widget->setFocus(Qt::OtherFocusReason);
  g_focus = hwnd;
  return previous;
}

HWND GetFocus() { return Live(g_focus) ? g_focus : nullptr; }
