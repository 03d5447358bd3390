// USER's insides. The first part is what the rest of the layer (BWCC, the
// automation, the common dialogs) needs: the window records behind the
// handles, the dialog fonts, the modal loops, and the tables through which a
// library adds its own dialog and control classes. The last part is what
// USER's own files (user_*.cpp) share among themselves.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/user.h"

class QAbstractButton;
class QKeyEvent;
class QLineEdit;

enum class WindowKind { Normal, Dialog, Control };
class WindowSurface;
// Shade: a frame or line that only decorates; it never takes the focus.
enum class ControlKind { None, PushButton, Radio, Check, GroupBox, Edit, Static, Icon, ListBox, Shade };

struct Window {
  WindowKind kind = WindowKind::Normal;
  ControlKind control = ControlKind::None;
  std::string className;
  WindowProc proc = nullptr;  // normal windows
  DLGPROC dlgProc = nullptr;  // dialogs
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  UINT classStyle = 0;
  HBRUSH background = nullptr;
  HCURSOR cursor = nullptr;
  HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
  int id = 0;
  std::string text;
  bool alive = true;
  bool visible = false;
  bool enabled = true;
  QPointer<QWidget> widget;

  // Normal windows: their pixels and what of them needs painting. A
  // top-level window draws straight on its widget's backing store, the
  // pixels that Qt shows (its surface); a child window, or one not shown
  // yet, on a client image of its own that its widget copies to the screen.
  // Both have the screen's own pixels, pixelRatio of them to a unit of the
  // client area as the program knows it (2 on a screen scaled by 2); the
  // invalid region and everything the program sees are in those units.
  QImage image;
  double pixelRatio = 1.0;
  QRegion invalid;
  bool erase = false;
  int dcCount = 0;
  bool resizePending = false;
  bool paintedOnce = false;
  bool beganPaint = false;
  // The surface as last seen (its pixels move when Qt makes it anew), what
  // of it holds no pixels of ours yet (a new surface), and what of it is
  // known to hold the class background, which an erase need not write again.
  std::shared_ptr<WindowSurface> surface;
  const uchar* surfaceBits = nullptr;
  QSize surfaceSize;
  QRegion unpainted;
  QRegion backgroundShown;
  int sentWidth = -1, sentHeight = -1;

  // Dialogs and message boxes.
  std::string templateName;
  std::vector<HWND> items;  // controls, in template order
  bool modal = false;
  bool ended = false;
  int result = 0;
  QFont font;
  int baseX = 8, baseY = 16;  // dialog base units in pixels
  HWND initialFocus = nullptr;
  bool isMessageBox = false;
  UINT boxStyle = 0;
  std::function<void(HWND)> pendingAction;  // what the script's user does once the loop is idle

  // Controls.
  bool autoButton = false;    // auto radio button or auto check box
  bool editModified = false;  // an edit field that the user changed since the program set its text
};

struct Cursor {
  Qt::CursorShape shape;
};

struct Icon {
  std::string name;
  QImage image;
};

// The top-level widget of a window (its own for top-level windows and
// dialogs, the dialog's for controls), or nullptr.
QWidget* WidgetOfWindow(HWND hwnd);
HWND WindowOfWidget(const QWidget* widget);

// Every live window, in creation order.
std::vector<HWND> LiveWindows();
// The dialogs and message boxes running modally, innermost last.
const std::vector<HWND>& OpenModals();

// The font of dialogs without DS_SETFONT: a bold face of about 8 x 16
// pixels, the same for every such dialog.
const QFont& SystemDialogFont();

// True while a program's loop must end at once (the automation gave up).
void RequestEndOfRun();
bool EndOfRunRequested();

// Puts USER back to its state at start: no classes, no windows, an empty
// queue (leftover windows are removed without telling their procedures).
// keepRecords leaves the records behind the old handles readable. The
// classes that libraries added (below) stay: they are the libraries', not
// the program's.
void ResetUserState(bool keepRecords = false);
void EnsureApplication();
// The instance of a program's resources. The built-in libraries start first,
// as the program's module imports them, so their classes are there before
// any of its dialogs is made.
HINSTANCE MakeInstance(const ResourceTable& resources);

// Virtual-key codes and Qt's keys.
UINT VirtualKeyOfQtKey(int key);
int QtKeyOfVirtualKey(UINT vk);

// The cursor last set with SetCursor.

// ---- Classes that a library adds ---------------------------------------
// Found by name without regard to case; registering a name again replaces
// the earlier entry.

// A control class of a dialog template. Each of its controls is one of
// USER's kinds, chosen by the item's style, and behaves as that kind does
// (notifications, keyboard, messages); USER makes the widget of the kind
// unless the class makes its own.
struct ControlClassExtension {
  std::string name;
  ControlKind (*kind)(DWORD style);
  // Whether a radio button or check box of this style checks itself when
  // clicked; nullptr for never.
  bool (*checksItself)(DWORD style);
  // The class's own widget, for kinds that USER draws nothing for; nullptr
  // for USER's widget of the kind.
  QWidget* (*create)(QWidget* parent, HWND control);
  // Called on the widget once it is made and again each time the control's
  // text is set, after USER has shown the text its own way; nullptr for
  // nothing more.
  void (*dress)(QWidget* widget, HWND control, const QString& text);
};
void RegisterControlClass(const ControlClassExtension& controlClass);

// A dialog class of a dialog template: it behaves as the standard dialog
// and differs in the colour of its face.
struct DialogClassExtension {
  std::string name;
  QColor background;
};
void RegisterDialogClass(const DialogClassExtension& dialogClass);

// ---- Between USER's own files ------------------------------------------

// main.cpp. Whether Qt's widgets can be made (a QApplication runs).
bool HasWidgets();

