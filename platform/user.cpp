// USER on Qt: window classes and windows, the one message queue with its
// loops, painting into each window's client image, dialogs built from
// templates with their controls as Qt widgets, message boxes, cursors and
// icons.
//
// The queue is ours, not Qt's: Qt's events only become messages (posted for
// input, sent for sizes and control notifications), and every loop of the
// program, the modal loops of dialogs and message boxes included, takes its
// messages from GetMessage's source below, which lets Qt run only when the
// queue has nothing to give.
#include "platform/user.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <strings.h>

#include "platform/automation_internal.h"
#include "platform/gdi_internal.h"
#include "platform/user_internal.h"

// An HINSTANCE points to one of these. It borrows the resource table whose address MakeInstance
// was given, so that table must live at least as long as the handle is used.
struct Instance {
  const ResourceTable* resources = nullptr;
};

// An HCURSOR points to one of the four static cursors below, so a handle stays valid for the whole
// run and is not freed.
struct Cursor {
  Qt::CursorShape shape;
};

// An HICON points to one of these. LoadIcon makes it on first use and keeps it in g_icons, and the
// image is null when the resource data could not be decoded, so users test for that before drawing
// it.
struct Icon {
  std::string name;
  QImage image;
};

namespace {

// The name is a copy of its own, because RegisterClass clears wc.lpszClassName: the caller's
// string need not outlive the call.
struct ClassRecord {
  std::string name;
  WNDCLASS wc;
};

// FindClass hands out pointers into this vector, which the next RegisterClass may move.
// CreateWindow therefore reads its pointer for the last time before it sends WM_CREATE, where the
// program may register another class.
std::vector<ClassRecord> g_classes;
std::vector<std::unique_ptr<Window>> g_windows;  // every record, kept so stale handles stay harmless
std::vector<Window*> g_live;                     // the live ones, in creation order
// Posted messages, oldest first. The loops do not keep repaint requests here: they make a WM_PAINT
// from a window's invalid region when no queued message fits. Messages for a window that has died
// stay until TakeQueued meets them.
std::deque<MSG> g_queue;
// The dialogs and message boxes whose RunModalLoop is running, the innermost last.
std::vector<HWND> g_modals;
HWND g_focus = nullptr;
// Once set, NextMessage gives every loop WM_QUIT, DialogBox answers -1 and MessageBox IDCANCEL, so
// nested loops unwind one after the other. Only ResetUserState clears it.
bool g_endRun = false;
std::vector<std::unique_ptr<Instance>> g_instances;
std::vector<std::unique_ptr<Icon>> g_icons;
// Which window each open DC belongs to, with a null window for the DC of GetDC(nullptr). ReleaseDC
// refuses a DC that is not listed here, so releasing one twice does nothing the second time.
std::map<HDC, HWND> g_windowDCs;
// It is a counter and not a flag, so that the increments and decrements may nest. While it is
// above zero the selection signal sends no LBN_SELCHANGE.
int g_programmaticChange = 0;  // list box changes that the program made itself

Cursor g_arrowCursor{Qt::ArrowCursor};
Cursor g_waitCursor{Qt::WaitCursor};
Cursor g_crossCursor{Qt::CrossCursor};
Cursor g_ibeamCursor{Qt::IBeamCursor};
HCURSOR g_cursor = &g_arrowCursor;

// False with no application object as well as with a QCoreApplication that has no widgets;
// qobject_cast takes a null pointer. Code that may run without a window system asks this before it
// touches a widget.
bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Ends the wait in NextMessage, which then looks at the queue, the flags and the invalid regions
// again. Whatever gives a loop new work without a Qt event has to call this, or the loop sleeps
// on.
void Wake() {
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

// Compares the pointer with the list and does not follow it, so it may be asked about a handle
// whose window is long gone.
bool Live(HWND hwnd) { return hwnd && std::find(g_live.begin(), g_live.end(), hwnd) != g_live.end(); }

// Takes the window out of the live list but leaves its record in g_windows. Code up the call stack
// that still holds the pointer can go on reading alive, ended and result.
void Retire(HWND hwnd) {
  hwnd->alive = false;
  hwnd->visible = false;
  g_live.erase(std::remove(g_live.begin(), g_live.end(), hwnd), g_live.end());
}

// Program strings are 8-bit: UTF-8 where they are, Latin-1 otherwise.
QString FromProgram(const char* text) {
  if (!text) return {};
  QString s = QString::fromUtf8(text);
  // Bytes that are not valid UTF-8 decode to the replacement character, and then the whole string
  // is read again as Latin-1. A lone byte 0xE9 thus becomes "é", while the same letter as the
  // bytes C3 A9 is taken by the first reading.
  if (s.contains(QChar::ReplacementCharacter)) s = QString::fromLatin1(text);
  return s;
}
std::string ToProgram(const QString& text) { return text.toUtf8().toStdString(); }

// Windows' "&x" marks the mnemonic; "&&" is a plain ampersand.
QString WithoutMnemonic(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    // Skips the mark and copies what follows it, so "&File" gives "File" and "A && B" gives "A &
    // B". An ampersand at the very end has nothing to mark and is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}
// Returns the marked letter in upper case, or a null QChar when there is none. In "Save && &Quit"
// the doubled ampersand is stepped over as a pair, so the answer is Q and not the second
// ampersand.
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

// maxCount includes the terminating zero, and the count returned does not. "Hello" into a buffer
// of 4 gives "Hel" and 3. A longer text is cut at a byte, which may fall inside a UTF-8 character.
int CopyOut(const std::string& text, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  int n = std::min(static_cast<int>(text.size()), maxCount - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

// Message indexes arrive unsigned. Both the 16-bit form 0xFFFF and a full-width -1 come out as -1,
// so the callers need a single test for negative values.
int SignedIndex(std::uintptr_t value) {
  auto v = static_cast<std::intptr_t>(value);
  if (v == 0xFFFF) return -1;  // a 16-bit -1
  return static_cast<int>(v);
}

// The record is live from here on, before it has a widget, so code that walks g_live must allow
// for a null widget. g_windows owns the record; the pointer returned is not to be deleted.
Window* NewWindow(WindowKind kind) {
  g_windows.push_back(std::make_unique<Window>());
  Window* w = g_windows.back().get();
  w->kind = kind;
  g_live.push_back(w);
  return w;
}

// Class names match without regard to case. The result points into g_classes and is good only
// until that vector changes.
ClassRecord* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  for (auto& c : g_classes)
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

// A dialog counts as top-level whatever its style says, and its parent field then means its owner.
// Other windows go by WS_CHILD, which MakeControl sets on every control.
bool IsTopLevel(HWND hwnd) { return hwnd->kind == WindowKind::Dialog || !(hwnd->style & WS_CHILD); }
bool IsControl(HWND hwnd) { return hwnd->kind == WindowKind::Control; }

// Climbs from a control or child to the window that the desktop knows. Null goes in and comes out
// as null, so callers can pass an owner that may be missing.
HWND TopLevelOf(HWND hwnd) {
  while (hwnd && !IsTopLevel(hwnd)) hwnd = hwnd->parent;
  return hwnd;
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Virtual keys ---------------------------------------------------------

struct KeyPair {
  int qt;
  UINT vk;
};
// Read in both directions, and the first match wins. Several Qt keys share one virtual key, so
// their order matters for the way back: VK_RETURN gives Key_Return and not Key_Enter, VK_TAB gives
// Key_Tab and not Key_Backtab.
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

}  // namespace

// Letters, digits and function keys are computed from their ranges, the rest looked up in the
// table: F5 is 0x70 + 4 = 0x74.
UINT VirtualKeyOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  for (const auto& k : kKeys)
    if (k.qt == key) return k.vk;
  return 0xFF;  // some key all the same: "any key" must still count
}

// The reverse of VirtualKeyOfQtKey for the keys that have a virtual key of their own. The
// catch-all 0xFF does not lead back to a key and gives Key_unknown.
int QtKeyOfVirtualKey(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= 0x70 && vk < 0x70 + 24) return Qt::Key_F1 + (vk - 0x70);
  for (const auto& k : kKeys)
    if (k.vk == vk) return k.qt;
  return Qt::Key_unknown;
}

namespace {

// ---- Posting from Qt's events --------------------------------------------

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessage(hwnd, message, wParam, lParam);
}

// Sends at once, so the parent's procedure runs inside Qt's signal and may end or destroy the
// dialog before this returns. The control's record is still readable then. The code travels in the
// high word of lParam; the low word, where a control handle would be, is 0.
void Notify(HWND control, UINT code) {
  if (!control->alive || !Live(control->parent)) return;
  SendMessage(control->parent, WM_COMMAND, static_cast<WORD>(control->id),
              MAKELPARAM(0, static_cast<WORD>(code)));
}

// Writes whole 32-bit pixels straight into the image, so the image must have a 32-bit format. Each
// rectangle is clipped to the image first. QRect's right and bottom are the last pixel inside,
// hence the <= and the + 1.
void FillRegion(QImage& image, const QRegion& region, QRgb color) {
  for (const QRect& r : region) {
    QRect c = r.intersected(image.rect());
    for (int y = c.top(); y <= c.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      std::fill(line + c.left(), line + c.right() + 1, color);
    }
  }
}

// Fits the client image to the widget and keeps the top left part that both sizes share. Growing
// from 200x100 to 300x150 copies 100 rows of 800 bytes and leaves the rest white. Call it only
// while dcCount is 0: an open DC draws into this very image.
void ReallocImage(Window* w) {
  QSize size = w->widget ? w->widget->size() : QSize(0, 0);
  // A widget without area still gets one pixel, so that there is an image to paint into.
  size = size.expandedTo(QSize(1, 1));
  w->resizePending = false;
  if (w->image.size() == size) return;
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (!w->image.isNull()) {
    int rows = std::min(image.height(), w->image.height());
    int bytes = std::min(image.bytesPerLine(), w->image.bytesPerLine());
    for (int y = 0; y < rows; ++y) std::memcpy(image.scanLine(y), w->image.constScanLine(y), bytes);
  }
  w->image = image;
}

// Marks the whole image as due for painting without queuing anything; FirstInvalidWindow finds it
// later. Several calls before the next paint therefore lead to one WM_PAINT.
void InvalidateAll(Window* w, bool erase) {
  if (w->kind != WindowKind::Normal) return;
  w->invalid = QRegion(0, 0, std::max(1, w->image.width()), std::max(1, w->image.height()));
  if (erase) w->erase = true;
  Wake();
}

// The widget of a normal window: it shows the client image and turns Qt's
// events into messages.
class ClientWidget : public QWidget {
 public:
  ClientWidget(Window* w, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), w_(w) {
    setFocusPolicy(Qt::StrongFocus);
    // The image covers the whole widget, so Qt need not clear the background before each copy,
    // which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  Window* w_;

 protected:
  // Only copies finished pixels. The program draws into the image during WM_PAINT or through
  // GetDC, and FinishDC then asks for this event by calling update().
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.drawImage(e->rect(), w_->image, e->rect());
  }
  void resizeEvent(QResizeEvent*) override {
    if (!w_->alive) return;
    // An open DC is drawing into the image, so replacing it has to wait; FinishDC does it when the
    // last DC is given back.
    if (w_->dcCount > 0)
      w_->resizePending = true;
    else
      ReallocImage(w_);
    InvalidateAll(w_, true);
    // CreateWindow has already sent a WM_SIZE and noted its size here. Without this test the first
    // real resize event would send the same size again.
    if (width() != w_->sentWidth || height() != w_->sentHeight) {
      w_->sentWidth = width();
      w_->sentHeight = height();
      // Windows' kinds of WM_SIZE: 2 is maximized, 1 minimized, 0 restored. Full screen counts as
      // maximized because ShowWindow maximizes a frameless popup that way.
      WPARAM kind = isMaximized() || isFullScreen() ? 2 : isMinimized() ? 1 : 0;
      SendMessage(w_, WM_SIZE, kind, MAKELPARAM(width(), height()));
    }
  }
  // The place goes into lParam with x in the low and y in the high word, and wParam names the
  // button that is down. Qt's default double-click handling calls this too, so the second click of
  // a pair arrives as an ordinary button-down message.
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
  void keyPressEvent(QKeyEvent* e) override {
    // The low word is the repeat count, here 1. Bit 30 says that the key was already down, so a
    // program can tell a held key from a fresh press.
    Post(w_, WM_KEYDOWN, VirtualKeyOfQtKey(e->key()), e->isAutoRepeat() ? 0x40000001 : 1);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    // A release carries repeat count 1 with bits 30 and 31 set: the key was down and is now going
    // up.
    Post(w_, WM_KEYUP, VirtualKeyOfQtKey(e->key()), static_cast<LPARAM>(0xC0000001u));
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

// The widget of a dialog or message box.
class DialogWidget : public QWidget {
 public:
  // The widget gets no Qt parent even when the dialog has an owner; SetTransientParent ties the
  // two windows together instead. Qt therefore does not delete the dialog's widget along with the
  // owner's.
  DialogWidget(Window* d, Qt::WindowFlags flags) : QWidget(nullptr, flags), d_(d) {}
  Window* d_;

 protected:
  void paintEvent(QPaintEvent*) override {
    // With a caption the window manager draws the frame. Without one, a dialog that asks for a
    // border gets a black outline and a gray line two pixels further in.
    if (d_->style & WS_CAPTION) return;
    if (!(d_->style & (WS_DLGFRAME | DS_MODALFRAME | WS_BORDER))) return;
    QPainter p(this);
    p.setPen(QColor(0, 0, 0));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so the
    // rectangle is made smaller by one to stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(2, 2, -3, -3));
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    // Sent, so the dialog procedure sees WM_CLOSE first. If it leaves the message alone,
    // DefDialogProc turns it into the IDCANCEL command.
    if (d_->alive) SendMessage(d_, WM_CLOSE, 0, 0);
  }
};

// ---- Controls -------------------------------------------------------------

class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
};

// Clicking a button that is not automatic changes nothing on screen: the parent gets BN_CLICKED
// and sets the mark itself with BM_SETCHECK. For that the widget needs its control record.
class RadioButton : public QRadioButton {
 public:
  RadioButton(Window* c, QWidget* parent) : QRadioButton(parent), c_(c) {}
  Window* c_;

 protected:
  // An automatic radio button checks itself when clicked and never clears
  // itself; the others of its set are the program's business
  // (CheckRadioButton), so Qt's own exclusive groups are not used.
  void nextCheckState() override {
    if (c_->autoButton) setChecked(true);
  }
};

class CheckBox : public QCheckBox {
 public:
  CheckBox(Window* c, QWidget* parent) : QCheckBox(parent), c_(c) {}
  Window* c_;

 protected:
  void nextCheckState() override {
    // A plain BS_CHECKBOX keeps its state on a click and waits for the program's BM_SETCHECK; an
    // automatic one flips by itself.
    if (c_->autoButton) setChecked(!isChecked());
  }
};

// Upper case for ES_UPPERCASE; and without ES_AUTOHSCROLL the text may not
// grow beyond what the field shows.
class EditValidator : public QValidator {
 public:
  EditValidator(QLineEdit* edit, bool upper, bool fit)
      : QValidator(edit), edit_(edit), upper_(upper), fit_(fit) {}
  // Qt passes the text by reference, so the upper-case form replaces what was typed. Returning
  // Invalid makes the line edit refuse the keystroke, which is how a field without ES_AUTOHSCROLL
  // stops when it is full.
  State validate(QString& input, int&) const override {
    if (upper_) input = input.toUpper();
    if (fit_) {
      // The line edit's own option builder is protected, so the option is filled in by hand here,
      // with the frame width that decides how much space is left for text.
      QStyleOptionFrame option;
      option.initFrom(edit_);
      option.lineWidth =
          edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_) : 0;
      QRect contents = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit_);
      // Four pixels of the contents are held back. With contents 104 pixels wide, a text of 100
      // pixels fits and one of 101 is refused.
      int room = contents.width() - 4;
      if (edit_->fontMetrics().horizontalAdvance(input) > room) return Invalid;
    }
    return Acceptable;
  }

 private:
  QLineEdit* edit_;
  bool upper_, fit_;
};

class ListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;
};

// When the icon is missing or could not be decoded the label stays empty, but the control still
// exists and keeps its place in the dialog's item list.
QLabel* MakeIconLabel(QWidget* parent, HINSTANCE instance, const std::string& name) {
  auto* label = new QLabel(parent);
  HICON icon = LoadIcon(instance, name.c_str());
  if (icon && !icon->image.isNull()) label->setPixmap(QPixmap::fromImage(icon->image));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Makes the Qt widget of a control record; its geometry is the caller's.
QWidget* MakeControlWidget(Window* c, QWidget* parent) {
  const std::string& cls = c->className;
  // The low four bits of the style hold the button or static type. Edits and list boxes use the
  // same bits for other flags, so their branches test the style themselves.
  DWORD type = c->style & 0xF;
  QString text = FromProgram(c->text.c_str());
  auto is = [&](const char* name) { return strcasecmp(cls.c_str(), name) == 0; };

  if (is("BUTTON") || is("BorBtn") || is("BorRadio") || is("BorCheck")) {
    // A plain BUTTON becomes what its type bits say, while BorRadio and BorCheck are radio and
    // check boxes by their class name, whatever the bits are.
    bool radio = is("BorRadio") || (is("BUTTON") && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON));
    bool check = is("BorCheck") || (is("BUTTON") && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX));
    if (radio) {
      c->control = ControlKind::Radio;
      // A BorRadio is automatic unless its type bits are exactly BS_RADIOBUTTON. BorCheck follows
      // the same pattern with BS_CHECKBOX.
      c->autoButton = type == BS_AUTORADIOBUTTON || (is("BorRadio") && type != BS_RADIOBUTTON);
      auto* b = new RadioButton(c, parent);
      b->setText(text);
      b->setAutoExclusive(false);
      // Capturing the bare record pointer works because records outlive their widgets:
      // ResetUserState deletes the widgets before it frees records. Qt emits clicked for a click
      // and for click(), not for setChecked, so BM_SETCHECK does not come back as BN_CLICKED.
      QObject::connect(b, &QAbstractButton::clicked, [c] { Notify(c, BN_CLICKED); });
      return b;
    }
    if (check) {
      c->control = ControlKind::Check;
      c->autoButton = type == BS_AUTOCHECKBOX || (is("BorCheck") && type != BS_CHECKBOX);
      auto* b = new CheckBox(c, parent);
      b->setText(text);
      QObject::connect(b, &QAbstractButton::clicked, [c] { Notify(c, BN_CLICKED); });
      return b;
    }
    if (is("BUTTON") && type == BS_GROUPBOX) {
      c->control = ControlKind::GroupBox;
      auto* g = new QGroupBox(text, parent);
      // The controls inside a group box are its siblings and not its children. It lets the mouse
      // through so that it does not swallow their clicks where it lies above them.
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      g->setFocusPolicy(Qt::NoFocus);
      return g;
    }
    c->control = ControlKind::PushButton;
    auto* b = new PushButton(parent);
    b->setText(text);
    // Enter is handled by DialogKey and EnterId, so Qt is not to choose a default button of its
    // own. setDefault below gives the button its look; EnterId goes by the style bits.
    b->setAutoDefault(false);
    b->setDefault(type == BS_DEFPUSHBUTTON);
    if (is("BorBtn")) DecorateBwccButton(b, c->id, text);
    QObject::connect(b, &QAbstractButton::clicked, [c] { Notify(c, BN_CLICKED); });
    return b;
  }
  if (is("EDIT")) {
    c->control = ControlKind::Edit;
    auto* e = new QLineEdit(parent);
    e->setFrame((c->style & WS_BORDER) != 0);
    // An edit keeps its alignment in the low two bits of the style: ES_CENTER, 2 for right, and
    // left otherwise.
    if ((c->style & 0x3) == ES_CENTER) e->setAlignment(Qt::AlignHCenter);
    if ((c->style & 0x3) == 0x2) e->setAlignment(Qt::AlignRight);
    bool upper = (c->style & ES_UPPERCASE) != 0;
    bool fit = (c->style & ES_AUTOHSCROLL) == 0;
    if (upper || fit) e->setValidator(new EditValidator(e, upper, fit));
    // The first text goes in before the signal is connected, so making the control sends no
    // EN_CHANGE. Later changes do send it, those that the program makes through SetControlText
    // included.
    e->setText(text);
    QObject::connect(e, &QLineEdit::textChanged, [c] { Notify(c, EN_CHANGE); });
    return e;
  }
  if (is("LISTBOX")) {
    c->control = ControlKind::ListBox;
    auto* l = new ListBox(parent);
    if (c->style & LBS_EXTENDEDSEL)
      l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (c->style & LBS_MULTIPLESEL)
      l->setSelectionMode(QAbstractItemView::MultiSelection);
    else
      l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setTextElideMode(Qt::ElideNone);
    if (c->style & LBS_MULTICOLUMN) {
      // Columns of a list box are 150 pixels wide until the program says
      // otherwise (it never does); the rows fill a column top to bottom.
      l->setFlow(QListView::TopToBottom);
      l->setWrapping(true);
      l->setResizeMode(QListView::Adjust);
      l->setUniformItemSizes(true);
      // The row height comes from the dialog's font, because MakeControl gives the list its own
      // font only after this function returns. The record's parent must be set by then.
      l->setGridSize(QSize(150, QFontMetrics(c->parent->font).height() + 2));
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (!(c->style & WS_BORDER)) l->setFrameShape(QFrame::NoFrame);
    // Qt reports a selection change no matter who caused it. The counter filters out the program's
    // own changes, so LBN_SELCHANGE stands for the user's.
    QObject::connect(l, &QListWidget::itemSelectionChanged, [c] {
      if (g_programmaticChange == 0 && (c->style & LBS_NOTIFY)) Notify(c, LBN_SELCHANGE);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, [c] {
      if (c->style & LBS_NOTIFY) Notify(c, 2 /* LBN_DBLCLK */);
    });
    return l;
  }
  if (is("BorShade")) {
    c->control = ControlKind::Shade;
    QWidget* s = CreateBwccShade(parent, c->style, text);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    return s;
  }
  // For an icon control the text is not shown: it is the name of the icon resource to load.
  if ((is("STATIC") || is("BorStatic")) && type == SS_ICON) {
    c->control = ControlKind::Icon;
    return MakeIconLabel(parent, c->instance, c->text);
  }
  // STATIC, and whatever class we do not know, shows its text.
  c->control = ControlKind::Static;
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText((c->style & 0x80) ? text : WithoutMnemonic(text));  // SS_NOPREFIX
  // Only the plain left and centered types break long text into lines; the other types keep it on
  // one line.
  label->setWordWrap(type == SS_LEFT || type == SS_CENTER);
  Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
  if (type == SS_CENTER) align = Qt::AlignTop | Qt::AlignHCenter;
  if (type == SS_RIGHT) align = Qt::AlignTop | Qt::AlignRight;
  label->setAlignment(align);
  return label;
}

// These three helpers answer null when the control is of another kind or its widget has been
// deleted, so their callers need a single test. The widget pointer clears itself when Qt deletes
// the widget.
QListWidget* ListOf(HWND c) {
  return c && c->control == ControlKind::ListBox ? qobject_cast<QListWidget*>(c->widget.data()) : nullptr;
}
QAbstractButton* ButtonOf(HWND c) {
  return c && c->widget ? qobject_cast<QAbstractButton*>(c->widget.data()) : nullptr;
}
QLineEdit* EditOf(HWND c) {
  return c && c->control == ControlKind::Edit ? qobject_cast<QLineEdit*>(c->widget.data()) : nullptr;
}

// The record's text is stored even when the widget is gone. In an edit the widget's text counts
// from then on, since the user may type over it; ControlText reads it from there.
void SetControlText(HWND c, const std::string& text) {
  c->text = text;
  QString t = FromProgram(text.c_str());
  if (!c->widget) return;
  switch (c->control) {
    case ControlKind::PushButton:
      static_cast<QAbstractButton*>(c->widget.data())->setText(t);
      // The decoration is made from the id and the caption, so it is done again when the caption
      // changes.
      if (strcasecmp(c->className.c_str(), "BorBtn") == 0) DecorateBwccButton(c->widget, c->id, t);
      break;
    case ControlKind::Radio:
    case ControlKind::Check:
      static_cast<QAbstractButton*>(c->widget.data())->setText(t);
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(c->widget.data())->setTitle(t);
      break;
    case ControlKind::Edit:
      static_cast<QLineEdit*>(c->widget.data())->setText(t);
      break;
    case ControlKind::Static:
      static_cast<QLabel*>(c->widget.data())->setText((c->style & 0x80) ? t : WithoutMnemonic(t));
      break;
    case ControlKind::Shade:
      // The shade is held as a plain QWidget with no setter for its caption, so the text travels
      // as a property, and update() makes it paint again.
      c->widget->setProperty("caption", t);
      c->widget->update();
      break;
    default:
      break;
  }
}

std::string ControlText(HWND c) {
  if (QLineEdit* e = EditOf(c)) return ToProgram(e->text());
  return c->text;
}

// Handles the list box messages. Positions count from 0, and a row that does not exist gives
// LB_ERR. Each change is wrapped in g_programmaticChange, because adding, removing or selecting
// rows may make Qt report a new selection.
LRESULT ListMessage(HWND c, QListWidget* l, UINT message, WPARAM wParam, LPARAM lParam) {
  int count = l->count();
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      QString text = FromProgram(reinterpret_cast<LPCSTR>(lParam));
      int at = count;
      if (message == LB_INSERTSTRING) {
        at = SignedIndex(wParam);
        // A position of -1, or one past the end, appends the string instead of failing.
        if (at < 0 || at > count) at = count;
      } else if (c->style & LBS_SORT) {
        // Walks past every row that sorts before or equal to the new one, ignoring case. With
        // "apple" and "Cherry" in the list, "banana" goes to row 1, and a second "apple" lands
        // after the first.
        at = 0;
        while (at < count && QString::compare(l->item(at)->text(), text, Qt::CaseInsensitive) <= 0) ++at;
      }
      ++g_programmaticChange;
      l->insertItem(at, text);
      --g_programmaticChange;
      return at;
    }
    case LB_DELETESTRING: {
      int at = SignedIndex(wParam);
      if (at < 0 || at >= count) return LB_ERR;
      ++g_programmaticChange;
      // takeItem hands the row over to the caller, so it has to be deleted here. The answer is the
      // number of rows left.
      delete l->takeItem(at);
      --g_programmaticChange;
      return l->count();
    }
    case LB_RESETCONTENT:
      ++g_programmaticChange;
      l->clear();
      --g_programmaticChange;
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETSEL: {
      int at = SignedIndex(wParam);
      if (at < 0 || at >= count) return LB_ERR;
      return l->item(at)->isSelected() ? 1 : 0;
    }
    case LB_SETSEL: {
      if (l->selectionMode() == QAbstractItemView::SingleSelection) return LB_ERR;
      // The row is in lParam here and the state in wParam. A row of -1, in 16-bit or full width,
      // means all rows.
      int at = (lParam == -1 || lParam == 0xFFFF) ? -1 : static_cast<int>(lParam);
      ++g_programmaticChange;
      if (at == -1) {
        for (int i = 0; i < count; ++i) l->item(i)->setSelected(wParam != 0);
      } else if (at >= 0 && at < count) {
        l->item(at)->setSelected(wParam != 0);
      }
      --g_programmaticChange;
      return (at >= -1 && at < count) ? 0 : LB_ERR;
    }
    case LB_SETCURSEL: {
      int at = SignedIndex(wParam);
      ++g_programmaticChange;
      // A row of -1 is the way to clear the selection, and it answers LB_ERR like any row out of
      // range; the caller must not take that as a failure to clear.
      if (at < 0 || at >= count) {
        l->clearSelection();
        l->setCurrentRow(-1);
      } else {
        // ClearAndSelect drops the other rows as well, so one row is left selected in the
        // multiple-selection modes too.
        l->setCurrentRow(at, QItemSelectionModel::ClearAndSelect);
      }
      --g_programmaticChange;
      return (at >= 0 && at < count) ? at : LB_ERR;
    }
    case LB_GETCURSEL: {
      // Qt can have a current row that is not selected, so a single-selection list answers from
      // the selection and gives LB_ERR when it is empty. The other modes answer with the current
      // row.
      if (l->selectionMode() == QAbstractItemView::SingleSelection) {
        auto selected = l->selectedItems();
        return selected.isEmpty() ? LB_ERR : l->row(selected.first());
      }
      return l->currentRow();
    }
    case LB_GETTEXT: {
      int at = SignedIndex(wParam);
      if (at < 0 || at >= count) return LB_ERR;
      std::string text = ToProgram(l->item(at)->text());
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      if (buffer) {
        // The message carries no buffer size. The caller's buffer must have room for the length
        // that LB_GETTEXTLEN gives plus one byte for the zero.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
      }
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN: {
      int at = SignedIndex(wParam);
      if (at < 0 || at >= count) return LB_ERR;
      // The length is in bytes of UTF-8 and not in characters, to match what LB_GETTEXT copies:
      // "é" counts as 2.
      return static_cast<LRESULT>(ToProgram(l->item(at)->text()).size());
    }
    case LB_GETSELCOUNT:
      if (l->selectionMode() == QAbstractItemView::SingleSelection) return LB_ERR;
      return l->selectedItems().size();
    default:
      return 0;
  }
}

// The window procedure of every control class.
LRESULT ControlProc(HWND c, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetControlText(c, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(ControlText(c), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(ControlText(c).size());
    default:
      break;
  }
  // The numbers above WM_USER mean something else to each class.
  if (QListWidget* l = ListOf(c)) return ListMessage(c, l, message, wParam, lParam);
  if (QLineEdit* e = EditOf(c)) {
    // A limit of 0 means no particular limit, which becomes 32767, the same as Qt's own default
    // for a line edit.
    if (message == EM_LIMITTEXT) e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
    return 0;
  }
  if (auto* b = ButtonOf(c)) {
    // A push button is not checkable, so asking it for its state gives 0 and setting it does
    // nothing.
    if (message == BM_GETCHECK) return b->isCheckable() && b->isChecked() ? 1 : 0;
    if (message == BM_SETCHECK && b->isCheckable()) b->setChecked(wParam != 0);
  }
  return 0;
}

// ---- Dialog keyboard --------------------------------------------------------

bool IsPushButton(HWND c) { return c && c->control == ControlKind::PushButton; }

// Asks the dialog's widget which child has its focus, which Qt remembers even while the window is
// hidden or inactive. WindowOfWidget climbs upward, so focus on an inner part of a control counts
// as that control's.
HWND FocusedItem(HWND dlg) {
  QWidget* top = dlg->widget;
  if (!top) return nullptr;
  QWidget* f = top->focusWidget();
  HWND h = f ? WindowOfWidget(f) : nullptr;
  if (h && IsControl(h) && h->parent == dlg) return h;
  return nullptr;
}

bool CanTakeFocus(HWND c) {
  // isVisibleTo asks whether the control would show once the dialog does. A plain isVisible would
  // be false for every control while CreateDialogWindow looks for the first tab stop, since the
  // dialog is still hidden.
  return c->alive && c->widget && c->enabled && c->widget->isVisibleTo(c->parent->widget) &&
         c->control != ControlKind::Static && c->control != ControlKind::Icon &&
         c->control != ControlKind::GroupBox && c->control != ControlKind::Shade;
}

// Moves to the next or previous control with WS_TABSTOP in template order, wrapping at the ends.
// The search may come back to the control it started from, so a dialog with a single tab stop
// keeps its focus.
void MoveFocus(HWND dlg, bool forward) {
  auto& items = dlg->items;
  int n = static_cast<int>(items.size());
  if (n == 0) return;
  HWND current = FocusedItem(dlg);
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (items[i] == current) at = i;
  for (int step = 1; step <= n; ++step) {
    // Adding n before the last remainder keeps the index from going negative. With 5 items,
    // forward from 4 gives 0 and backward from 0 gives (-1 % 5 + 5) % 5 = 4. With no focused item
    // the search starts at the first or the last item.
    int i = at < 0 ? (forward ? step - 1 : n - step) : ((at + (forward ? step : -step)) % n + n) % n;
    HWND c = items[i];
    if ((c->style & WS_TABSTOP) && CanTakeFocus(c)) {
      SetFocus(c);
      if (QLineEdit* e = EditOf(c)) e->selectAll();
      return;
    }
  }
}

// Acts on the first enabled control with this letter, looking from the one after the focused
// control and wrapping around. When two edits or list boxes share a letter, pressing it again
// moves on to the next.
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
      // Goes towards the end only, without wrapping: a label belongs to what follows it. When
      // nothing after it can take the focus, the key is used up without effect.
      for (int k = own + 1; k < n; ++k)
        if (CanTakeFocus(items[k])) {
          SetFocus(items[k]);
          return;
        }
      return;
    }
    if (auto* b = ButtonOf(c)) {
      // A push button is clicked without taking the focus, while radio and check boxes take it
      // first. click() follows the same route as the mouse, so the parent gets its BN_CLICKED.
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

// An id without a control is sent all the same: Escape must reach a dialog that has no Cancel
// button as IDCANCEL.
void SendCommand(HWND dlg, int id) {
  for (HWND c : dlg->items)
    if (c->id == id && c->alive && !c->enabled) return;  // a disabled button cannot be pressed
  SendMessage(dlg, WM_COMMAND, static_cast<WORD>(id), 0);
}

// Returns true when the dialog took the key.
bool DialogKey(HWND dlg, QKeyEvent* e, bool override) {
  int key = e->key();
  Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Control and Alt together are how AltGr arrives on many keyboards, and that types characters,
  // so the pair does not count as Alt.
  bool alt = (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
  // Qt's codes for the printable keys equal their upper-case ASCII codes, so the range test takes
  // letters, digits and punctuation. Everything else goes on to the focused widget.
  bool ours = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape ||
              key == Qt::Key_Return || key == Qt::Key_Enter || (alt && key > 0x20 && key < 0x7F);
  if (!ours) return false;
  // Qt asks with ShortcutOverride before it delivers the KeyPress. The key is only claimed in the
  // first round and acted on in the second, otherwise one Tab would move two controls on.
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
  else
    PressMnemonic(dlg, QChar(key).toUpper());
  return true;
}

// Expose events go to the QWindow and not to the widget, so the record is found through the native
// handle. A widget without a native window of its own has a null handle and does not match.
HWND NormalWindowOfQWindow(QObject* object) {
  for (Window* w : g_live)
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
        // The application's filter also sees the key when Qt delivers it to the QWindow. That one
        // passes through, and the key is handled when it comes to the widget.
        if (!widget) return false;
        HWND top = WindowOfWidget(widget->window());
        if (!top || top->kind != WindowKind::Dialog || !top->alive) return false;
        return DialogKey(top, static_cast<QKeyEvent*>(event), event->type() == QEvent::ShortcutOverride);
      }
      case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(object);
        // Notes the focus whichever way it moved, by mouse, by Qt or by SetFocus, and lets the
        // widget have the event too.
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

// ---- Window records and widgets ------------------------------------------

// The widgets of the last few destroyed top-level windows stay, hidden: a
// dialog ends on a key's press, and the release (or whatever else another X
// client still sends to that window) must not find the window gone, which
// some clients take as a fatal error, leaving the key pressed.
std::deque<QPointer<QWidget>> g_graveyard;
constexpr std::size_t kGraveyardSize = 8;

// The last step of destroying a window. A top-level widget is hidden and parked; a child's widget
// stays with its Qt parent and goes when that one does.
void Bury(HWND hwnd) {
  Retire(hwnd);
  if (g_focus == hwnd) g_focus = nullptr;
  if (hwnd->widget && IsTopLevel(hwnd)) {
    hwnd->widget->hide();
    g_graveyard.push_back(hwnd->widget);
    while (g_graveyard.size() > kGraveyardSize) {
      // The entry may already be null if Qt deleted the widget in the meantime. deleteLater is
      // used because one of the widget's own event handlers may still be running further up the
      // stack.
      if (QWidget* old = g_graveyard.front()) old->deleteLater();
      g_graveyard.pop_front();
    }
  }
}

void SetTransientParent(QWidget* widget, HWND owner) {
  HWND top = TopLevelOf(owner);
  if (!top || !top->widget || !widget) return;
  // winId() makes Qt create the native window. Before that windowHandle() is null, and there would
  // be nothing to link.
  widget->winId();
  top->widget->winId();
  if (widget->windowHandle() && top->widget->windowHandle())
    widget->windowHandle()->setTransientParent(top->widget->windowHandle());
}

QRect AvailableScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// Windows' MulDiv: rounded to the nearest.
int MulDiv(int value, int numerator, int denominator) {
  // The product is formed in 64 bits so it cannot overflow. Half the denominator is added before
  // dividing, and negative values are mirrored so that they round alike: 7 * 9 / 4 = 15.75 gives
  // 16, and -7 gives -16.
  long long p = static_cast<long long>(value) * numerator;
  return static_cast<int>(p >= 0 ? (p + denominator / 2) / denominator
                                 : -((-p + denominator / 2) / denominator));
}

QFont DialogFont(const DialogTemplate* t) {
  // The system font is used when the template names no font or asks for "System" itself.
  if (!(t->style & DS_SETFONT) || !t->faceName || strcasecmp(t->faceName, "System") == 0)
    return SystemDialogFont();
  QString face = FromProgram(t->faceName);
  QFont font;
  if (face.compare("MS Sans Serif", Qt::CaseInsensitive) == 0 ||
      face.compare("Helv", Qt::CaseInsensitive) == 0 ||
      face.compare("MS Shell Dlg", Qt::CaseInsensitive) == 0 ||
      face.compare("Arial", Qt::CaseInsensitive) == 0)
    font = QFont("Liberation Sans");
  else if (face.compare("Courier", Qt::CaseInsensitive) == 0 ||
           face.compare("Courier New", Qt::CaseInsensitive) == 0)
    font = QFont("Liberation Mono");
  else if (face.compare("Tms Rmn", Qt::CaseInsensitive) == 0 ||
           face.compare("Times New Roman", Qt::CaseInsensitive) == 0)
    font = QFont("Liberation Serif");
  else
    font = QFont(face);
  // Points become pixels at a fixed 96 dots per inch, whatever the real screen has, so that a
  // dialog keeps its proportions: 8 points are 768 / 72, rounded to 11 pixels.
  font.setPixelSize(std::max(6, MulDiv(t->pointSize > 0 ? t->pointSize : 8, 96, 72)));
  return font;
}

void BaseUnitsOf(const QFont& font, int* x, int* y) {
  QFontMetrics m(font);
  static const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The average over the alphabet, truncated: 8 for the system font, as the
  // Windows 3.1 system font's own average width.
  *x = std::max(1, m.horizontalAdvance(alphabet) / 52);
  *y = std::max(1, m.height());
}

// Finds the first live control with this id in template order, so a later one with the same id is
// not reached this way. A dead dialog or an unknown id gives null.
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
  // The parent and the instance must be set before MakeControlWidget runs: a multicolumn list box
  // measures the parent's font, and an icon loads its picture from the instance.
  c->parent = dlg;
  c->instance = dlg->instance;
  c->enabled = !(item.style & WS_DISABLED);
  QWidget* w = MakeControlWidget(c, parent);
  c->widget = w;
  w->setFont(dlg->font);
  // Template units are a quarter of the font's average width and an eighth of its height. With
  // base units 8 and 16, a button of 40 by 14 is 80 by 28 pixels.
  w->setGeometry(MulDiv(item.x, dlg->baseX, 4), MulDiv(item.y, dlg->baseY, 8), MulDiv(item.cx, dlg->baseX, 4),
                 MulDiv(item.cy, dlg->baseY, 8));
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
  // The order of this list is the template's, and Tab, the mnemonics and FindItem all follow it.
  dlg->items.push_back(c);
  return c;
}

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

  Qt::WindowFlags flags = Qt::Dialog;
  if (t->style & WS_CAPTION) {
    // CustomizeWindowHint turns off the buttons that Qt would add by itself, so a close button
    // appears only when the template has WS_SYSMENU.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  auto* w = new DialogWidget(d, flags);
  d->widget = w;
  w->setFont(d->font);
  w->setWindowTitle(FromProgram(d->text.c_str()));
  w->setAutoFillBackground(true);
  QPalette palette = w->palette();
  bool bwcc =
      strcasecmp(d->className.c_str(), "bordlg") == 0 || strcasecmp(d->className.c_str(), "BorDlg_Gray") == 0;
  palette.setColor(QPalette::Window, bwcc ? QColor(192, 192, 192) : QColor(255, 255, 255));
  w->setPalette(palette);
  QSize size(MulDiv(t->cx, d->baseX, 4), MulDiv(t->cy, d->baseY, 8));
  w->setFixedSize(size);
  // The template's place counts from the owner's client area when the owner is visible, and from
  // the corner of the available screen otherwise.
  QPoint origin = AvailableScreen().topLeft();
  if (HWND top = TopLevelOf(owner); top && top->widget && top->kind == WindowKind::Normal && top->visible)
    origin = top->widget->mapToGlobal(QPoint(0, 0));
  else if (top && top->widget && top->visible)
    origin = top->widget->geometry().topLeft();
  QRect place(origin + QPoint(MulDiv(t->x, d->baseX, 4), MulDiv(t->y, d->baseY, 8)), size);
  QRect screen = AvailableScreen();
  // Right and bottom are corrected first, left and top last, so a dialog larger than the screen
  // ends with its top left corner in view.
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
  // The procedure gets the first tab stop in wParam. A nonzero answer lets the focus go there;
  // zero means that the procedure has placed it itself. It may also end or destroy the dialog
  // during this call, so alive is tested before going on.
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
  // While the window was hidden SetFocus could only mark a focus child. Now that the window is up,
  // that child is given the focus for real.
  if (QWidget* f = d->widget->focusWidget()) f->setFocus(Qt::ActiveWindowFocusReason);
}

// ---- The queue --------------------------------------------------------------

enum class Got { Message, Quit, Ended, Aborted };

// WM_QUIT passes every filter, or a loop that reads for one window could not be ended. Limits of 0
// and 0 mean all messages; otherwise both ends are included. A window filter matches that window
// alone, not its children.
bool Matches(const MSG& m, HWND hwnd, UINT low, UINT high) {
  if (m.message == WM_QUIT) return true;
  if (hwnd && m.hwnd != hwnd) return false;
  if ((low || high) && (m.message < low || m.message > high)) return false;
  return true;
}

// Looks in creation order, so a parent paints before its children. Hidden windows keep their
// invalid region until they are shown.
HWND FirstInvalidWindow(HWND filter) {
  for (Window* w : g_live)
    if (w->kind == WindowKind::Normal && w->visible && !w->invalid.isEmpty() && (!filter || filter == w))
      return w;
  return nullptr;
}

// Takes the oldest message that fits and leaves the others in order. With remove false the message
// stays in the queue, which is what PeekMessage needs.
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

// Tells whether NextMessage would return something, without taking it. Its tests must stay the
// same as NextMessage's: if this said yes where the other finds nothing, the loop would spin.
bool HaveWork(Window* modal, HWND hwnd, UINT low, UINT high) {
  if (g_endRun || (modal && modal->ended)) return true;
  for (const MSG& m : g_queue)
    if ((!m.hwnd || Live(m.hwnd)) && Matches(m, hwnd, low, high)) return true;
  return FirstInvalidWindow(hwnd) != nullptr;
}

// Lets Qt deliver what it has without waiting; true when that gave us work.
bool PumpQt(Window* modal, HWND hwnd, UINT low, UINT high) {
  for (int round = 0; round < 3; ++round) {
    // processEvents does not carry out deleteLater by itself, and Qt's own exec loop does not run
    // here, so those deletions are delivered by hand. Handling events can raise further ones,
    // hence up to three rounds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (HaveWork(modal, hwnd, low, high)) return true;
  }
  return false;
}

// The one source of messages for all loops. It tries in turn the end of the run, the modal
// dialog's end flag, the queue and the invalid windows, and lets Qt run only after these. So a
// WM_PAINT waits until no queued message fits, and an ended dialog takes no further message.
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
    // In a scripted run there is no user to wait for. When everything is quiet the script takes
    // its next action, and when it has none left the run is ended, so the wait below is not
    // reached.
    if (automation::Active()) {
      if (!automation::RunIdleAction(modal)) RequestEndOfRun();
      continue;
    }
    // Sleeps until a Qt event or a call of Wake, then starts over from the top.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// The loop of a modal dialog or message box: until its end flag is set.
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

void ActivateOwner(HWND owner) {
  HWND top = TopLevelOf(owner);
  if (top && top->alive && top->widget && top->visible) top->widget->activateWindow();
}

// Runs a created dialog modally over its owner and destroys it; returns the
// value given to EndDialog, -1 when the run was ended from outside.
int RunDialog(HWND d, HWND owner) {
  HWND top = TopLevelOf(owner);
  // The owner is enabled again only if this call disabled it. For a message box over an owner that
  // is already disabled, the inner call must not switch it back on too early.
  bool ownerWasEnabled = top && top->alive && top->enabled;
  if (ownerWasEnabled) EnableWindow(top, FALSE);
  // A procedure may call EndDialog while handling WM_INITDIALOG; the dialog then does not appear
  // and its result is returned directly.
  if (d->alive && !d->ended) {
    ShowDialogWidget(d);
    RunModalLoop(d);
  }
  int result = d->ended ? d->result : -1;
  // The owner is enabled before the dialog is destroyed, so that it can take the activation when
  // the dialog goes away.
  if (ownerWasEnabled && Live(top)) EnableWindow(top, TRUE);
  if (Live(d)) DestroyWindow(d);
  ActivateOwner(owner);
  return result;
}

LRESULT DefDialogProc(HWND d, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // WM_CLOSE does not close the dialog: it becomes the Cancel command, and the dialog
      // procedure decides whether to call EndDialog.
      PostMessage(d, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_SETTEXT:
      SetWindowText(d, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    default:
      return 0;
  }
}

// Every message ends here, sent or dispatched, and goes by the kind of window. A dialog's
// procedure is asked first, and when it answers zero the defaults below take over.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (hwnd->kind) {
    case WindowKind::Normal:
      return hwnd->proc ? hwnd->proc(hwnd, message, wParam, lParam)
                        : DefWindowProc(hwnd, message, wParam, lParam);
    case WindowKind::Dialog: {
      if (hwnd->dlgProc) {
        BOOL handled = hwnd->dlgProc(hwnd, message, wParam, lParam);
        // For WM_INITDIALOG zero is an answer too, about the focus, and must not fall through to
        // the defaults.
        if (message == WM_INITDIALOG) return handled;
        if (handled) return handled;
      } else if (message == WM_INITDIALOG) {
        return TRUE;
      }
      if (message == WM_GETTEXT)
        return CopyOut(hwnd->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
      return DefDialogProc(hwnd, message, wParam, lParam);
    }
    case WindowKind::Control:
      return ControlProc(hwnd, message, wParam, lParam);
  }
  return 0;
}

QRgb BrushColor(HBRUSH brush) {
  auto value = reinterpret_cast<std::uintptr_t>(brush);
  // Small handle values are not brushes but a system colour's number plus one, as WNDCLASS allows.
  // COLOR_BTNFACE is 15, comes as 16 and gives light gray.
  if (value > 0 && value <= 32) {
    // A system colour + 1. Window 3.1's defaults for the few the program names.
    switch (value - 1) {
      case 0:   // COLOR_SCROLLBAR
      case 15:  // COLOR_BTNFACE
        return qRgb(192, 192, 192);
      case 1:  // COLOR_BACKGROUND
        return qRgb(0, 128, 128);
      case 6:  // COLOR_WINDOWFRAME
      case 8:  // COLOR_WINDOWTEXT
        return qRgb(0, 0, 0);
      default:  // COLOR_WINDOW and the rest
        return qRgb(255, 255, 255);
    }
  }
  if (brush == GetStockObject(WHITE_BRUSH)) return qRgb(255, 255, 255);
  if (brush == GetStockObject(LTGRAY_BRUSH)) return qRgb(192, 192, 192);
  if (brush == GetStockObject(GRAY_BRUSH)) return qRgb(128, 128, 128);
  if (brush == GetStockObject(BLACK_BRUSH)) return qRgb(0, 0, 0);
  // For a brush that the program created only its colour is used here; a pattern is filled as
  // plain colour.
  LOGBRUSH lb{};
  if (GetObject(brush, sizeof lb, &lb) > 0)
    return qRgb(GetRValue(lb.lbColor), GetGValue(lb.lbColor), GetBValue(lb.lbColor));
  return qRgb(255, 255, 255);
}

bool IsNullBrush(HBRUSH brush) { return !brush || brush == GetStockObject(NULL_BRUSH); }

QRegion g_eraseRegion;  // of the paint in progress

}  // namespace

// ---- Layer internals -------------------------------------------------------

QWidget* WidgetOfWindow(HWND hwnd) {
  // Gives the widget of the enclosing top-level window, not that of the control or child passed
  // in.
  HWND top = TopLevelOf(hwnd);
  return top && top->alive ? top->widget.data() : nullptr;
}

// Climbs the widget's parents until one belongs to a live record, so the inner widgets of a list
// box lead to the list box. Widgets of destroyed windows give null, as their records are no longer
// live.
HWND WindowOfWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    for (Window* r : g_live)
      if (r->widget == w) return r;
  }
  return nullptr;
}

