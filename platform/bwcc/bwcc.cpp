// BWCC, the Borland custom controls, in our own look: the shades (frames,
// dips and bumps, with or without a caption) and the glyphs of the OK and
// Cancel buttons. The dialog classes, buttons, radio buttons and check boxes
// behave as USER's own; the library's start registers them with USER.
#include "platform/bwcc/bwcc.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/kernel/kernel_internal.h"
#include "platform/user/user.h"
#include "platform/user/user_internal.h"

namespace {

// Shade kinds (the low byte of the style); any other, such as 1, is a
// recessed frame.
constexpr DWORD kHDip = 2;    // recessed horizontal line
constexpr DWORD kVDip = 3;    // recessed vertical line
constexpr DWORD kHBump = 4;   // raised horizontal line
constexpr DWORD kVBump = 5;   // raised vertical line
constexpr DWORD kRGroup = 6;  // raised frame

const QColor kShadow(128, 128, 128);
const QColor kLight(255, 255, 255);

class Shade : public QWidget {
 public:
  Shade(QWidget* parent, DWORD style) : QWidget(parent), style_(style) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DWORD kind = style_ & 0xFF;
    QRect r = rect().adjusted(0, 0, -1, -1);
    QString caption = property("caption").toString();
    bool captioned = (style_ & BSS_CAPTION) && !caption.isEmpty();
    int top = 0;
    if (captioned) {
      QFontMetrics m(font());
      top = m.height() / 2;
    }
    switch (kind) {
      case kHDip:
      case kHBump: {
        int y = r.height() / 2;
        p.setPen(kind == kHDip ? kShadow : kLight);
        p.drawLine(0, y, r.right(), y);
        p.setPen(kind == kHDip ? kLight : kShadow);
        p.drawLine(0, y + 1, r.right(), y + 1);
        break;
      }
      case kVDip:
      case kVBump: {
        int x = r.width() / 2;
        p.setPen(kind == kVDip ? kShadow : kLight);
        p.drawLine(x, 0, x, r.bottom());
        p.setPen(kind == kVDip ? kLight : kShadow);
        p.drawLine(x + 1, 0, x + 1, r.bottom());
        break;
      }
      default: {
        bool raised = kind == kRGroup;
        QRect frame(r.left(), r.top() + top, r.width(), r.height() - top);
        p.setPen(raised ? kLight : kShadow);
        p.drawLine(frame.topLeft(), frame.topRight());
        p.drawLine(frame.topLeft(), frame.bottomLeft());
        p.setPen(raised ? kShadow : kLight);
        p.drawLine(frame.bottomLeft(), frame.bottomRight());
        p.drawLine(frame.topRight(), frame.bottomRight());
        break;
      }
    }
    if (captioned) {
      QFontMetrics m(font());
      QRect textRect(6, 0, m.horizontalAdvance(caption) + 6, m.height());
      p.fillRect(textRect, palette().window());
      p.setPen(palette().windowText().color());
      p.drawText(textRect, Qt::AlignCenter, caption);
    }
  }

 private:
  DWORD style_;
};

QPixmap Glyph(int id) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (id == IDOK) {
    p.setPen(QPen(QColor(0, 128, 0), 3));
    p.drawLine(3, 10, 8, 15);
    p.drawLine(8, 15, 17, 4);
  } else {
    p.setPen(QPen(QColor(192, 0, 0), 3));
    p.drawLine(4, 4, 16, 16);
    p.drawLine(16, 4, 4, 16);
  }
  return pixmap;
}

// A BorBtn with the id IDOK or IDCANCEL and no text of its own shows a
// check mark or a cross; with a text, only the text.
void DressButton(QWidget* widget, HWND control, const QString& text) {
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button) return;
  int id = control->id;
  if (text.isEmpty() && (id == IDOK || id == IDCANCEL)) {
    button->setIcon(QIcon(Glyph(id)));
    button->setIconSize(QSize(20, 20));
  } else {
    button->setIcon(QIcon());
  }
}

QWidget* CreateShade(QWidget* parent, HWND control) { return new Shade(parent, control->style); }

void DressShade(QWidget* widget, HWND, const QString& text) {
  widget->setProperty("caption", text);
  widget->update();
}

ControlKind ButtonKind(DWORD) { return ControlKind::PushButton; }
ControlKind RadioKind(DWORD) { return ControlKind::Radio; }
ControlKind CheckKind(DWORD) { return ControlKind::Check; }
ControlKind ShadeKind(DWORD) { return ControlKind::Shade; }
ControlKind StaticKind(DWORD style) {
  return (style & 0xF) == SS_ICON ? ControlKind::Icon : ControlKind::Static;
}

// BWCC's radio buttons and check boxes check themselves unless their style
// says the plain kind.
bool RadioChecksItself(DWORD style) { return (style & 0xF) != BS_RADIOBUTTON; }
bool CheckChecksItself(DWORD style) { return (style & 0xF) != BS_CHECKBOX; }

// The face of BWCC's dialogs.
const QColor kDialogGray(192, 192, 192);

}  // namespace

void StartBwccLibrary() {
  RegisterDialogClass({"bordlg", kDialogGray});
  RegisterDialogClass({"BorDlg_Gray", kDialogGray});
  RegisterControlClass({"BorBtn", ButtonKind, nullptr, nullptr, DressButton});
  RegisterControlClass({"BorRadio", RadioKind, RadioChecksItself, nullptr, nullptr});
  RegisterControlClass({"BorCheck", CheckKind, CheckChecksItself, nullptr, nullptr});
  RegisterControlClass({"BorShade", ShadeKind, nullptr, CreateShade, DressShade});
  RegisterControlClass({"BorStatic", StaticKind, nullptr, nullptr, nullptr});
}

int BWCCDialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc) {
  return DialogBox(instance, templateName, owner, dialogProc);
}