// window.cpp. Every window record ever made is kept, so that a stale
// handle stays harmless; Live tells whether it is still a window.
Window* NewWindow(WindowKind kind);
bool Live(HWND hwnd);
void Retire(HWND hwnd);  // no longer a window, without further ado
// The live windows themselves, in creation order, for loops that destroy
// nothing (the others take LiveWindows' copy).
const std::vector<HWND>& LiveWindowList();
bool IsTopLevel(HWND hwnd);
bool IsControl(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
void SetTransientParent(QWidget* widget, HWND owner);
// The window manager's frame of a top-level window of this style: a caption
// with the close button of a system menu and the boxes that the style asks
// for, or none. overlapped: not a popup, which always has a caption.
Qt::WindowFlags FrameFlags(DWORD style, bool overlapped);
// Gives a top-level widget its client size; the user can change it only
// through a thick frame.
void SetFrameSize(QWidget* widget, DWORD style, QSize client);
QRect AvailableScreen();
// Removes every window and class (ResetUserState).
void ResetWindows(bool keepRecords);
// Program strings are 8-bit: UTF-8 where they are, Latin-1 otherwise.
QString FromProgram(const char* text);
std::string ToProgram(const QString& text);
// Copies text into a program's buffer of maxCount bytes, cut to fit with
// its NUL; returns the number of characters copied.
int CopyOut(const std::string& text, LPSTR buffer, int maxCount);

// queue.cpp. Wake ends the queue's wait for Qt, so that it looks again.
void Wake();
// The loop of a modal dialog or message box: until its end flag is set.
void RunModalLoop(Window* d);
void ResetQueue();

// paint.cpp. ReallocImage gives the client image the widget's size in
// the pixels of its screen, keeping what of it still fits.
void ReallocImage(Window* w);
// The client area in the program's units (the widget's, or the image's
// where there is no widget), and a rectangle of those units as pixels of
// the window's surface or image.
QRect ImageClientRect(const Window* w);
QRect ImagePixels(const Window* w, const QRect& client);
// The pixels of the screen to a unit of the widget's client area.
double PixelRatioOf(const QWidget* widget);
void InvalidateAll(Window* w, bool erase);
// WM_ERASEBKGND's default: the region being erased in the class brush;
// false when the class has no brush to erase with.
bool EraseBackground(HWND hwnd);
void ResetPainting();
// Whether the window draws on its widget's backing store rather than on a
// client image: a top-level window once Qt has given it one.
bool DrawsOnSurface(const Window* w);
// The window's pixels as they are now, the background put where nothing has
// been drawn yet: over the surface (valid until Qt next handles events) or
// the client image.
QImage ShownPixels(Window* w);
// The widget's paint event of a window that draws on its surface: the
// pixels are there already, but a surface that Qt has made anew holds none
// of them, and gets the background until the program paints it.
void SurfacePainted(Window* w, QPaintDevice* device);
// The window's surface may move (a resize, another screen): device
// contexts on it look for its pixels again before they draw.
void SurfaceMoves(Window* w);
// The window is gone: device contexts still open on it draw nothing.
void ForgetSurface(Window* w);

// input.cpp. The widget of a normal window: it shows the client image
// and turns Qt's events into messages.
QWidget* CreateClientWidget(Window* w, QWidget* parent, Qt::WindowFlags flags);
// The one filter on the whole application (the dialogs' keyboard, the focus
// and the exposure of our windows); installed once.
void InstallEventFilter();
// accessibility.cpp. What screen readers are told of our windows; installed once.
void InstallAccessibility();
// Names an edit field or list box by the static text made just before it.
void TieToLabel(HWND dlg, HWND control);
// The window can have the focus no more (it is gone or disabled).
void ForgetFocus(HWND hwnd);
void ResetFocus();

// dialog.cpp. Windows' MulDiv: rounded to the nearest.
int MulDiv(int value, int numerator, int denominator);
// The dialog base units of a font, in pixels.
void BaseUnitsOf(const QFont& font, int* x, int* y);
// The widget of a dialog or message box.
QWidget* CreateDialogWidget(Window* d, Qt::WindowFlags flags);
// Makes a control of a dialog from its template item, placed in the
// dialog's units, and appends it to the dialog's items.
HWND MakeControl(HWND dlg, QWidget* parent, const DialogItemTemplate& item);
HWND FindItem(HWND dlg, int id);
// Runs a created dialog modally over its owner and destroys it; returns the
// value given to EndDialog, -1 when the run was ended from outside.
int RunDialog(HWND d, HWND owner);
// What a dialog does with a message: its procedure first, then the default.
LRESULT DialogWindowProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog's keyboard: Tab, Escape, Enter and Alt with a letter. True when
// the dialog took the key; override only claims it, ahead of Qt's
// shortcuts.
bool DialogKey(HWND dlg, QKeyEvent* e, bool override);

// controls.cpp. Makes the Qt widget of a control record; its geometry
// is the caller's.
QWidget* MakeControlWidget(Window* c, QWidget* parent);
QAbstractButton* ButtonOf(HWND c);
QLineEdit* EditOf(HWND c);
void SetControlText(HWND c, const std::string& text);
std::string ControlText(HWND c);
// The window procedure of every control class.
LRESULT ControlProc(HWND c, UINT message, WPARAM wParam, LPARAM lParam);

// focus.cpp. Whether the widget is its dialog's focused control, and
// the dotted focus frame that a button of that kind shows then.
bool HasDialogFocus(const QWidget* widget);
void DrawFocusFrame(QAbstractButton* button, ControlKind kind);

// resource.cpp. The cursor shown goes back to the arrow.
void ResetCursor();