// Returns a copy, so a caller can destroy windows while it walks the list.
std::vector<HWND> LiveWindows() { return g_live; }

const std::vector<HWND>& OpenModals() { return g_modals; }

// Picks the bold pixel size from 10 to 20 whose line height is nearest to 16. On a tie the smaller
// one stays: if 13 gives 15 and 14 gives 17, the answer is 13. It is measured once, at the first
// call, which needs an application for the font metrics.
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

void RequestEndOfRun() {
  g_endRun = true;
  Wake();
}
bool EndOfRunRequested() { return g_endRun; }

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  // The offscreen platform is chosen only when the environment names none, so a setting from
  // outside wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for its whole life, so they must be static and
  // not locals.
  static int argc = 1;
  static char name[] = "korvelt";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  // Without this Qt would ask the application to quit when its last window closes; here the end of
  // the program is decided by WM_QUIT.
  app->setQuitOnLastWindowClosed(false);
}

HINSTANCE MakeInstance(const ResourceTable& resources) {
  g_instances.push_back(std::make_unique<Instance>());
  g_instances.back()->resources = &resources;
  // One filter serves all instances. It is the application's child, and g_filter becomes null when
  // the application goes, so a new application gets a filter of its own. Call this after
  // EnsureApplication, or no filter is installed.
  if (HasWidgets() && !g_filter) {
    g_filter = new EventFilter;
    g_filter->setParent(qApp);
    qApp->installEventFilter(g_filter);
  }
  return g_instances.back().get();
}

