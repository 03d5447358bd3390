// The open dialog of Drive/Dir walked into folders as a user does: the name
// typed to enter a folder is gone once the folder is entered, and the list
// shows folders first, then the names in the order of the Select list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/user/user_internal.h"
#include "tests/platform/commdlg/open_file_request.h"
#include "tests/platform/kernel/c_drive_test.h"

namespace {


class OpenDialogFoldersTest : public CDriveTest {
 protected:
  void SetUp() override {
    EnsureApplication();
    CDriveTest::SetUp();
  }

  static void WhenOpen(std::function<void(QFileDialog*)> act) {
    QTimer::singleShot(0, [act] {
      QWidget* modal = nullptr;
      for (int i = 0; i < 500 && modal == nullptr; ++i) {
        modal = QApplication::activeModalWidget();
        if (modal == nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      act(dialog);
    });
  }

  // The rows of the list in the order shown, once as many as expected have
  // come in.
  static std::vector<std::string> Rows(QFileDialog* dialog, std::size_t expected) {
    QListView* view = dialog->findChild<QListView*>("listView");
    std::vector<std::string> rows;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      rows.clear();
      if (view == nullptr) break;
      QAbstractItemModel* model = view->model();
      for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        rows.push_back(model->index(row, 0, view->rootIndex()).data().toString().toStdString());
      }
      if (rows.size() == expected) break;
    }
    return rows;
  }

  // Keys into the name field as the user types them, one after another.
  static void Type(QFileDialog* dialog, const QString& text) {
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(edit, &press);
    }
  }
  static void Enter(QFileDialog* dialog) {
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
  }

};

// "tiefer", Enter, then "retn": the file retn in the folder tiefer, not
// "tieferretn.PIC".
TEST_F(OpenDialogFoldersTest, AFolderEnteredByItsTypedNameLeavesTheNameFieldEmpty) {
  Touch(root_ / "tiefer" / "retn.PIC");
  char buffer[256] = "";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
  std::string fieldInFolder, folder;
  WhenOpen([&](QFileDialog* dialog) {
    Rows(dialog, 1);
    Type(dialog, "tiefer");
    Enter(dialog);
    Rows(dialog, 1);
    folder = dialog->directory().absolutePath().toStdString();
    fieldInFolder = dialog->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    Type(dialog, "retn");
    Enter(dialog);
  });
  ASSERT_EQ(GetOpenFileName(&request), TRUE);
  EXPECT_EQ(folder, (root_ / "tiefer").string());
  EXPECT_EQ(fieldInFolder, "");
  EXPECT_STREQ(buffer, "C:\\TIEFER\\RETN.PIC");
}

// The same order as Select: folders first, then names with their numbers
// by value and their letters without regard to case.
TEST_F(OpenDialogFoldersTest, FoldersComeFirstAndNamesInTheOrderOfTheSelectList) {
  for (const char* name : {"b.pic", "A.PIC", "graph 10.pic", "graph 9.PIC", "Zeta.pic", "alpha.PIC"}) {
    Touch(root_ / name);
  }
  for (const char* name : {"zebra", "Archive", "m"}) std::filesystem::create_directory(root_ / name);
  char buffer[256] = "";
  OPENFILENAME request = DriveDirRequest(buffer, sizeof buffer);
  std::vector<std::string> rows;
  WhenOpen([&](QFileDialog* dialog) {
    rows = Rows(dialog, 9);
    dialog->reject();
  });
  EXPECT_EQ(GetOpenFileName(&request), FALSE);
  EXPECT_EQ(rows, (std::vector<std::string>{"Archive", "m", "zebra", "A.PIC", "alpha.PIC", "b.pic",
                                            "graph 9.PIC", "graph 10.pic", "Zeta.pic"}));
}

}  // namespace
