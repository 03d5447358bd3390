// USER's windows: the window classes, the records behind the handles with
// their widgets, CreateWindow and DestroyWindow, showing, texts, enabling,
// and the default window procedure.
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <strings.h>

#include "platform/kernel/kernel.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace {

bool g_programIconSet = false;  // the application shows the program's icon

struct ClassRecord {
  std::string name;
  WNDCLASS wc;
};

std::vector<ClassRecord> g_classes;
std::vector<std::unique_ptr<Window>> g_windows;  // every record, kept so stale handles stay harmless
std::vector<Window*> g_live;                     // the live ones, in creation order

ClassRecord* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  for (auto& c : g_classes)
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

// The widgets of the last few destroyed top-level windows stay, hidden: a
// dialog ends on a key's press, and the release (or whatever else another X
// client still sends to that window) must not find the window gone, which
// some clients take as a fatal error, leaving the key pressed.
std::deque<QPointer<QWidget>> g_graveyard;
constexpr std::size_t kGraveyardSize = 8;

void Bury(HWND hwnd) {
  Retire(hwnd);
  ForgetFocus(hwnd);
  if (hwnd->widget && IsTopLevel(hwnd)) {
    hwnd->widget->hide();
    g_graveyard.push_back(hwnd->widget);
    while (g_graveyard.size() > kGraveyardSize) {
      if (QWidget* old = g_graveyard.front()) old->deleteLater();
      g_graveyard.pop_front();
    }
  }
}

}  // namespace

// ---- Window records ----------------------------------------------------------

Window* NewWindow(WindowKind kind) {
  g_windows.push_back(std::make_unique<Window>());
  Window* w = g_windows.back().get();
  w->kind = kind;
  g_live.push_back(w);
  return w;
}

bool Live(HWND hwnd) { return hwnd && std::find(g_live.begin(), g_live.end(), hwnd) != g_live.end(); }

void Retire(HWND hwnd) {
  hwnd->alive = false;
  hwnd->visible = false;
  ForgetSurface(hwnd);
  g_live.erase(std::remove(g_live.begin(), g_live.end(), hwnd), g_live.end());
}

const std::vector<HWND>& LiveWindowList() { return g_live; }

std::vector<HWND> LiveWindows() { return g_live; }

bool IsTopLevel(HWND hwnd) { return hwnd->kind == WindowKind::Dialog || !(hwnd->style & WS_CHILD); }
bool IsControl(HWND hwnd) { return hwnd->kind == WindowKind::Control; }

HWND TopLevelOf(HWND hwnd) {
  while (hwnd && !IsTopLevel(hwnd)) hwnd = hwnd->parent;
  return hwnd;
}

QWidget* WidgetOfWindow(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  return top && top->alive ? top->widget.data() : nullptr;
}

HWND WindowOfWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    for (Window* r : g_live)
      if (r->widget == w) return r;
  }
  return nullptr;
}

void SetTransientParent(QWidget* widget, HWND owner) {
  HWND top = TopLevelOf(owner);
  if (!top || !top->widget || !widget) return;
  widget->winId();
  top->widget->winId();
  if (widget->windowHandle() && top->widget->windowHandle())
    widget->windowHandle()->setTransientParent(top->widget->windowHandle());
}