// Puts the layer back to its start without sending WM_DESTROY to anyone. Instances and loaded
// icons stay. With keepRecords the old window records remain readable for code that still holds
// their handles.
void ResetUserState(bool keepRecords) {
  // Retire removes entries from g_live, so the loop walks a copy.
  std::vector<Window*> live = g_live;
  for (Window* w : live) {
    // Retired before the widget is touched, so that events raised by hiding and deleting find
    // alive false and do not reach the program.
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
  // The records may go only now: the widgets and their signal handlers hold bare pointers to them.
  if (!keepRecords) g_windows.clear();
  g_classes.clear();
  g_queue.clear();
  g_modals.clear();
  g_windowDCs.clear();
  g_focus = nullptr;
  g_endRun = false;
  g_eraseRegion = QRegion();
  g_cursor = &g_arrowCursor;
  if (HasWidgets())
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// ---- Resources ---------------------------------------------------------------

const ResourceTable* InstanceResources(HINSTANCE hInstance) {
  return hInstance ? hInstance->resources : nullptr;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name) {
  const ResourceTable* r = InstanceResources(hInstance);
  // Templates are found by name, without regard to case; a numeric resource id finds nothing.
  if (!r || !name || IS_INTRESOURCE(name)) return nullptr;
  for (int i = 0; i < r->dialogCount; ++i)
    if (r->dialogs[i].name && strcasecmp(r->dialogs[i].name, name) == 0) return &r->dialogs[i];
  return nullptr;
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
  // A child cannot exist without a live parent. For an overlapped or popup window the parent is
  // just an owner, and a dead one is treated as none further down.
  if ((style & WS_CHILD) && !Live(parent)) return nullptr;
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
      // A default x brings the default y with it, whatever y the caller passed, and a default
      // width does the same for the height. On a screen of 1600x800 at the origin the window gets
      // the place 200,100 and the size 1200x600.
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
  if (!(style & WS_CHILD)) {
    flags = Qt::Window;
    if (popup && !(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
  }
  auto* widget = new ClientWidget(w, parentWidget, flags);
  w->widget = widget;
  widget->setWindowTitle(FromProgram(w->text.c_str()));
  if (w->cursor) widget->setCursor(QCursor(w->cursor->shape));
  if (HICON icon = cls->wc.hIcon; icon && !icon->image.isNull())
    widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
  // Qt's widget and the image are at least one pixel each way, while WM_CREATE and the first
  // WM_SIZE report the size asked for, which may be 0.
  widget->setGeometry(x, y, std::max(1, width), std::max(1, height));
  if (!(style & WS_CHILD)) SetTransientParent(widget, w->parent);
  w->image = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  w->image.fill(Qt::white);
  InvalidateAll(w, true);

  CREATESTRUCT cs{param,      w->instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className,   0};
  // An answer of -1 cancels the creation. The procedure may also have destroyed the window itself,
  // so alive is tested after each message before the window is used again.
  if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (w->alive) DestroyWindow(w);
    return nullptr;
  }
  if (!w->alive) return nullptr;  // it closed itself while it was being made
  // Noted before the message goes out, so that the resize event which Qt raises when the window is
  // shown does not repeat a WM_SIZE for the same size.
  w->sentWidth = width;
  w->sentHeight = height;
  SendMessage(w, WM_SIZE, 0, MAKELPARAM(width, height));
  if (!w->alive) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
  return w->alive ? w : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!Live(hwnd)) return FALSE;
  // Owned top-level windows go first, then the window tells its procedure,
  // then its children.
  for (HWND owned : LiveWindows())
    if (owned->parent == hwnd && IsTopLevel(owned) && owned->kind != WindowKind::Dialog) DestroyWindow(owned);
  // Modal dialogs are left out: their RunDialog is still on the stack and destroys them when their
  // loop ends.
  for (HWND owned : LiveWindows())
    if (owned->parent == hwnd && owned->kind == WindowKind::Dialog && !owned->modal) DestroyWindow(owned);
  if (hwnd->modal) {
    // A modal dialog destroyed under its loop: the loop ends with it.
    hwnd->ended = true;
  }
  if (hwnd->widget && IsTopLevel(hwnd)) hwnd->widget->hide();
  hwnd->visible = false;
  // The window is still live here, so its procedure can read its controls and children. They are
  // retired afterwards, when the message has returned.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : LiveWindows())
    if (child->parent == hwnd && !IsTopLevel(child)) {
      // Child windows with a procedure are told; controls have none of the program's and are
      // simply retired.
      if (child->kind == WindowKind::Normal) SendMessage(child, WM_DESTROY, 0, 0);
      Retire(child);
      if (g_focus == child) g_focus = nullptr;
    }
  Bury(hwnd);
  Wake();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Live(hwnd) ? TRUE : FALSE; }

// Returns whether the window was visible before and not whether the call worked. changed notes
// whether Qt has anything to do, so that showing a window again in the same state does not run
// Qt's events.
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
      // A child has no minimized state of its own and is simply shown.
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
          if (QScreen* screen = w->screen()) w->setGeometry(screen->availableGeometry());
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
  // Done when a hidden window becomes visible: its content is due for painting, and the automation
  // layer hears of it.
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

// Paints at once, ahead of the queue. It goes through DispatchMessage and not straight to the
// procedure, because the beganPaint bookkeeping that clears an unanswered paint is done there.
void UpdateWindow(HWND hwnd) {
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal || !hwnd->visible || hwnd->invalid.isEmpty()) return;
  MSG m{hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
  DispatchMessage(&m);
}

// Changes the text directly and sends no WM_SETTEXT. The default procedures answer WM_SETTEXT by
// calling this function, so sending it from here would go round in circles.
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

// Left and top are 0. The size is the widget's, which can be ahead of the image's while an open DC
// holds up a resize.
void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (!Live(hwnd) || !hwnd->widget) return;
  QSize s = hwnd->widget->size();
  rect->right = static_cast<std::int16_t>(s.width());
  rect->bottom = static_cast<std::int16_t>(s.height());
}

HWND SetFocus(HWND hwnd) {
  HWND previous = GetFocus();
  if (!hwnd) {
    if (HasWidgets() && QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    g_focus = nullptr;
    return previous;
  }
  // A disabled window does not get the focus, and the call then changes nothing.
  if (!Live(hwnd) || !hwnd->widget || !hwnd->enabled) return previous;
  hwnd->widget->setFocus(Qt::OtherFocusReason);
  // Set here as well, because Qt sends its focus event only when the window is active, and
  // GetFocus must give the new window at once.
  g_focus = hwnd;
  return previous;
}

HWND GetFocus() { return Live(g_focus) ? g_focus : nullptr; }

// Returns whether the window was disabled before the call, so the caller can put the old state
// back. Disabling the window that has the focus also clears g_focus.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!Live(hwnd)) return FALSE;
  BOOL wasDisabled = hwnd->enabled ? FALSE : TRUE;
  hwnd->enabled = enable != 0;
  if (hwnd->widget) hwnd->widget->setEnabled(hwnd->enabled);
  if (!hwnd->enabled && g_focus == hwnd) g_focus = nullptr;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return Live(hwnd) && hwnd->enabled ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND hwnd) {
  if (!Live(hwnd)) return FALSE;
  // A child shows only if every parent up to its top-level window does. The climb stops there,
  // since what lies above is an owner and not a container.
  for (HWND h = hwnd; h; h = IsTopLevel(h) ? nullptr : h->parent)
    if (!h->visible) return FALSE;
  return TRUE;
}
HWND GetParent(HWND hwnd) { return Live(hwnd) ? hwnd->parent : nullptr; }

BOOL BringWindowToTop(HWND hwnd) {
  QWidget* w = WidgetOfWindow(hwnd);
  if (!w) return FALSE;
  if (QGuiApplication::platformName() != "offscreen") w->raise();
  w->activateWindow();
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Live(hwnd)) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Painting nothing still matters: BeginPaint erases the background and empties the invalid
      // region, so the window does not ask again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      if (hwnd->kind != WindowKind::Normal || IsNullBrush(hwnd->background)) return 0;
      // The region is set by BeginPaint for the length of this message. At other times it is
      // empty, and a WM_ERASEBKGND sent by the program fills nothing.
      FillRegion(hwnd->image, g_eraseRegion, BrushColor(hwnd->background));
      return 1;
    }
    case WM_SETTEXT:
      SetWindowText(hwnd, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return GetWindowText(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLength(hwnd);
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      (void)wParam;
      return 0;
  }
}

