// The common dialogs on Qt's own dialogs, worked as a user would (under the
// offscreen platform): the open dialog's filters by DOS's rules, the default
// extension, the names it refuses, the directory it leaves current, and the
// font dialog writing its choice into the LOGFONT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <set>
#include <string>

#include "platform/commdlg/commdlg.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"
#include "tests/platform/commdlg/open_file_request.h"
#include "tests/platform/kernel/c_drive_test.h"

namespace fs = std::filesystem;

namespace {

// The program's own filter, as Drive/Dir gives it.

class CommDlgTest : public CDriveTest {
 protected:
  // The application object comes first, since Qt allows no widget before it exists.
  void SetUp() override {
    EnsureApplication();
    CDriveTest::SetUp();
  }

  // Runs act on the modal widget that the call opens, once it is up.
  static void WhenOpen(std::function<void(QWidget*)> act) {
    // The calls under test block in their own event loop, so this must be called before them: the
    // timer fires once that loop turns. The lambda holds a copy of act because WhenOpen has
    // returned by then. Up to 500 rounds of event handling give the dialog time to become the
    // active modal widget. What act captures by reference must outlive the blocking call, as the
    // locals of the tests do.
    QTimer::singleShot(0, [act] {
      QWidget* modal = nullptr;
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
    // Qt's file model reads directories in the background, so the list fills only while events are
    // handled. The names are gathered afresh each round until they equal the expected set or ten
    // seconds have passed. The last set seen is returned either way, so the caller must still
    // compare it, and a failure then shows what the list really held. Without a list view the set
    // is empty.
    QListView* view = dialog->findChild<QListView*>("listView");
    std::set<std::string> names;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

  static void ChooseFilterBelow(QFileDialog* dialog) {
    // A key press takes the same way as the user's and makes the combo box emit its activated
    // signal, which setCurrentIndex would not. sendEvent delivers it directly, before the function
    // returns. One press moves one filter down.
    QComboBox* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(types, &down);
  }

  static void TypeName(QFileDialog* dialog, const QString& name) {
    // Fills in the name only; the caller then accepts the dialog itself.
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // What was marked in the list gives way to the typed name, as when the
    // user types into the field.
    if (QListView* view = dialog->findChild<QListView*>("listView")) view->clearSelection();
    edit->setFocus();
    edit->setText(name);
  }


};

TEST_F(CommDlgTest, OpenDialogShowsTheFilesOfTheChosenFilter) {
  // Each name tries one rule: an extension in capitals, one outside the first filter, a name
  // longer than 8.3, none at all, a leading dot, and a backslash, which is legal in a file name
  // here but separates directories in a DOS path.
  for (const char* name : {"graph1.pic", "B.BMP", "C.RLE", "longername.pic", "notes.txt", "noext",
                           ".hidden.pic", "back\\slash.pic"}) {
    Touch(root_ / name);
  }
  fs::create_directory(root_ / "Sub");
  // An empty buffer proposes no file. The same buffer receives the chosen path.
  char buffer[256] = "";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
  std::set<std::string> first, all;
  std::string title;
  // The handler only gathers what it sees into locals of the test; most of the comparing is done
  // after the call has returned.
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle().toStdString();
    // The pattern list names BMP twice and no RLE, as it always has; the
    // patterns fit without regard to case.
    first = Shown(dialog, {"Sub", "graph1.pic", "B.BMP", "longername.pic"});
    ChooseFilterBelow(dialog);
    all = Shown(dialog, {"Sub", "graph1.pic", "B.BMP", "C.RLE", "longername.pic", "notes.txt", "noext"});
    // No such file exists and the name has no extension: the dialog must accept it all the same
    // and add the default one, giving GRAPH2.PIC.
    TypeName(dialog, "GRAPH2");
    // The cast is needed because QFileDialog declares accept() protected, while QDialog has it
    // public; the call is virtual and still reaches the file dialog's own.
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(GetOpenFileName(&request), TRUE);
  EXPECT_EQ(title, "Use SELECT in main menu for multiple selection");
  EXPECT_EQ(first, (std::set<std::string>{"Sub", "graph1.pic", "B.BMP", "longername.pic"}));
  // RLE files show under "All Files (*.*)"; hidden files and names that a
  // DOS path cannot carry never do.
  EXPECT_EQ(all, (std::set<std::string>{"Sub", "graph1.pic", "B.BMP", "C.RLE", "longername.pic", "notes.txt",
                                        "noext"}));
  EXPECT_STREQ(buffer, "C:\\GRAPH2.PIC");
  // Both offsets count from the start of the path: in C:\GRAPH2.PIC the name begins at 3, the dot
  // stands at 9 and the extension begins at 10.
  EXPECT_EQ(request.nFileOffset, 3);
  EXPECT_EQ(request.nFileExtension, 10);
  // Filter indexes count from 1, so the one below the first is 2.
  EXPECT_EQ(request.nFilterIndex, 2u);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(CommDlgTest, OpenDialogStartsFromTheLastPathAndLeavesItsDirectoryCurrent) {
  Touch(root_ / "Sub" / "x.pic");
  Touch(root_ / "Sub" / "y.pic");
  // The path is in DOS form and in capitals, while the directory and file on disk are "Sub" and
  // "x.pic": the dialog must find them without regard to case and show the name as the disk has
  // it.
  char buffer[256] = "C:\\SUB\\X.PIC";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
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
  EXPECT_EQ(nameField, "x.pic");
  EXPECT_EQ(directory, (root_ / "Sub").string());
  EXPECT_STREQ(buffer, "C:\\SUB\\Y.PIC");
  // This is the current directory of the process itself, which a program opening files by bare
  // names depends on.
  EXPECT_EQ(fs::current_path(), root_ / "Sub");

  // With OFN_NOCHANGEDIR the directory stays.
  fs::current_path(root_);
  // The buffer still holds C:\SUB\Y.PIC from the first call, so the second request again names a
  // file in Sub. Only the flag differs, and the directory set just above must survive.
  request.Flags |= OFN_NOCHANGEDIR;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    TypeName(dialog, "x.pic");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(GetOpenFileName(&request), TRUE);
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(CommDlgTest, OpenDialogRefusesANameThatADosPathCannotCarry) {
  // The file exists, so it is the name that gets refused and not a missing file.
  Touch(root_ / "back\\slash.pic");
  char buffer[256] = "";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
  std::string warning;
  bool stillOpen = false;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    TypeName(dialog, "back\\slash.pic");
    // Set up before accept(), which does not return until the warning has been closed. By the time
    // this handler runs, the message box is the active modal widget in place of the file dialog.
    WhenOpen([&, dialog](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(message, nullptr);
      warning = message->text().toStdString();
      message->accept();
      // Queued so that it runs after this handler has returned and the box can close. The pointer
      // is captured by value because the outer handler, whose local it is, may have ended by then.
      // Rejecting the dialog here is what lets GetOpenFileName return.
      QTimer::singleShot(0, [&, dialog] {
        stillOpen = dialog->isVisible();
        dialog->reject();
      });
    });
    static_cast<QDialog*>(dialog)->accept();
  });
  // The FALSE comes from the rejection above, so it counts as a cancel: no extended error, and the
  // buffer stays as it was.
  EXPECT_EQ(GetOpenFileName(&request), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(warning, "back\\slash.pic\nThis filename is not valid.");
  EXPECT_TRUE(stillOpen);
  EXPECT_STREQ(buffer, "");
}

// A long name comes back whole and as it stands; an 8.3 name in upper case.
TEST_F(CommDlgTest, OpenDialogGivesLongNamesWhole) {
  // The offsets count bytes, not characters. "C:\Long Folder\" takes 15, so "Demo graph.pic" has
  // its dot at 25 and its extension at 26. The accented name has three letters but five bytes
  // before the dot, which gives 21. It also keeps its case although it is short; only the plain
  // 8.3 name is put into capitals, and its long directory stays as it is.
  struct Case {
    const char* file;
    const char* path;
    WORD extension;
  } cases[] = {
      {"Demo graph.pic", "C:\\Long Folder\\Demo graph.pic", 26},
      {"DISK0571_PAYROLL.PIC", "C:\\Long Folder\\DISK0571_PAYROLL.PIC", 32},
      {"\xc3\xa9t\xc3\xa9.pic", "C:\\Long Folder\\\xc3\xa9t\xc3\xa9.pic", 21},
      {"graph1.pic", "C:\\Long Folder\\GRAPH1.PIC", 22},
  };
  for (const Case& c : cases) {
    Touch(root_ / "Long Folder" / c.file);
    char buffer[256] = "";
    OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
    WhenOpen([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      // The request names no directory, so the handler goes there as the user would before typing
      // the name.
      dialog->setDirectory(QString::fromStdString((root_ / "Long Folder").string()));
      TypeName(dialog, QString::fromUtf8(c.file));
      static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_EQ(GetOpenFileName(&request), TRUE) << c.file;
    EXPECT_STREQ(buffer, c.path);
    EXPECT_EQ(request.nFileOffset, 15);
    EXPECT_EQ(request.nFileExtension, c.extension) << c.file;
    EXPECT_EQ(fs::current_path(), root_ / "Long Folder");
    // Each accepted dialog leaves its directory current; putting it back makes every case start
    // from the root.
    fs::current_path(root_);
  }
}

TEST_F(CommDlgTest, OpenDialogCancelIsNoFailure) {
  char buffer[256] = "";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
  WhenOpen([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  // Cancel and failure both return FALSE; only the extended error, 0 here, tells them apart.
  EXPECT_EQ(GetOpenFileName(&request), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(CommDlgTest, OpenDialogShowsSizesTypesAndDatesWhole) {
  Touch(root_ / "GRAPH1.PIC");
  // Six digits make the size column need more room than the small file alone would.
  Touch(root_ / "BIG.PIC", std::string(123456, 'x'));
  // From Qt's own first widths, not those that an earlier dialog left.
  QSettings(QSettings::UserScope, "QtProject").remove("FileDialog");
  char buffer[256] = "";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
  std::vector<std::string> cut;
  int rows = 0;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The columns exist only in the detail view, which is a tree view apart from the list that
    // Shown reads.
    dialog->setViewMode(QFileDialog::Detail);
    auto* tree = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for both files to be listed, since the widths needed depend on the rows. The count is
    // checked again after the call, so an empty list cannot pass as one with nothing cut off.
    while (rows < 2 && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      rows = tree->model()->rowCount(tree->rootIndex());
    }
    QCoreApplication::processEvents();
    QHeaderView* header = tree->header();
    // Column 0, the name, is left out; the test is about the columns after it.
    for (int column = 1; column < header->count(); ++column) {
      int room = header->sectionSize(column);
      // A column needs room for its widest entry and for its own heading. The cast is there
      // because QTreeView makes sizeHintForColumn protected while its base class has it public.
      int needed = std::max(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column),
                            header->sectionSizeHint(column));
      if (room < needed) {
        // Kept as text so that a failure names the column and both widths; a Size column of 40
        // pixels that needs 62 would read "Size: 40 of 62".
        cut.push_back(header->model()->headerData(column, Qt::Horizontal).toString().toStdString() + ": " +
                      std::to_string(room) + " of " + std::to_string(needed));
      }
    }
    dialog->reject();
  });
  EXPECT_EQ(GetOpenFileName(&request), FALSE);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cut, std::vector<std::string>{});
}

TEST_F(CommDlgTest, FontDialogWritesItsChoiceIntoTheLogFont) {
  LOGFONT font{};
  // A positive height is that of the character cell, with the leading inside it; a negative one is
  // that of the characters alone. The request starts with the first form and gets the second back.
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
    // A QFont holds its size in pixels or in points, and pixelSize() is -1 in the second case.
    // Points are then converted with the screen's resolution: 14 points at 96 dots an inch are
    // 18.67, rounded to 19.
    startPixels =
        current.pixelSize() > 0
            ? current.pixelSize()
            : static_cast<int>(std::lround(current.pointSizeF() *
                                           QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72));
    QStringList families = QFontDatabase::families();
    // Falls back on the first family installed, so the test does not depend on that font. The
    // family is read back from the dialog below because that is the name the LOGFONT has to
    // receive.
    QFont chosen(families.contains("Liberation Sans") ? "Liberation Sans" : families.first());
    chosen.setPointSize(18);
    chosen.setItalic(true);
    chosen.setWeight(QFont::Normal);
    dialog->setCurrentFont(chosen);
    family = dialog->currentFont().family().toStdString();
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(ChooseFont(&request), TRUE);
  EXPECT_TRUE(startBold);
  // A height of 21 is the cell's: the characters drawn in it are 19 pixels.
  EXPECT_NEAR(startPixels, 19, 1);
  int expectedPixels =
      static_cast<int>(std::lround(18 * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72));
  // Negative, for the height of the characters: 18 points at 96 dots an inch make 24 pixels, so
  // -24.
  EXPECT_EQ(font.lfHeight, -expectedPixels);
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfFaceName, family);
  // The size comes back in tenths of a point: 180 for the 18 points chosen.
  EXPECT_EQ(request.iPointSize, 180);

  // Every field was changed by the first call or set before it; comparing all the bytes shows that
  // a cancelled dialog writes to none of them.
  LOGFONT before = font;
  WhenOpen([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(ChooseFont(&request), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::memcmp(&before, &font, sizeof font), 0);
}

// The graph font as the program sets it up: the dialog opens on its face's
// stand-in, bold, at the size its cell height gives; OK without a change
// leaves every byte of the LOGFONT, and a new size alone keeps the face name.
TEST_F(CommDlgTest, FontDialogStartsFromTheGraphFontAndOkUnchangedChangesNothing) {
  LOGFONT font{};
  font.lfHeight = 21;
  font.lfWeight = 700;
  font.lfEscapement = 450;  // left by the last graph text
  font.lfPitchAndFamily = 0x10;
  std::strcpy(font.lfFaceName, "Times New Roman");
  CHOOSEFONT request{};
  request.lStructSize = 46;
  request.lpLogFont = &font;
  request.iPointSize = 18;
  request.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  // Compared byte by byte after OK, so the positive height of 21 and the escapement of 450 must
  // both survive. Working the height out anew would turn it negative.
  const LOGFONT before = font;

  QFont shown;
  WhenOpen([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFontDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    shown = dialog->currentFont();
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(ChooseFont(&request), TRUE);
  EXPECT_EQ(shown.family().toStdString(), "Liberation Serif");
  EXPECT_EQ(shown.weight(), QFont::Bold);
  EXPECT_FALSE(shown.italic());
  // A cell of 21 pixels holds characters of about 19, and 14 points at 96 dots an inch come to
  // 18.67.
  EXPECT_EQ(shown.pointSize(), 14);
  EXPECT_EQ(std::memcmp(&before, &font, sizeof font), 0);
  // The point size is written even when the LOGFONT is left alone, and replaces the 18 of the
  // request with 14 points in tenths.
  EXPECT_EQ(request.iPointSize, 140);

  // The request and the font go into the second call as the first left them. Only the size changes
  // here, so family and weight are those the dialog opened with.
  WhenOpen([](QWidget* modal) {
    auto* dialog = qobject_cast<QFontDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    QFont bigger = dialog->currentFont();
    bigger.setPointSize(24);
    dialog->setCurrentFont(bigger);
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(ChooseFont(&request), TRUE);
  EXPECT_EQ(font.lfHeight, -32);  // 24 points at 96 pixels an inch
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfEscapement, 0);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_STREQ(font.lfFaceName, "Times New Roman");
  EXPECT_EQ(font.lfPitchAndFamily, 0x10);
  EXPECT_EQ(request.iPointSize, 240);
}

// The print dialog as the program asks for it: no page range and no
// selection to choose, the printer's properties behind "Setup..." as the
// landscape advice says, and a PDF file proposed in the current directory
// under the job's name.
TEST_F(CommDlgTest, PrintDialogOffersWhatTheRequestAllowsAndASetupButton) {
  fs::create_directory(root_ / "work");
  fs::current_path(root_ / "work");
  // The name holds beyond this test unless it is taken back, which the last line does.
  SetPrintDocumentName("KORVELT JOB");
  PRINTDLG request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = 52;
  // PD_RETURNDC makes the call hand over a device context, which the test has to delete at the
  // end. The other two flags take the page range and the selection out of the user's reach.
  request.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;

  std::vector<std::string> buttons;
  std::map<std::string, bool> usable;
  std::string file;
  WhenOpen([&](QWidget* modal) {
    // Where the machine has a printer the dialog starts on it: the user
    // picks the PDF file.
    if (auto* printers = modal->findChild<QComboBox*>("printers")) {
      int pdf = printers->findText("Print to File (PDF)");
      if (pdf >= 0) printers->setCurrentIndex(pdf);
    }
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      if (button->isVisible()) buttons.push_back(button->text().toStdString());
    }
    // What the user could choose: visible and enabled, the group it stands
    // in shown too.
    for (const char* name : {"printAll", "printRange", "from", "to", "pagesRadioButton", "pagesLineEdit",
                             "printSelection", "printCurrentPage", "copies"}) {
      // The names are those of the widgets in Qt's own print dialog. One that is not found counts
      // as unusable, the same as one disabled or hidden.
      QWidget* widget = modal->findChild<QWidget*>(name);
      usable[name] = widget != nullptr && widget->isEnabled() && !widget->isHidden();
    }
    // A click on a disabled button does nothing, so if the range is really out of reach "printAll"
    // is still checked afterwards.
    if (auto* range = modal->findChild<QAbstractButton*>("printRange")) range->click();
    if (auto* all = modal->findChild<QAbstractButton*>("printAll"))
      usable["printAll checked"] = all->isChecked();
    if (auto* edit = modal->findChild<QLineEdit*>("filename")) file = edit->text().toStdString();
    static_cast<QDialog*>(modal)->accept();
  });
  ASSERT_EQ(PrintDlg(&request), TRUE);
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "&Setup..."), buttons.end());
  // Searched without its first letter, so the word is found with a capital or a small one and with
  // the letter mark before or after it.
  for (const std::string& text : buttons) EXPECT_EQ(text.find("roperties"), std::string::npos) << text;
  EXPECT_EQ(usable, (std::map<std::string, bool>{{"printAll", true},
                                                 {"printAll checked", true},
                                                 {"printRange", false},
                                                 {"from", false},
                                                 {"to", false},
                                                 {"pagesRadioButton", false},
                                                 {"pagesLineEdit", false},
                                                 {"printSelection", false},
                                                 {"printCurrentPage", false},
                                                 {"copies", true}}));
  const std::string expected = (root_ / "work" / "KORVELT JOB.pdf").string();
  EXPECT_EQ(file, expected);

  // The job goes to that file.
  ASSERT_NE(request.hDC, nullptr);
  auto* names = static_cast<const char*>(GlobalLock(request.hDevNames));
  ASSERT_NE(names, nullptr);
  // hDevNames holds a DEVNAMES block: it starts with WORD offsets to the driver, device and output
  // names, counted from the start of the block. The third, at index 2, leads to the output, which
  // for this job is the PDF's path.
  EXPECT_STREQ(names + reinterpret_cast<const WORD*>(names)[2], expected.c_str());
  // The two blocks and the device context belong to the caller. The names are unlocked before they
  // are freed, and the pointer into them is not used after that.
  GlobalUnlock(request.hDevNames);
  GlobalFree(request.hDevNames);
  GlobalFree(request.hDevMode);
  DeleteDC(request.hDC);
  SetPrintDocumentName(nullptr);
}

}  // namespace
