// The common dialogs on Qt's own dialogs, worked as a user would (under the
// offscreen platform): the open dialog's filters by DOS's rules, the default
// extension, the names it refuses, the directory it leaves current, and the
// font dialog writing its choice into the LOGFONT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/commdlg.h"
#include "platform/dos.h"
#include "platform/user_internal.h"
#include "tests/platform/c_drive_test.h"

namespace fs = std::filesystem;

namespace {

// The program's own filter, as Drive/Dir gives it.
const char kFilter[] = "PIC Files (*.PIC)\0*.PIC;*.BMP;*.BMP\0All Files (*.*)\0*.*\0";

// Drives the open and font dialogs from inside their own modal calls and checks what they write
// back to the caller. GetOpenFileName and ChooseFont do not return until the dialog closes, so
// each test first queues its actions with WhenOpen, then makes the call, and looks at the results
// afterwards. The actions must end by accepting or rejecting the dialog, or the call would go on
// waiting. File names are made under root_, which the dialogs report as drive C.
class CommDlgTest : public CDriveTest {
 protected:
  void SetUp() override {
    EnsureApplication();
    CDriveTest::SetUp();
  }

  // Runs act on the modal widget that the call opens, once it is up.
  static void WhenOpen(std::function<void(QWidget*)> act) {
    // The zero timer cannot fire until an event loop runs, which here is the one inside the modal
    // call. The action is therefore queued before that call and runs while the caller is still
    // waiting in it; locals that it captures by reference are still alive.
    QTimer::singleShot(0, [act] {
      QWidget* modal = nullptr;
      // The timer may fire before the dialog has become the active modal widget, so events are
      // processed until it has, for 500 rounds at most.
      for (int i = 0; i < 500 && modal == nullptr; ++i) {
        modal = QApplication::activeModalWidget();
        if (modal == nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
      ASSERT_NE(modal, nullptr);
      act(modal);
    });
  }

  // The names that the dialog's list shows, once they have come in.
  static std::set<std::string> Shown(QFileDialog* dialog, const std::set<std::string>& expected) {
    // The dialog fills its list while events are processed, so the list is read again and again
    // until it equals the expected set. After ten seconds the last names seen are returned, and
    // the caller's own comparison then shows the difference. A set leaves the order of the rows
    // out of the test.
    QListView* view = dialog->findChild<QListView*>("listView");
    std::set<std::string> names;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // Each pass starts afresh, since a change of filter also takes names away.
      names.clear();
      if (view == nullptr) break;
      QAbstractItemModel* model = view->model();
      for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        names.insert(model->index(row, 0, view->rootIndex()).data().toString().toStdString());
      }
      if (names == expected) break;
    }
    return names;
  }

  // Moves the file type one entry down with a real key press, so that the dialog reacts as it does
  // to a user; from the first filter this reaches "All Files (*.*)".
  static void ChooseFilterBelow(QFileDialog* dialog) {
    QComboBox* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(types, &down);
  }

  static void TypeName(QFileDialog* dialog, const QString& name) {
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // What was marked in the list gives way to the typed name, as when the
    // user types into the field.
    if (QListView* view = dialog->findChild<QListView*>("listView")) view->clearSelection();
    edit->setFocus();
    edit->setText(name);
  }