// ---- Messages ----------------------------------------------------------------

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MSG m{};
  Got got = NextMessage(&m, nullptr, hwnd, filterMin, filterMax);
  if (msg) *msg = m;
  // False for WM_QUIT and also when the run is ended from outside, so the usual while loop around
  // GetMessage ends in both cases.
  return got == Got::Message ? TRUE : FALSE;
}

// Does not wait: Qt's events are handled once, and only when the queue has nothing that fits. A
// WM_PAINT found here is not used up by PM_REMOVE; it comes again until the window has been
// painted or validated.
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

// Makes no WM_CHAR; keys reach the program as WM_KEYDOWN and WM_KEYUP.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  // Messages without a window, WM_QUIT among them, and messages whose window has died since are
  // dropped.
  if (!msg || !Live(msg->hwnd)) return 0;
  HWND hwnd = msg->hwnd;
  // Cleared before the procedure runs and set by BeginPaint, so that afterwards it tells whether
  // this very WM_PAINT was answered.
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

// A null window is accepted and makes a message for the loop itself. For a live window the message
// is queued and quietly dropped if the window dies before its turn.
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
  // Goes to the end of the queue, so messages posted earlier come first. Repaints do not, since
  // they wait until no queued message fits.
  g_queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {0, 0}});
  Wake();
}

