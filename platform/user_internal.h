// What the rest of the layer (BWCC, the automation, the common dialogs) needs
// of USER's insides: the window records behind the handles, the dialog
// fonts and the modal loops.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/user.h"

enum class WindowKind { Normal, Dialog, Control };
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

  // Normal windows: the client image and what of it needs painting.
  QImage image;
  QRegion invalid;
  bool erase = false;
  int dcCount = 0;
  bool resizePending = false;
  bool paintedOnce = false;
  bool beganPaint = false;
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
  bool autoButton = false;  // auto radio button or auto check box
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
// keepRecords leaves the records behind the old handles readable.
void ResetUserState(bool keepRecords = false);
void EnsureApplication();
HINSTANCE MakeInstance(const ResourceTable& resources);

// Virtual-key codes and Qt's keys.
UINT VirtualKeyOfQtKey(int key);
int QtKeyOfVirtualKey(UINT vk);

// The cursor last set with SetCursor.
HCURSOR CurrentCursor();

// Built-in controls of the custom-control library (bwcc.cpp).
QWidget* CreateBwccShade(QWidget* parent, DWORD style, const QString& text);
void DecorateBwccButton(QWidget* button, int id, const QString& text);
