// Without a window system (pictool), a message box is a line on stderr.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/user/user.h"

namespace {

TEST(ConsoleTest, MessageBoxWithoutApplicationWritesCaptionAndTextToStderr) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  testing::internal::CaptureStderr();
  int answer = MessageBox(nullptr, "Cannot open X.PIC\n", "Open error", MB_OK | MB_ICONERROR);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(out, "Open error: Cannot open X.PIC\n\n");
}

TEST(ConsoleTest, LoopWithoutWindowSystemEndsInsteadOfWaiting) {
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
}

}  // namespace