// ---- Painting -------------------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal) return nullptr;
  // Catches up on a resize that came while a DC was open, before a new DC binds to the image.
  if (hwnd->dcCount == 0 && hwnd->resizePending) ReallocImage(hwnd);
  QRegion region = hwnd->invalid.intersected(hwnd->image.rect());
  QRect box = region.boundingRect();
  bool erase = hwnd->erase;
  // The region and flag are cleared before any program code runs, so what the program invalidates
  // while it paints is kept for the next WM_PAINT.
  hwnd->invalid = QRegion();
  hwnd->erase = false;
  hwnd->beganPaint = true;
  if (erase) {
    // Saved and put back because an erase handler may cause another window to paint, which sets
    // the same variable.
    QRegion saved = g_eraseRegion;
    g_eraseRegion = region;
    paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, 0, 0) ? FALSE : TRUE;
    g_eraseRegion = saved;
  }
  // The erase handler may have destroyed the window.
  if (!Live(hwnd)) return nullptr;
  // While this count is above zero the image is not replaced, because the DC made below draws into
  // it. EndPaint or ReleaseDC must follow to bring it down again.
  ++hwnd->dcCount;
  HDC dc = CreateImageTargetDC(&hwnd->image);
  paint->hdc = dc;
  paint->rcPaint = RECT{static_cast<std::int16_t>(box.left()), static_cast<std::int16_t>(box.top()),
                        static_cast<std::int16_t>(box.left() + box.width()),
                        static_cast<std::int16_t>(box.top() + box.height())};
  if (dc) g_windowDCs[dc] = hwnd;
  return dc;
}