Qt::WindowFlags FrameFlags(DWORD style, bool overlapped) {
  // WS_CAPTION is two bits (a border and a dialog frame); only both make a
  // caption. An overlapped window always has one, as on Windows.
  bool captioned = (style & WS_CAPTION) == WS_CAPTION || overlapped;
  if (!captioned) return Qt::FramelessWindowHint;
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

void SetFrameSize(QWidget* widget, DWORD style, QSize client) {
  bool framed = !(widget->windowFlags() & Qt::FramelessWindowHint);
  if ((style & WS_THICKFRAME) || !framed) {
    // A frameless window has no edge to drag; the program alone sizes it.
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(client);
  } else {
    widget->setFixedSize(client);
  }
}

QRect AvailableScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

void ResetWindows(bool keepRecords) {
  g_programIconSet = false;
  std::vector<Window*> live = g_live;
  for (Window* w : live) {
    Retire(w);
    if (w->widget && IsTopLevel(w)) {
      w->widget->hide();
      delete w->widget.data();
    }
  }
  for (auto& old : g_graveyard) delete old.data();
  g_graveyard.clear();
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  g_live.clear();
  if (!keepRecords) g_windows.clear();
  g_classes.clear();
}

// ---- Window texts --------------------------------------------------------------

QString FromProgram(const char* text) {
  if (!text) return {};
  QString s = QString::fromUtf8(text);
  if (s.contains(QChar::ReplacementCharacter)) s = QString::fromLatin1(text);
  return s;
}

std::string ToProgram(const QString& text) { return text.toUtf8().toStdString(); }

// A text that does not fit is cut between characters.
int CopyOut(const std::string& text, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  int n = TextCutLength(text.c_str(), maxCount - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

// ---- Window classes and windows ---------------------------------------------

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || FindClass(wc->lpszClassName)) return FALSE;
  g_classes.push_back(ClassRecord{wc->lpszClassName, *wc});
  g_classes.back().wc.lpszClassName = nullptr;  // the name lives in the record
  return TRUE;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  ClassRecord* cls = FindClass(className);
  if (!cls || !HasWidgets()) return nullptr;
  // A parent or owner that is no window (any more) fails the call, as on
  // Windows: nothing may come up for a window that has gone.
  if (parent && !Live(parent)) return nullptr;
  if ((style & WS_CHILD) && !parent) return nullptr;
  Window* w = NewWindow(WindowKind::Normal);
  w->className = cls->name;
  w->proc = cls->wc.lpfnWndProc;
  w->classStyle = cls->wc.style;
  w->background = cls->wc.hbrBackground;
  w->cursor = cls->wc.hCursor;
  w->instance = instance ? instance : cls->wc.hInstance;
  w->style = style;
  w->parent = Live(parent) ? parent : nullptr;
  w->text = windowName ? windowName : "";

  QRect screen = AvailableScreen();
  bool popup = (style & WS_POPUP) != 0;
  if (style & WS_CHILD) {
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
  } else {
    // Overlapped windows get a place and size of the system's; popups none.
    if (x == CW_USEDEFAULT) {
      x = popup ? 0 : screen.x() + screen.width() / 8;
      if (!popup) y = screen.y() + screen.height() / 8;
    }
    if (y == CW_USEDEFAULT) y = popup ? 0 : screen.y() + screen.height() / 8;
    if (width == CW_USEDEFAULT) {
      width = popup ? 0 : screen.width() * 3 / 4;
      height = popup ? 0 : screen.height() * 3 / 4;
    }
    if (height == CW_USEDEFAULT) height = popup ? 0 : screen.height() * 3 / 4;
  }
  width = std::max(0, width);
  height = std::max(0, height);

  QWidget* parentWidget = (style & WS_CHILD) ? parent->widget.data() : nullptr;
  Qt::WindowFlags flags;
  if (!(style & WS_CHILD)) flags = Qt::Window | FrameFlags(style, !popup);
  QWidget* widget = CreateClientWidget(w, parentWidget, flags);
  w->widget = widget;
  widget->setWindowTitle(FromProgram(w->text.c_str()));
  if (w->cursor) widget->setCursor(QCursor(w->cursor->shape));
  if (HICON icon = cls->wc.hIcon; icon && !icon->image.isNull()) {
    widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
    // The first window with an icon of its own is the program's main one:
    // its icon is the program's, which the dialogs and the windows without
    // an icon show too (Windows shows the program's icon for them; the
    // window manager's would be a stranger's).
    if (!g_programIconSet) {
      QApplication::setWindowIcon(widget->windowIcon());
      g_programIconSet = true;
    }
  }
  widget->setGeometry(x, y, std::max(1, width), std::max(1, height));
  if (!(style & WS_CHILD)) {
    SetFrameSize(widget, style, widget->size());
    SetTransientParent(widget, w->parent);
  }
  // The pixels come when the window is first drawn or shown: a top-level
  // window's are the backing store that Qt gives it, at the size that it
  // has by then.
  w->pixelRatio = PixelRatioOf(widget);
  InvalidateAll(w, true);

  CREATESTRUCT cs{param,      w->instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className,   0};
  if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (w->alive) DestroyWindow(w);
    return nullptr;
  }
  if (!w->alive) return nullptr;  // it closed itself while it was being made
  w->sentWidth = width;
  w->sentHeight = height;
  SendMessage(w, WM_SIZE, 0, MAKELPARAM(width, height));
  if (!w->alive) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
  return w->alive ? w : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!Live(hwnd)) return FALSE;
  // The windows it owns go first (dialogs and message boxes among them,
  // modal or not), then the window tells its procedure, then its children.
  for (HWND owned : LiveWindows())
    if (owned->parent == hwnd && IsTopLevel(owned)) DestroyWindow(owned);
  if (hwnd->modal && !hwnd->ended) {
    // A modal dialog destroyed under its loop: the loop ends with it, and
    // the dialog call returns -1, as for a dialog that could not run.
    hwnd->ended = true;
    hwnd->result = -1;
  }
  if (hwnd->widget && IsTopLevel(hwnd)) hwnd->widget->hide();
  hwnd->visible = false;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : LiveWindows())
    if (child->parent == hwnd && !IsTopLevel(child)) {
      if (child->kind == WindowKind::Normal) SendMessage(child, WM_DESTROY, 0, 0);
      Retire(child);
      ForgetFocus(child);
    }
  Bury(hwnd);
  Wake();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Live(hwnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  if (!Live(hwnd) || !hwnd->widget) return FALSE;
  bool was = hwnd->visible;
  QWidget* w = hwnd->widget;
  bool top = IsTopLevel(hwnd);
  bool changed = true;
  switch (cmdShow) {
    case SW_HIDE:
      changed = w->isVisible();
      w->hide();
      hwnd->visible = false;
      break;
    case SW_SHOWMINIMIZED:
    case 6:  // SW_MINIMIZE
    case 7:  // SW_SHOWMINNOACTIVE
      changed = !(w->isVisible() && w->isMinimized());
      if (changed) top ? w->showMinimized() : w->show();
      hwnd->visible = true;
      break;
    case SW_SHOWMAXIMIZED:
      if (!top) {
        changed = !w->isVisible();
        w->show();
      } else if ((hwnd->style & WS_POPUP) && hwnd->kind == WindowKind::Normal) {
        // A popup has no frame: maximized, it covers the whole screen.
        // The geometry is set as well, for desktops without a window manager
        // (Xvfb), where the full-screen state alone changes nothing.
        changed = !(w->isVisible() && w->isFullScreen());
        if (changed) {
          if (QScreen* screen = w->screen()) w->setGeometry(screen->geometry());
          w->showFullScreen();
        }
      } else {
        changed = !(w->isVisible() && w->isMaximized());
        if (changed) {
          if (QScreen* screen = w->screen()) {
            // The program may maximize a window that the user cannot resize.
            if (w->minimumSize() == w->maximumSize()) SetFrameSize(w, hwnd->style, screen->availableSize());
            w->setGeometry(screen->availableGeometry());
          }
          w->showMaximized();
        }
      }
      hwnd->visible = true;
      break;
    case SW_SHOWNORMAL:
    case 9:  // SW_RESTORE
      changed = !(w->isVisible() && !w->isMaximized() && !w->isMinimized() && !w->isFullScreen());
      if (changed) top ? w->showNormal() : w->show();
      hwnd->visible = true;
      break;
    default:
      changed = !w->isVisible();
      w->show();
      hwnd->visible = true;
      break;
  }
  if (!was && hwnd->visible) {
    if (hwnd->kind == WindowKind::Normal) InvalidateAll(hwnd, true);
    automation::NoteWindow(hwnd->className);
    automation::OnWindowShown(hwnd);
  }
  // The size that Qt gives now arrives as WM_SIZE before ShowWindow returns,
  // as on Windows (as far as the window system answers at once).
  if (changed && hwnd->visible) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return was ? TRUE : FALSE;
}

