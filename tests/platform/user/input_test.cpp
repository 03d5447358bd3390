// USER: the cursor.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/platform/user/user_test_support.h"

namespace {

using namespace usertest;

// Sets the wait cursor inside a program and then puts the old one back, checking that SetCursor
// returns the cursor it replaces and that Qt's override cursor is present in between and gone once
// the arrow returns.
TEST_F(UserTest, WaitCursorIsSetAndThePreviousComesBack) {
  static bool waitShown, restored;
  static HCURSOR first, second;
  TestProgram = [](HINSTANCE) {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    first = previous;
    waitShown = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    second = SetCursor(previous);
    restored = QApplication::overrideCursor() == nullptr;
    return 0;
  };
  Run(Script{});
  EXPECT_EQ(first, LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(second, LoadCursor(nullptr, IDC_WAIT));
  EXPECT_TRUE(waitShown);
  EXPECT_TRUE(restored);
}

}  // namespace