namespace {
// The common end of EndPaint and ReleaseDC. It deletes the DC, even when the window died in
// between, asks Qt to show the changed part and, with the last DC closed, carries out a resize
// that had to wait. An empty rectangle stands for the whole window.
void FinishDC(HWND hwnd, HDC hdc, const QRect& changed) {
  if (hdc) {
    g_windowDCs.erase(hdc);
    DeleteDC(hdc);
  }
  if (!Live(hwnd)) return;
  if (hwnd->dcCount > 0) --hwnd->dcCount;
  hwnd->paintedOnce = true;
  if (hwnd->widget) {
    if (changed.isEmpty())
      hwnd->widget->update();
    else
      hwnd->widget->update(changed);
  }
  if (hwnd->dcCount == 0 && hwnd->resizePending) {
    ReallocImage(hwnd);
    InvalidateAll(hwnd, true);
  }
}
}  // namespace

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return;
  const RECT& r = paint->rcPaint;
  FinishDC(hwnd, paint->hdc, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    // A one-pixel image stands in for the screen, and nothing drawn on it is seen. It is listed
    // with a null window so that ReleaseDC can delete it.
    HDC dc = CreateImageDC(1, 1);  // the screen: only for compatible contexts
    if (dc) g_windowDCs[dc] = nullptr;
    return dc;
  }
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal) return nullptr;
  if (hwnd->dcCount == 0 && hwnd->resizePending) ReallocImage(hwnd);
  ++hwnd->dcCount;
  HDC dc = CreateImageTargetDC(&hwnd->image);
  if (dc) g_windowDCs[dc] = hwnd;
  return dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto it = g_windowDCs.find(hdc);
  if (it == g_windowDCs.end()) return 0;
  HWND owner = it->second;
  if (!owner) {
    g_windowDCs.erase(it);
    DeleteDC(hdc);
    return 1;
  }
  // The window that was noted when the DC was made is the one that counts, whatever handle the
  // caller passes. What was drawn is not known here, so the whole window is shown anew.
  FinishDC(owner == hwnd ? hwnd : owner, hdc, QRect());
  return 1;
}