void SetWindowText(HWND hwnd, LPCSTR text) {
  if (!Live(hwnd)) return;
  std::string t = text ? text : "";
  if (IsControl(hwnd)) {
    SetControlText(hwnd, t);
    return;
  }
  hwnd->text = t;
  if (hwnd->widget) hwnd->widget->setWindowTitle(FromProgram(t.c_str()));
  if (IsTopLevel(hwnd)) automation::NoteCaption(hwnd, t);
}

int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount) {
  if (!Live(hwnd)) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return CopyOut(IsControl(hwnd) ? ControlText(hwnd) : hwnd->text, buffer, maxCount);
}

int GetWindowTextLength(HWND hwnd) {
  if (!Live(hwnd)) return 0;
  return static_cast<int>((IsControl(hwnd) ? ControlText(hwnd) : hwnd->text).size());
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (!Live(hwnd) || !hwnd->widget) return;
  QSize s = hwnd->widget->size();
  rect->right = static_cast<std::int16_t>(s.width());
  rect->bottom = static_cast<std::int16_t>(s.height());
}
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!Live(hwnd)) return FALSE;
  BOOL wasDisabled = hwnd->enabled ? FALSE : TRUE;
  hwnd->enabled = enable != 0;
  if (hwnd->widget) hwnd->widget->setEnabled(hwnd->enabled);
  if (!hwnd->enabled) ForgetFocus(hwnd);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return Live(hwnd) && hwnd->enabled ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND hwnd) {
  if (!Live(hwnd)) return FALSE;
  for (HWND h = hwnd; h; h = IsTopLevel(h) ? nullptr : h->parent)
    if (!h->visible) return FALSE;
  return TRUE;
}
HWND GetParent(HWND hwnd) { return Live(hwnd) ? hwnd->parent : nullptr; }

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Live(hwnd)) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return EraseBackground(hwnd) ? 1 : 0;
    case WM_SETTEXT:
      SetWindowText(hwnd, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return GetWindowText(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLength(hwnd);
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window, as its system menu would.
      if (wParam == VK_F4 && (lParam & 0x20000000)) SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      (void)wParam;
      return 0;
  }
}