  // The request keeps only the pointer to buffer, which holds the starting path on entry and the
  // chosen path on return. The caller must keep it alive through the call, and may set a path in
  // it beforehand.
  static OPENFILENAME Request(char* buffer, size_t size) {
    OPENFILENAME request;
    std::memset(&request, 0, sizeof request);
    request.lStructSize = 72;
    request.lpstrFilter = kFilter;
    request.nFilterIndex = 1;
    request.lpstrFile = buffer;
    request.nMaxFile = static_cast<DWORD>(size);
    request.lpstrTitle = "Use SELECT in main menu for multiple selection";
    request.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    request.lpstrDefExt = "PIC";
    return request;
  }

};

TEST_F(CommDlgTest, OpenDialogShowsDosNamesByTheChosenFilter) {
  for (const char* name : {"graph1.pic", "B.BMP", "C.RLE", "longername.pic", "notes.txt", "noext"}) {
    Touch(root_ / name);
  }
  fs::create_directory(root_ / "Sub");
  char buffer[256] = "";
  OPENFILENAME request = Request(buffer, sizeof buffer);
  std::set<std::string> first, all;
  std::string title;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle().toStdString();
    // The pattern list names BMP twice and no RLE, as it always has; the
    // patterns fit without regard to case.
    first = Shown(dialog, {"Sub", "graph1.pic", "B.BMP"});
    ChooseFilterBelow(dialog);
    all = Shown(dialog, {"Sub", "graph1.pic", "B.BMP", "C.RLE", "notes.txt", "noext"});
    // No file GRAPH2 exists and none is needed, as the flags ask only for an existing path. The
    // name has no extension, so lpstrDefExt supplies PIC.
    TypeName(dialog, "GRAPH2");
    // QFileDialog makes accept protected, but it is public and virtual in QDialog; the cast allows
    // the call, and the file dialog's own checks still run.
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(GetOpenFileName(&request), TRUE);
  EXPECT_EQ(title, "Use SELECT in main menu for multiple selection");
  EXPECT_EQ(first, (std::set<std::string>{"Sub", "graph1.pic", "B.BMP"}));
  // RLE files show under "All Files (*.*)"; names with no DOS name never do.
  EXPECT_EQ(all, (std::set<std::string>{"Sub", "graph1.pic", "B.BMP", "C.RLE", "notes.txt", "noext"}));
  EXPECT_STREQ(buffer, "C:\\GRAPH2.PIC");
  // Offsets count from the start of the buffer: in C:\GRAPH2.PIC the name starts at 3, its six
  // letters end at 8, the dot is at 9 and the extension starts at 10.
  EXPECT_EQ(request.nFileOffset, 3);
  EXPECT_EQ(request.nFileExtension, 10);
  EXPECT_EQ(request.nFilterIndex, 2u);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(CommDlgTest, OpenDialogStartsFromTheLastPathAndLeavesItsDirectoryCurrent) {
  Touch(root_ / "Sub" / "x.pic");
  Touch(root_ / "Sub" / "y.pic");
  char buffer[256] = "C:\\SUB\\X.PIC";
  OPENFILENAME request = Request(buffer, sizeof buffer);
  std::string nameField, directory;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    nameField = dialog->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    directory = dialog->directory().absolutePath().toStdString();
    TypeName(dialog, "y.pic");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(GetOpenFileName(&request), TRUE);
  // The path was given in capitals, yet the field shows the name as it is spelt on disk.
  EXPECT_EQ(nameField, "x.pic");
  EXPECT_EQ(directory, (root_ / "Sub").string());
  EXPECT_STREQ(buffer, "C:\\SUB\\Y.PIC");
  EXPECT_EQ(fs::current_path(), root_ / "Sub");

  // With OFN_NOCHANGEDIR the directory stays.
  fs::current_path(root_);
  // The buffer still holds C:\SUB\Y.PIC from the first call, so this dialog starts in Sub again
  // although the current directory is now root_.
  request.Flags |= OFN_NOCHANGEDIR;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    TypeName(dialog, "x.pic");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(GetOpenFileName(&request), TRUE);
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(CommDlgTest, OpenDialogRefusesANameThatIsNoDosName) {
  Touch(root_ / "longername.pic");
  char buffer[256] = "";
  OPENFILENAME request = Request(buffer, sizeof buffer);
  std::string warning;
  bool stillOpen = false;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    TypeName(dialog, "longername.pic");
    // Accepting the bad name opens a modal message box and does not return until it closes, so the
    // action for the box has to be queued before accept is called.
    WhenOpen([&, dialog](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(message, nullptr);
      warning = message->text().toStdString();
      message->accept();
      // Whether the file dialog survived can be seen only after the box has closed, hence one more
      // turn of the event loop. The dialog pointer is captured by value because the function that
      // declared it may have returned by then.
      QTimer::singleShot(0, [&, dialog] {
        stillOpen = dialog->isVisible();
        dialog->reject();
      });
    });
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_EQ(GetOpenFileName(&request), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(warning, "longername.pic\nThis filename is not valid.");
  EXPECT_TRUE(stillOpen);
  EXPECT_STREQ(buffer, "");
}

TEST_F(CommDlgTest, OpenDialogCancelIsNoFailure) {
  char buffer[256] = "";
  OPENFILENAME request = Request(buffer, sizeof buffer);
  WhenOpen([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  // A cancel and a failure both return FALSE; the extended error of 0 tells the cancel apart.
  EXPECT_EQ(GetOpenFileName(&request), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(CommDlgTest, FontDialogWritesItsChoiceIntoTheLogFont) {
  LOGFONT font{};
  font.lfHeight = 21;
  font.lfWeight = 700;
  font.lfPitchAndFamily = 0x10;
  std::strcpy(font.lfFaceName, "Liberation Serif");
  CHOOSEFONT request{};
  request.lStructSize = 46;
  request.lpLogFont = &font;
  request.iPointSize = 18;
  request.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;

  std::string family;
  int startPixels = 0;
  bool startBold = false;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFontDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    QFont current = dialog->currentFont();
    startBold = current.weight() == QFont::Bold;
    // Qt gives a pixel size of -1 for a font set in points, so the size is then worked out from
    // the points and the screen's resolution.
    startPixels =
        current.pixelSize() > 0
            ? current.pixelSize()
            : static_cast<int>(std::lround(current.pointSizeF() *
                                           QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72));
    QStringList families = QFontDatabase::families();
    QFont chosen(families.contains("Liberation Sans") ? "Liberation Sans" : families.first());
    chosen.setPointSize(18);
    chosen.setItalic(true);
    chosen.setWeight(QFont::Normal);
    dialog->setCurrentFont(chosen);
    // The family is read back from the dialog, as it may settle on another one than was asked for.
    family = dialog->currentFont().family().toStdString();
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(ChooseFont(&request), TRUE);
  EXPECT_TRUE(startBold);
  EXPECT_NEAR(startPixels, 21, 1);
  // The height comes back negative, which in a LOGFONT means the character height without internal
  // leading. At 96 dots to the inch, 18 points are 24 pixels, so lfHeight would be -24.
  int expectedPixels =
      static_cast<int>(std::lround(18 * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72));
  EXPECT_EQ(font.lfHeight, -expectedPixels);
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfFaceName, family);
  // iPointSize counts tenths of a point: 18 points are 180.
  EXPECT_EQ(request.iPointSize, 180);

  // A cancelled dialog must leave the LOGFONT as it was, byte for byte.
  LOGFONT before = font;
  WhenOpen([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(ChooseFont(&request), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::memcmp(&before, &font, sizeof font), 0);
}

}  // namespace
