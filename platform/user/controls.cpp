// USER's controls, as Qt widgets: push buttons, radio buttons and check
// boxes, group boxes, edit fields, list boxes, statics and icons; their
// texts, their messages and the notifications they send to their dialog.
// Libraries add control classes of their own on top of these kinds.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <cstring>
#include <strings.h>

#include "platform/user/user_internal.h"

namespace {

std::vector<ControlClassExtension> g_controlClasses;  // that libraries added
int g_programmaticChange = 0;                         // list box changes that the program made itself

const ControlClassExtension* FindControlClass(const std::string& name) {
  for (const auto& c : g_controlClasses)
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
  return nullptr;
}

void Notify(HWND control, UINT code) {
  if (!control->alive || !Live(control->parent)) return;
  SendMessage(control->parent, WM_COMMAND, static_cast<WORD>(control->id),
              MAKELPARAM(0, static_cast<WORD>(code)));
}

// Windows' "&x" marks the mnemonic; "&&" is a plain ampersand.
QString WithoutMnemonic(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

int SignedIndex(std::uintptr_t value) {
  auto v = static_cast<std::intptr_t>(value);
  if (v == 0xFFFF) return -1;  // a 16-bit -1
  return static_cast<int>(v);
}

// Room that a push button's label keeps from each side of the button, clear
// of the bevel and the focus frame.
constexpr int kButtonLabelMargin = 6;

class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* e) override {
    FitLabel();
    QPushButton::paintEvent(e);
    DrawFocusFrame(this, ControlKind::PushButton);
  }

 private:
  // The dialog's font is wider than Windows' system font was, and a label
  // that fitted its button there may not here: such a label is drawn in a
  // smaller size of the same face, so that it keeps clear of the edges.
  void FitLabel() {
    QFont base = parentWidget() ? parentWidget()->font() : font();
    QString label = text();
    label.remove(QLatin1Char('&'));
    int room = width() - 2 * kButtonLabelMargin;
    QFont fitted = base;
    if (base.pixelSize() > 0) {
      while (fitted.pixelSize() > 8 && QFontMetrics(fitted).horizontalAdvance(label) > room)
        fitted.setPixelSize(fitted.pixelSize() - 1);
    }
    if (fitted != font()) setFont(fitted);
  }
};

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
  void paintEvent(QPaintEvent* e) override {
    QRadioButton::paintEvent(e);
    DrawFocusFrame(this, ControlKind::Radio);
  }
};

class CheckBox : public QCheckBox {
 public:
  CheckBox(Window* c, QWidget* parent) : QCheckBox(parent), c_(c) {}
  Window* c_;

 protected:
  void nextCheckState() override {
    if (c_->autoButton) setChecked(!isChecked());
  }
  void paintEvent(QPaintEvent* e) override {
    QCheckBox::paintEvent(e);
    DrawFocusFrame(this, ControlKind::Check);
  }
};