// Rectangles add up until the next paint, and no rectangle means the whole window. A null window
// means all normal windows. The erase wish also adds up: passing FALSE does not take back an
// earlier TRUE.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto one = [&](Window* w) {
    if (w->kind != WindowKind::Normal || !w->alive) return;
    if (rect)
      w->invalid += QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    else
      w->invalid = QRegion(0, 0, std::max(1, w->image.width()), std::max(1, w->image.height()));
    if (erase) w->erase = true;
  };
  if (!hwnd) {
    for (Window* w : g_live) one(w);
  } else if (Live(hwnd)) {
    one(hwnd);
  }
  Wake();
}

// Removes an area from what is due for painting; the erase flag stays as it is.
void ValidateRect(HWND hwnd, const RECT* rect) {
  if (!Live(hwnd) || hwnd->kind != WindowKind::Normal) return;
  if (rect)
    hwnd->invalid -= QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  else
    hwnd->invalid = QRegion();
}

// ---- Dialogs ---------------------------------------------------------------------

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc) {
  const DialogTemplate* t = FindDialogTemplate(instance, templateName);
  if (!t || !HasWidgets() || g_endRun) return -1;
  std::string name = t->name ? t->name : "";
  automation::NoteDialog(name);
  const automation::Script::Step* step = nullptr;
  if (automation::Active()) {
    // In a scripted run the script must have a step for this dialog. Without one the dialog is not
    // opened and the caller gets -1, as if it could not be made.
    step = automation::TakeStep(automation::Script::Step::Kind::Dialog, name);
    if (!step) return -1;
  }
  HWND d = CreateDialogWindow(instance, t, Live(owner) ? owner : nullptr, dialogProc, 0);
  // Stored after WM_INITDIALOG has run, so the script's action meets a dialog that the program has
  // already filled in.
  if (step && step->act) d->pendingAction = step->act;
  // The owner is tested once more because the dialog procedure ran during the creation and may
  // have destroyed it.
  return RunDialog(d, Live(owner) ? owner : nullptr);
}

// Only hides the dialog and sets its flag and result. The procedure runs on to its end and can
// still read the controls; the modal loop then sees the flag, and RunDialog destroys the window. A
// second call replaces the result.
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

// Checks one button of an id range and clears the others. For 101 to 103 with 102, the buttons 101
// and 103 are cleared and 102 is set. A checkId outside the range clears them all.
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
  // The width is in the low word and the height in the high word, so 8 by 16 gives 0x00100008.
  // These values serve where there is no application to measure a font with.
  if (!HasWidgets()) return static_cast<LONG>(MAKELPARAM(8, 16));
  int x, y;
  BaseUnitsOf(SystemDialogFont(), &x, &y);
  return static_cast<LONG>(MAKELPARAM(x, y));
}

