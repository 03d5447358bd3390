// The program's resources as the platform loads them.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"
#include "tests/platform/gui_application.h"

namespace {

TEST(ResourcesTest, TheSplashPictureIsABitmapOf540By426In256Colours) {
  EnsureGuiApplication();
  BITMAP info{};
  // The program's own splash picture.
  HBITMAP splash = LoadBitmap(MakeInstance(ProgramResources()), "PLEXOBMP");
  ASSERT_NE(splash, nullptr);
  GetObject(splash, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 540);
  EXPECT_EQ(info.bmHeight, 426);
  EXPECT_EQ(info.bmBitsPixel, 8);
  DeleteObject(splash);
}

}  // namespace