// Upper case for ES_UPPERCASE; and without ES_AUTOHSCROLL the text may not
// grow beyond what the field shows.
class EditValidator : public QValidator {
 public:
  EditValidator(QLineEdit* edit, bool upper, bool fit)
      : QValidator(edit), edit_(edit), upper_(upper), fit_(fit) {}
  State validate(QString& input, int&) const override {
    if (upper_) input = input.toUpper();
    if (fit_) {
      QStyleOptionFrame option;
      option.initFrom(edit_);
      option.lineWidth =
          edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_) : 0;
      QRect contents = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit_);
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

QLabel* MakeIconLabel(QWidget* parent, HINSTANCE instance, const std::string& name) {
  auto* label = new QLabel(parent);
  HICON icon = LoadIcon(instance, name.c_str());
  if (icon && !icon->image.isNull()) label->setPixmap(QPixmap::fromImage(icon->image));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The kind of a control of USER's own classes, by its class and style.
void ClassifyControl(Window* c) {
  const std::string& cls = c->className;
  DWORD type = c->style & 0xF;
  auto is = [&](const char* name) { return strcasecmp(cls.c_str(), name) == 0; };
  if (is("BUTTON")) {
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      c->control = ControlKind::Radio;
      c->autoButton = type == BS_AUTORADIOBUTTON;
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
      c->control = ControlKind::Check;
      c->autoButton = type == BS_AUTOCHECKBOX;
    } else if (type == BS_GROUPBOX) {
      c->control = ControlKind::GroupBox;
    } else {
      c->control = ControlKind::PushButton;
    }
  } else if (is("EDIT")) {
    c->control = ControlKind::Edit;
  } else if (is("LISTBOX")) {
    c->control = ControlKind::ListBox;
  } else if (is("STATIC") && type == SS_ICON) {
    c->control = ControlKind::Icon;
  } else {
    // STATIC, and whatever class we do not know, shows its text.
    c->control = ControlKind::Static;
  }
}

// USER's widget for the control's kind.
QWidget* MakeWidgetOfKind(Window* c, QWidget* parent, const QString& text) {
  DWORD type = c->style & 0xF;
  switch (c->control) {
    case ControlKind::Radio: {
      auto* b = new RadioButton(c, parent);
      b->setText(text);
      b->setAutoExclusive(false);
      QObject::connect(b, &QAbstractButton::clicked, [c] { Notify(c, BN_CLICKED); });
      return b;
    }
    case ControlKind::Check: {
      auto* b = new CheckBox(c, parent);
      b->setText(text);
      QObject::connect(b, &QAbstractButton::clicked, [c] { Notify(c, BN_CLICKED); });
      return b;
    }
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(text, parent);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      g->setFocusPolicy(Qt::NoFocus);
      return g;
    }
    case ControlKind::PushButton: {
      auto* b = new PushButton(parent);
      b->setText(text);
      b->setAutoDefault(false);
      b->setDefault(type == BS_DEFPUSHBUTTON);
      QObject::connect(b, &QAbstractButton::clicked, [c] { Notify(c, BN_CLICKED); });
      return b;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(parent);
      e->setFrame((c->style & WS_BORDER) != 0);
      if ((c->style & 0x3) == ES_CENTER) e->setAlignment(Qt::AlignHCenter);
      if ((c->style & 0x3) == 0x2) e->setAlignment(Qt::AlignRight);
      bool upper = (c->style & ES_UPPERCASE) != 0;
      bool fit = (c->style & ES_AUTOHSCROLL) == 0;
      if (upper || fit) e->setValidator(new EditValidator(e, upper, fit));
      e->setText(text);
      // Only the user's edits raise the modification flag; Qt's own flag
      // would not do, as the upper-case validator sets the text anew.
      // textEdited comes before textChanged, so the notification finds
      // the flag raised.
      QObject::connect(e, &QLineEdit::textEdited, [c] { c->editModified = true; });
      QObject::connect(e, &QLineEdit::textChanged, [c] { Notify(c, EN_CHANGE); });
      return e;
    }
    case ControlKind::ListBox: {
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
        // otherwise (it never does) or a row needs more; the rows fill a
        // column top to bottom.
        l->setFlow(QListView::TopToBottom);
        l->setWrapping(true);
        l->setResizeMode(QListView::Adjust);
        l->setUniformItemSizes(true);
        l->setGridSize(QSize(150, QFontMetrics(c->parent->font).height() + 2));
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      }
      if (!(c->style & WS_BORDER)) l->setFrameShape(QFrame::NoFrame);
      QObject::connect(l, &QListWidget::itemSelectionChanged, [c] {
        if (g_programmaticChange == 0 && (c->style & LBS_NOTIFY)) Notify(c, LBN_SELCHANGE);
      });
      QObject::connect(l, &QListWidget::itemDoubleClicked, [c] {
        if (c->style & LBS_NOTIFY) Notify(c, 2 /* LBN_DBLCLK */);
      });
      return l;
    }
    case ControlKind::Shade:
      return new QWidget(parent);  // a decoration that its class draws nothing of
    case ControlKind::Icon:
      return MakeIconLabel(parent, c->instance, c->text);
    default: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setText((c->style & 0x80) ? text : WithoutMnemonic(text));  // SS_NOPREFIX
      label->setWordWrap(type == SS_LEFT || type == SS_CENTER);
      Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
      if (type == SS_CENTER) align = Qt::AlignTop | Qt::AlignHCenter;
      if (type == SS_RIGHT) align = Qt::AlignTop | Qt::AlignRight;
      label->setAlignment(align);
      return label;
    }
  }
}

QListWidget* ListOf(HWND c) {
  return c && c->control == ControlKind::ListBox ? qobject_cast<QListWidget*>(c->widget.data()) : nullptr;
}