// Converts in place with the same base units and rounding as MakeControl, so a rectangle in
// template units lands exactly where a control of that size would.
BOOL MapDialogRect(HWND hDlg, RECT* rect) {
  if (!Live(hDlg) || hDlg->kind != WindowKind::Dialog || !rect) return FALSE;
  rect->left = static_cast<std::int16_t>(MulDiv(rect->left, hDlg->baseX, 4));
  rect->right = static_cast<std::int16_t>(MulDiv(rect->right, hDlg->baseX, 4));
  rect->top = static_cast<std::int16_t>(MulDiv(rect->top, hDlg->baseY, 8));
  rect->bottom = static_cast<std::int16_t>(MulDiv(rect->bottom, hDlg->baseY, 8));
  return TRUE;
}

// ---- Message boxes ---------------------------------------------------------------

namespace {

struct BoxButton {
  int id;
  const char* text;
};

// The low four bits of the style choose the set. The order is the order on screen and the one that
// the default button's number counts in, and MessageBoxProc accepts the ids of the same list.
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

// Closes the box for the id of a button that it has. Other commands are taken and ignored, so
// Escape does nothing in a Yes and No box.
BOOL MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  int id = LOWORD(static_cast<LPARAM>(wParam));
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
      // SP_CustomBase is no real icon and stands for "none"; the caller then leaves the icon out.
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
  // A box has no template, so this field holds its message text.
  d->templateName = text;
  d->font = SystemDialogFont();
  BaseUnitsOf(d->font, &d->baseX, &d->baseY);
  auto* w = new DialogWidget(d, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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
  label->setTextFormat(Qt::PlainText);
  label->setText(FromProgram(text.c_str()));
  row->addWidget(label, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  outer->addLayout(buttons);
  std::vector<BoxButton> list = BoxButtons(style);
  // Bits 8 to 11 of the style give the default button, counted from 0: 0x100 means the second. The
  // number is held to the last button, so asking for a third in a box of two gives the second.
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
    // The layout places the buttons and overrides the geometry from MakeControl, so the usual size
    // of 40 by 14 units is set as a minimum. A longer caption can still widen the button.
    c->widget->setMinimumSize(MulDiv(40, d->baseX, 4), MulDiv(14, d->baseY, 8));
    buttons->addWidget(c->widget);
  }
  buttons->addStretch(1);
  w->adjustSize();
  w->setFixedSize(w->sizeHint());
  // The box is centered on the owner's frame when the owner is visible, and on the available
  // screen otherwise.
  QRect area = AvailableScreen();
  if (HWND top = TopLevelOf(owner); top && top->widget && top->visible) area = top->widget->frameGeometry();
  QRect place(QPoint(0, 0), w->size());
  place.moveCenter(area.center());
  w->move(place.topLeft());
  SetTransientParent(w, owner);
  SetFocus(d->items[defaultIndex]);
  return d;
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "Error";
  // With no window system, or in console mode without a script, the text goes to the error output
  // and counts as confirmed.
  if (!HasWidgets() || (automation::Console() && !automation::Active())) {
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
    std::fflush(stderr);
    return IDOK;
  }
  if (g_endRun) return IDCANCEL;
  if (!Live(owner)) owner = nullptr;
  const automation::Script::Step* step = nullptr;
  std::size_t noted = 0;
  if (automation::Active()) {
    step = automation::TakeStep(automation::Script::Step::Kind::MessageBox, t);
    // The box is noted even when the script has no answer for it. It then counts as cancelled and
    // is not opened.
    noted = automation::NoteMessageBox({t, c, style, owner, step ? step->answer : IDCANCEL});
    if (!step) return IDCANCEL;
  }
  HWND box = CreateMessageBoxWindow(owner, t, c, style);
  if (step) {
    int answer = step->answer;
    // The scripted answer clicks the real button, so it takes the same way as a user's click. If
    // the box has no such button, the answer is given to EndDialog directly.
    box->pendingAction = [answer](HWND b) {
      if (HWND button = FindItem(b, answer); button && ButtonOf(button))
        ButtonOf(button)->click();
      else
        EndDialog(b, answer);
    };
  }
  int result = RunDialog(box, owner);
  // -1 means that the run or the loop was ended from outside, and a caller of MessageBox knows
  // only button ids, so it is told Cancel.
  if (result == -1) result = IDCANCEL;
  if (automation::Active()) automation::NoteMessageBoxAnswer(noted, result);
  return result;
}

BOOL MessageBeep(UINT) {
  if (HasWidgets()) QApplication::beep();
  automation::NoteBeep();
  return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return &g_arrowCursor;
  // The system cursors are numbers passed in place of a name: 32514 is the wait cursor, 32513 the
  // text beam and 32515 the cross. A cursor asked for by a real name gives the arrow.
  switch (reinterpret_cast<std::uintptr_t>(name)) {
    case 32514:
      return &g_waitCursor;
    case 32513:
      return &g_ibeamCursor;
    case 32515:
      return &g_crossCursor;
    default:
      return &g_arrowCursor;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  if (HasWidgets()) {
    // True for every shape but the arrow, which is then laid over the whole application. The
    // arrow, or no cursor, takes that away again, so each window shows its own.
    bool wait = cursor && cursor->shape != Qt::ArrowCursor;
    if (wait) {
      // Qt stacks override cursors. Changing the top one, where there is one, keeps the stack at a
      // single entry.
      if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(cursor->shape));
      else
        QApplication::setOverrideCursor(QCursor(cursor->shape));
    } else {
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
  }
  return previous;
}

HCURSOR CurrentCursor() { return g_cursor; }

// Icons are decoded once and then found by name alone, so two instances with an icon of the same
// name share the first one loaded. An icon that cannot be decoded is kept too, with a null image.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  const ResourceTable* r = InstanceResources(instance);
  if (!r || !name || IS_INTRESOURCE(name)) return nullptr;
  for (auto& icon : g_icons)
    if (strcasecmp(icon->name.c_str(), name) == 0) return icon.get();
  for (int i = 0; i < r->iconCount; ++i) {
    const BinaryResource& res = r->icons[i];
    if (!res.name || strcasecmp(res.name, name) != 0) continue;
    auto icon = std::make_unique<Icon>();
    icon->name = res.name;
    icon->image = QImage::fromData(res.data, static_cast<int>(res.size), "ICO");
    g_icons.push_back(std::move(icon));
    return g_icons.back().get();
  }
  return nullptr;
}

// Windows' formatter with its 16-bit program's sizes: "%d" is an int and
// "%ld" a 32-bit long. A 32-bit value passed for "%ld" fills only half of a
// 64-bit argument slot, so such arguments are read whole and cut to their
// low 32 bits, which is right for both widths.
int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  if (!buffer || !format) return 0;
  constexpr int kLimit = 1024;
  std::string out;
  va_list ap;
  // Works on a copy, so the caller's argument list is not advanced.
  va_copy(ap, args);
  for (const char* p = format; *p && static_cast<int>(out.size()) < kLimit - 1;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    // The conversion is built anew for snprintf, without the program's own size letters: "%05ld"
    // becomes "%05lld".
    std::string spec = "%";
    while (*p && std::strchr("-+ #0", *p)) spec += *p++;
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '*')) {
      if (*p == '*') {
        // A star takes its number from the arguments and writes it into the conversion, so "%*d"
        // with 6 becomes "%6lld". The arguments are read in the same order as the format lists
        // them.
        spec += std::to_string(va_arg(ap, int));
        ++p;
      } else {
        spec += *p++;
      }
    }
    bool isLong = false;
    if (*p == 'l' || *p == 'L') {
      isLong = true;
      ++p;
    } else if (*p == 'h') {
      ++p;
    }
    char conversion = *p ? *p++ : 0;
    char piece[kLimit];
    switch (conversion) {
      case 'd':
      case 'i': {
        long long v = isLong
                          ? static_cast<std::int32_t>(static_cast<std::uint32_t>(va_arg(ap, unsigned long)))
                          : va_arg(ap, int);
        std::snprintf(piece, sizeof piece, (spec + "lld").c_str(), v);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        // Kept unsigned all the way, so "%lx" of a 32-bit -1 prints ffffffff and not sixteen
        // digits.
        unsigned long long v =
            isLong ? static_cast<std::uint32_t>(va_arg(ap, unsigned long)) : va_arg(ap, unsigned);
        std::snprintf(piece, sizeof piece, (spec + "ll" + conversion).c_str(), v);
        break;
      }
      case 'c':
        std::snprintf(piece, sizeof piece, (spec + "c").c_str(), va_arg(ap, int));
        break;
      case 's': {
        const char* text = va_arg(ap, const char*);
        std::snprintf(piece, sizeof piece, (spec + "s").c_str(), text ? text : "(null)");
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        std::snprintf(piece, sizeof piece, (spec + conversion).c_str(), va_arg(ap, double));
        break;
      case 'p':
        std::snprintf(piece, sizeof piece, "%p", va_arg(ap, void*));
        break;
      default:  // not a conversion: shown as written
        // Copies the text from the percent sign up to here. "%y" prints as "%y", and a single
        // percent sign at the end of the format prints itself.
        std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(p - start), start);
        break;
    }
    out += piece;
  }
  va_end(ap);
  // The result is at most 1023 bytes plus the zero, so a buffer of 1024 bytes holds any output.
  // The length returned does not count the zero.
  if (static_cast<int>(out.size()) > kLimit - 1) out.resize(kLimit - 1);
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(buffer, format, args);
  va_end(args);
  return n;
}
