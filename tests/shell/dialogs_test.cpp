// The program's windows and dialogs on a desktop: every dialog of the
// program as the user opens it, each control inside its client area, the
// client area as the template measures it, the frames that the styles ask
// of the window manager, and the dialogs worked from the keyboard alone.
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <map>
#include <set>

#include "platform/user/user_internal.h"
#include "tests/app/program_test.h"
#include "tests/graph/pic_builder.h"

namespace {

using automation::Script;

class DialogsTest : public ProgramTest {
 protected:
  // What the user saw of each dialog and window, by template or class.
  struct Frame {
    Qt::WindowFlags flags;
    bool resizable;
    bool transientForOwner;
  };
  std::map<std::string, Frame> frames_;
  std::set<std::string> laidOut_;

  void NoteFrame(const std::string& name, HWND hwnd) {
    QWidget* w = WidgetOfWindow(hwnd);
    ASSERT_NE(w, nullptr) << name;
    QWidget* owner = hwnd->parent ? WidgetOfWindow(hwnd->parent) : nullptr;
    bool transient =
        owner && w->windowHandle() && w->windowHandle()->transientParent() == owner->windowHandle();
    frames_[name] = {w->windowFlags(), w->minimumSize() != w->maximumSize(), transient};
  }

  // Every control lies inside the client area, which has the template's
  // size in the dialog's units.
  void CheckLayout(HWND dlg) {
    const DialogTemplate* t = FindDialogTemplate(dlg->instance, dlg->templateName.c_str());
    ASSERT_NE(t, nullptr) << dlg->templateName;
    laidOut_.insert(t->name);
    QWidget* w = dlg->widget;
    EXPECT_EQ(w->width(), MulDiv(t->cx, dlg->baseX, 4)) << t->name;
    EXPECT_EQ(w->height(), MulDiv(t->cy, dlg->baseY, 8)) << t->name;
    ASSERT_EQ(dlg->items.size(), static_cast<std::size_t>(t->itemCount)) << t->name;
    QRect client(QPoint(0, 0), w->size());
    for (int i = 0; i < t->itemCount; ++i) {
      QRect at = dlg->items[i]->widget->geometry();
      EXPECT_TRUE(client.contains(at)) << t->name << " control " << i << " (id " << t->items[i].id << ") at "
                                       << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                                       << " outside " << client.width() << "x" << client.height();
    }
  }

  void SelectGraph() {
    std::vector<unsigned char> bytes =
        PicBuilder().Color(12).Fill({{0, 0}, {3200, 0}, {3200, 2300}}).End().Bytes();
    WriteFile(directory_ / "A.PIC", std::string(bytes.begin(), bytes.end()));
    SetFileTableEntry(0, "A.PIC");
    App.Selection = {0};
    App.SelectedCount = 1;
    App.FilesChosen = 1;
  }

