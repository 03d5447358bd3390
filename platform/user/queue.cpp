// USER's message queue: one queue for the whole program, on one thread, as
// in Windows 3.1. PostMessage appends, SendMessage calls the window at once;
// GetMessage takes the oldest posted message, makes a WM_PAINT for the first
// invalid window when the queue is empty, lets Qt deliver what it has, and
// otherwise waits for Qt. The modal loops of dialogs and message boxes take
// their messages from the same source, so Qt runs only when the queue has
// nothing to give.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <deque>

#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace {

std::deque<MSG> g_queue;
std::vector<HWND> g_modals;
bool g_endRun = false;

enum class Got { Message, Quit, Ended, Aborted };

bool Matches(const MSG& m, HWND hwnd, UINT low, UINT high) {
  if (m.message == WM_QUIT) return true;
  if (hwnd && m.hwnd != hwnd) return false;
  if ((low || high) && (m.message < low || m.message > high)) return false;
  return true;
}

HWND FirstInvalidWindow(HWND filter) {
  for (Window* w : LiveWindowList())
    if (w->kind == WindowKind::Normal && w->visible && !w->invalid.isEmpty() && (!filter || filter == w))
      return w;
  return nullptr;
}

bool TakeQueued(MSG* out, HWND hwnd, UINT low, UINT high, bool remove) {
  for (auto it = g_queue.begin(); it != g_queue.end();) {
    if (it->hwnd && !Live(it->hwnd)) {
      it = g_queue.erase(it);  // for a window that is gone
      continue;
    }
    if (Matches(*it, hwnd, low, high)) {
      *out = *it;
      if (remove) g_queue.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

bool HaveWork(Window* modal, HWND hwnd, UINT low, UINT high) {
  if (g_endRun || (modal && modal->ended)) return true;
  for (const MSG& m : g_queue)
    if ((!m.hwnd || Live(m.hwnd)) && Matches(m, hwnd, low, high)) return true;
  return FirstInvalidWindow(hwnd) != nullptr;
}

// Lets Qt deliver what it has without waiting; true when that gave us work.
bool PumpQt(Window* modal, HWND hwnd, UINT low, UINT high) {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (HaveWork(modal, hwnd, low, high)) return true;
  }
  return false;
}

Got NextMessage(MSG* msg, Window* modal, HWND hwnd = nullptr, UINT low = 0, UINT high = 0) {
  for (;;) {
    if (g_endRun) {
      *msg = MSG{nullptr, WM_QUIT, 1, 0, 0, {0, 0}};
      return Got::Aborted;
    }
    if (modal && modal->ended) return Got::Ended;
    if (TakeQueued(msg, hwnd, low, high, true)) return msg->message == WM_QUIT ? Got::Quit : Got::Message;
    if (HWND w = FirstInvalidWindow(hwnd)) {
      *msg = MSG{w, WM_PAINT, 0, 0, 0, {0, 0}};
      return Got::Message;
    }
    if (!HasWidgets()) {
      // Nothing can ever come: a loop without a window system would wait forever.
      *msg = MSG{nullptr, WM_QUIT, 0, 0, 0, {0, 0}};
      return Got::Aborted;
    }
    if (PumpQt(modal, hwnd, low, high)) continue;
    if (automation::Active()) {
      if (!automation::RunIdleAction(modal)) RequestEndOfRun();
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (hwnd->kind) {
    case WindowKind::Normal:
      return hwnd->proc ? hwnd->proc(hwnd, message, wParam, lParam)
                        : DefWindowProc(hwnd, message, wParam, lParam);
    case WindowKind::Dialog:
      return DialogWindowProc(hwnd, message, wParam, lParam);
    case WindowKind::Control:
      return ControlProc(hwnd, message, wParam, lParam);
  }
  return 0;
}

}  // namespace

void Wake() {
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void RunModalLoop(Window* d) {
  g_modals.push_back(d);
  d->modal = true;
  for (;;) {
    MSG m;
    Got got = NextMessage(&m, d);
    if (got == Got::Ended || got == Got::Aborted) break;
    if (got == Got::Quit) {
      // The quit belongs to an outer loop: the dialog ends and passes it on.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  d->modal = false;
  g_modals.erase(std::find(g_modals.begin(), g_modals.end(), d));
}

const std::vector<HWND>& OpenModals() { return g_modals; }

void RequestEndOfRun() {
  g_endRun = true;
  Wake();
}
bool EndOfRunRequested() { return g_endRun; }

void ResetQueue() {
  g_queue.clear();
  g_modals.clear();
  g_endRun = false;
}

// ---- Messages ----------------------------------------------------------------

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MSG m{};
  Got got = NextMessage(&m, nullptr, hwnd, filterMin, filterMax);
  if (msg) *msg = m;
  return got == Got::Message ? TRUE : FALSE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  MSG m{};
  bool found = false;
  if (g_endRun) {
    found = false;  // nothing more comes: a loop that drains the queue ends
  } else {
    bool remove = (removeFlags & PM_REMOVE) != 0;
    found = TakeQueued(&m, hwnd, filterMin, filterMax, remove);
    if (!found && HasWidgets()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      found = TakeQueued(&m, hwnd, filterMin, filterMax, remove);
    }
    if (!found)
      if (HWND w = FirstInvalidWindow(hwnd)) {
        m = MSG{w, WM_PAINT, 0, 0, 0, {0, 0}};
        found = true;
      }
  }
  if (found && msg) *msg = m;
  return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !Live(msg->hwnd)) return 0;
  HWND hwnd = msg->hwnd;
  if (msg->message == WM_PAINT) hwnd->beganPaint = false;
  LRESULT r = CallWindow(hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT && Live(hwnd)) {
    // A WM_PAINT that nobody painted is taken as done, or it would come forever.
    if (!hwnd->beganPaint) {
      hwnd->invalid = QRegion();
      hwnd->erase = false;
    }
    hwnd->paintedOnce = true;
  }
  return r;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !Live(hwnd)) return FALSE;
  g_queue.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
  Wake();
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Live(hwnd)) return 0;
  return CallWindow(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  g_queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {0, 0}});
  Wake();
}