LRESULT ListMessage(HWND c, QListWidget* l, UINT message, WPARAM wParam, LPARAM lParam) {
  int count = l->count();
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      QString text = FromProgram(reinterpret_cast<LPCSTR>(lParam));
      int at = count;
      if (message == LB_INSERTSTRING) {
        at = SignedIndex(wParam);
        if (at < 0 || at > count) at = count;
      } else if (c->style & LBS_SORT) {
        at = 0;
        while (at < count && QString::compare(l->item(at)->text(), text, Qt::CaseInsensitive) <= 0) ++at;
      }
      ++g_programmaticChange;
      l->insertItem(at, text);
      --g_programmaticChange;
      // A column is as wide as its widest row, so that a long file name
      // shows whole rather than cut at the column's edge.
      if (c->style & LBS_MULTICOLUMN) {
        QSize grid = l->gridSize();
        int wanted = QFontMetrics(l->font()).horizontalAdvance(text) + 2 * l->spacing() + 12;
        if (wanted > grid.width()) l->setGridSize(QSize(wanted, grid.height()));
      }
      return at;
    }
    case LB_DELETESTRING: {
      int at = SignedIndex(wParam);
      if (at < 0 || at >= count) return LB_ERR;
      ++g_programmaticChange;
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
      if (at < 0 || at >= count) {
        l->clearSelection();
        l->setCurrentRow(-1);
      } else {
        l->setCurrentRow(at, QItemSelectionModel::ClearAndSelect);
      }
      --g_programmaticChange;
      return (at >= 0 && at < count) ? at : LB_ERR;
    }
    case LB_GETCURSEL: {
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
        std::memcpy(buffer, text.c_str(), text.size() + 1);
      }
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN: {
      int at = SignedIndex(wParam);
      if (at < 0 || at >= count) return LB_ERR;
      return static_cast<LRESULT>(ToProgram(l->item(at)->text()).size());
    }
    case LB_GETSELCOUNT:
      if (l->selectionMode() == QAbstractItemView::SingleSelection) return LB_ERR;
      return l->selectedItems().size();
    default:
      return 0;
  }
}
}  // namespace

void RegisterControlClass(const ControlClassExtension& controlClass) {
  for (auto& c : g_controlClasses)
    if (strcasecmp(c.name.c_str(), controlClass.name.c_str()) == 0) {
      c = controlClass;
      return;
    }
  g_controlClasses.push_back(controlClass);
}

QWidget* MakeControlWidget(Window* c, QWidget* parent) {
  QString text = FromProgram(c->text.c_str());
  const ControlClassExtension* added = FindControlClass(c->className);
  if (added) {
    c->control = added->kind(c->style);
    c->autoButton = added->checksItself && added->checksItself(c->style);
  } else {
    ClassifyControl(c);
  }
  QWidget* w = added && added->create ? added->create(parent, c) : MakeWidgetOfKind(c, parent, text);
  if (c->control == ControlKind::Shade) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (added && added->dress) added->dress(w, c, text);
  return w;
}

QAbstractButton* ButtonOf(HWND c) {
  return c && c->widget ? qobject_cast<QAbstractButton*>(c->widget.data()) : nullptr;
}
QLineEdit* EditOf(HWND c) {
  return c && c->control == ControlKind::Edit ? qobject_cast<QLineEdit*>(c->widget.data()) : nullptr;
}

void SetControlText(HWND c, const std::string& text) {
  c->text = text;
  QString t = FromProgram(text.c_str());
  if (!c->widget) return;
  switch (c->control) {
    case ControlKind::PushButton:
    case ControlKind::Radio:
    case ControlKind::Check:
      static_cast<QAbstractButton*>(c->widget.data())->setText(t);
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(c->widget.data())->setTitle(t);
      break;
    case ControlKind::Edit:
      c->editModified = false;
      static_cast<QLineEdit*>(c->widget.data())->setText(t);
      break;
    case ControlKind::Static:
      static_cast<QLabel*>(c->widget.data())->setText((c->style & 0x80) ? t : WithoutMnemonic(t));
      break;
    default:
      break;
  }
  if (const ControlClassExtension* added = FindControlClass(c->className); added && added->dress)
    added->dress(c->widget, c, t);
}

std::string ControlText(HWND c) {
  if (QLineEdit* e = EditOf(c)) return ToProgram(e->text());
  return c->text;
}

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
    if (message == EM_LIMITTEXT) e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
    if (message == EM_GETMODIFY) return c->editModified ? TRUE : FALSE;
    if (message == EM_SETMODIFY) c->editModified = wParam != 0;
    return 0;
  }
  if (auto* b = ButtonOf(c)) {
    if (message == BM_GETCHECK) return b->isCheckable() && b->isChecked() ? 1 : 0;
    if (message == BM_SETCHECK && b->isCheckable()) b->setChecked(wParam != 0);
  }
  return 0;
}
