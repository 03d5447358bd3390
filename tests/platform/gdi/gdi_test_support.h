// What the tests of GDI share: a fixture with Qt's GUI, the colours and the
// ink of an image, and temporary files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QRect>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"
#include "tests/platform/gui_application.h"

namespace gditest {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGuiApplication(); }
};

// The bounding box of the pixels that are not white.
inline QRect Ink(HDC hdc) {
  QImage* image = ImageOfDC(hdc);
  QRect box;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      if ((image->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

inline int CountPixels(HDC hdc, COLORREF color) {
  QImage* image = ImageOfDC(hdc);
  int count = 0;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) count += GetImagePixel(hdc, x, y) == color;
  }
  return count;
}

inline std::string TempPath(const std::string& name) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("korvelt_graph_tests." + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return (path / name).string();
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A bold "Times New Roman" of the height.
inline LOGFONT SerifFont(int height) {
  LOGFONT font{};
  font.lfHeight = static_cast<std::int16_t>(height);
  font.lfWeight = FW_BOLD;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Times New Roman");
  return font;
}

}  // namespace gditest