  // The user's way to every dialog of the program: the panel, About,
  // DiskName, Select, and the viewer through View.
  Script EveryDialog() {
    Script script;
    script.Dialog("KNOPPEN", [this](HWND d) {
      CheckLayout(d);
      NoteFrame("KNOPPEN", d);
      NoteFrame("main window", d->parent);
      automation::Press(d, 7);
    });
    script.Dialog("ABOUTBOX", [this](HWND d) {
      CheckLayout(d);
      NoteFrame("ABOUTBOX", d);
      automation::Press(d, IDOK);
    });
    script.Dialog("KNOPPEN", [](HWND d) { automation::Press(d, 105); });
    script.Dialog("INPUTDIALOG", [this](HWND d) {
      CheckLayout(d);
      NoteFrame("INPUTDIALOG", d);
      automation::Press(d, IDCANCEL);
    });
    script.Dialog("KNOPPEN", [](HWND d) { automation::Press(d, 100); });
    script.Dialog("LISTSELECT", [this](HWND d) {
      CheckLayout(d);
      NoteFrame("LISTSELECT", d);
      automation::MarkRows(d, 101, {0});
      automation::Press(d, IDOK);
    });
    script.Dialog("KNOPPEN", [](HWND d) { automation::Press(d, 108); });
    script.Window("Graph", [this](HWND hwnd) {
      NoteFrame("Graph", hwnd);
      automation::LeftClick(hwnd);
    });
    QuitWithYes(script);
    return script;
  }
};

TEST_F(DialogsTest, EveryControlOfEveryTemplateLiesInsideItsClientArea) {
  SelectGraph();
  EXPECT_EQ(Run(EveryDialog()), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  std::set<std::string> templates;
  const ResourceTable& resources = ProgramResources();
  for (int i = 0; i < resources.dialogCount; ++i) templates.insert(resources.dialogs[i].name);
  EXPECT_EQ(laidOut_, templates);
}

TEST_F(DialogsTest, TheAboutBoxIconHasTheIconsOwnSize) {
  QSize icon;
  Script script;
  script.Dialog("KNOPPEN", [](HWND d) { automation::Press(d, 7); });
  script.Dialog("ABOUTBOX", [&icon](HWND d) {
    for (HWND c : d->items)
      if (c->control == ControlKind::Icon) icon = c->widget->size();
    automation::Press(d, IDOK);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  // The template gives it 13 x 13 units, 26 x 26 pixels of the system font.
  EXPECT_EQ(icon.width(), 32);
  EXPECT_EQ(icon.height(), 32);
}

TEST_F(DialogsTest, FramesFollowTheWindowStyles) {
  SelectGraph();
  EXPECT_EQ(Run(EveryDialog()), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  struct Expected {
    const char* name;
    bool caption, close, minimize, maximize, resizable;
  };
  const Expected table[] = {
      // WS_CAPTION | WS_SYSMENU | WS_THICKFRAME: no minimize or maximize box.
      {"main window", true, true, false, false, true},
      // WS_POPUP | WS_CAPTION: no system menu, no close button.
      {"KNOPPEN", true, false, false, false, false},
      // WS_POPUP | WS_DLGFRAME: a frame of its own and no caption.
      {"ABOUTBOX", false, false, false, false, false},
      // WS_SYSMENU | WS_THICKFRAME: closed and sized by the user.
      {"INPUTDIALOG", true, true, false, false, true},
      {"LISTSELECT", true, false, false, false, false},
      // WS_POPUP alone: no frame at all.
      {"Graph", false, false, false, false, false},
  };
  for (const Expected& e : table) {
    ASSERT_TRUE(frames_.count(e.name)) << e.name;
    const Frame& f = frames_[e.name];
    EXPECT_EQ(!(f.flags & Qt::FramelessWindowHint), e.caption) << e.name;
    EXPECT_EQ(bool(f.flags & Qt::WindowCloseButtonHint), e.close) << e.name;
    EXPECT_EQ(bool(f.flags & Qt::WindowMinimizeButtonHint), e.minimize) << e.name;
    EXPECT_EQ(bool(f.flags & Qt::WindowMaximizeButtonHint), e.maximize) << e.name;
    if (e.caption) {
      EXPECT_EQ(f.resizable, e.resizable) << e.name;
    }
    // Dialogs are dialogs to the window manager, kept above their owner.
    bool dialog = (f.flags & Qt::WindowType_Mask) == Qt::Dialog;
    bool expectDialog = std::string(e.name) != "main window" && std::string(e.name) != "Graph";
    EXPECT_EQ(dialog, expectDialog) << e.name;
    if (expectDialog) {
      EXPECT_TRUE(f.transientForOwner) << e.name;
    }
  }
}

// A user who never takes the mouse: letters, Tab, Shift+Tab, Enter and
// Escape through the panel, the disk-name dialog, the About box and the
// quit question.
TEST_F(DialogsTest, EveryDialogWorksFromTheKeyboard) {
  std::vector<int> focus;
  auto noteFocus = [&focus] { focus.push_back(GetDlgCtrlID(GetFocus())); };
  Script script;
  // The focus starts on "&Select", a button: the letter alone is DiskName's.
  script.Dialog("KNOPPEN", [](HWND d) { automation::Key(d, 'N'); });
  script.Dialog("INPUTDIALOG", [&](HWND d) {
    noteFocus();  // the edit field, the first tab stop
    automation::Key(d, VK_TAB);
    noteFocus();
    automation::Key(d, VK_TAB);
    noteFocus();
    automation::Key(d, VK_RETURN);  // on Cancel: Cancel, not the default OK
  });
  script.Dialog("KNOPPEN", [&](HWND d) {
    automation::ShiftKey(d, VK_TAB);  // from the first tab stop round to the last
    noteFocus();
    automation::AltKey(d, '?');
  });
  script.Dialog("ABOUTBOX", [](HWND d) {
    automation::Key(d, VK_ESCAPE);  // the About box ignores Escape
    automation::Key(d, VK_RETURN);
  });
  script.Dialog("KNOPPEN", [](HWND d) { automation::Key(d, 'Q'); });
  script.MessageBox("Quit Korvelt ?", [&](HWND box) {
    noteFocus();  // Yes, the default button
    automation::Key(box, VK_TAB);
    noteFocus();
    automation::Key(box, VK_RETURN);
  });
  script.Dialog("KNOPPEN", [](HWND d) { automation::Key(d, 'Q'); });
  script.MessageBox("Quit Korvelt ?", [](HWND box) { automation::Key(box, 'Y'); });
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  EXPECT_EQ(Shown().dialogs, (std::vector<std::string>{"KNOPPEN", "INPUTDIALOG", "KNOPPEN", "ABOUTBOX",
                                                       "KNOPPEN", "KNOPPEN"}));
  EXPECT_EQ(focus, (std::vector<int>{101, IDOK, IDCANCEL, 111, IDYES, IDNO}));
  ASSERT_EQ(Shown().messageBoxes.size(), 2u);
  EXPECT_EQ(Shown().messageBoxes[0].answer, IDNO);
  EXPECT_EQ(Shown().messageBoxes[1].answer, IDYES);
  EXPECT_EQ(Shown().beeps, 0);
}

}  // namespace
