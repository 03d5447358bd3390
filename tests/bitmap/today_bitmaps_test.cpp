// Bitmaps as today's tools write them (ImageMagick's convert: V5 and V4
// headers, colour masks, 16 and 32 bits, palettes), one stored top down,
// and a file that cannot be read among them: viewed as a user views them.
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

#include "bitmap/bitmap.h"
#include "platform/kernel/dos.h"
#include "tests/app/program_test.h"

extern char** environ;

namespace {

constexpr int kList = 101;

// Runs convert with its arguments; false when it is missing or fails.
bool Convert(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class TodayBitmapsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosMapDrive(3, directory_.c_str());
  }
  void TearDown() override {
    DosResetDrives();
    ProgramTest::TearDown();
  }

  // Views the one bitmap: the colour at the middle of its tile.
  COLORREF ViewMiddle() {
    COLORREF middle = 0;
    Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 100); });
    script.Dialog("LISTSELECT", [](HWND dlg) {
      automation::MarkRows(dlg, kList, {0});
      automation::Press(dlg, IDOK);
    });
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
    script.Window("Graph", [&](HWND hwnd) {
      RECT client{};
      GetClientRect(hwnd, &client);
      middle = automation::WindowPixel(hwnd, client.right / 2, client.bottom / 4);
      automation::RightClick(hwnd);
    });
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
    return middle;
  }
  using Script = automation::Script;
};

TEST_F(TodayBitmapsTest, BitmapsOfConvertShowTheirColours) {
  // The top half of each picture is orange (255, 128, 0), the bottom blue.
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"24 bits, V5 header (the default)", {}},
      {"32 bits with colour masks and alpha, V5 header", {"-alpha", "on"}},
      {"24 bits, V4 header", {"-define", "bmp:format=bmp4"}},
      {"16 bits with colour masks 5-6-5", {"-define", "bmp:subtype=RGB565"}},
      {"8-bit palette, V5 header", {"-type", "Palette"}},
  };
  for (const Case& c : cases) {
    // Each case in a folder of its own, the last one removed by the test's
    // own end.
    TearDown();
    SetUp();
    std::vector<std::string> arguments = {"-size",   "8x8",    "xc:rgb(255,128,0)", "-size", "8x8",
                                          "xc:blue", "-append"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back((directory_ / "TODAY.BMP").string());
    if (!Convert(arguments)) GTEST_SKIP() << "ImageMagick's convert is not there";
    COLORREF middle = ViewMiddle();
    // 5-6-5 keeps 5 bits of red and 6 of green.
    EXPECT_EQ(GetRValue(middle), 255) << c.what;
    EXPECT_NEAR(GetGValue(middle), 128, 4) << c.what;
    EXPECT_EQ(GetBValue(middle), 0) << c.what;
  }
}

TEST_F(TodayBitmapsTest, ABitmapStoredTopDownShowsUpright) {
  // 1 x 2 pixels, 24 bits, the top row (first in the file) red.
  std::string file = "BM";
  auto put32 = [&file](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file += static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&file](std::uint16_t v) {
    file += static_cast<char>(v);
    file += static_cast<char>(v >> 8);
  };
  put32(14 + 40 + 8), put32(0), put32(54);
  put32(40), put32(1), put32(static_cast<std::uint32_t>(-2)), put16(1), put16(24), put32(0), put32(8);
  put32(0), put32(0), put32(0), put32(0);
  file += std::string("\x00\x00\xFF\x00", 4);  // red, blue green red and a pad byte
  file += std::string("\xFF\x00\x00\x00", 4);  // blue
  WriteFile(directory_ / "TOPDOWN.BMP", file);
  COLORREF top = ViewMiddle();
  EXPECT_EQ(top, RGB(255, 0, 0));
}

TEST_F(TodayBitmapsTest, AFileThatIsNoBitmapIsToldOfOnceAndItsTileStaysBlank) {
  WriteFile(directory_ / "A.BMP", std::string("\x01\x00 not a bitmap at all", 22));
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 100); });
  script.Dialog("LISTSELECT", [](HWND dlg) {
    automation::MarkRows(dlg, kList, {0});
    automation::Press(dlg, IDOK);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  script.AlwaysMessageBox("Bad magic number (0x0001) in bitmap", IDOK);
  script.Window("Graph", [](HWND hwnd) {
    // Uncovered and painted again, three times: no second message.
    for (int i = 0; i < 3; ++i) {
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
    }
    EXPECT_EQ(automation::WindowPixel(hwnd, 20, 20), RGB(255, 255, 255));
    automation::RightClick(hwnd);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  int told = 0;
  for (const auto& box : Shown().messageBoxes) told += box.text.rfind("Bad magic", 0) == 0;
  EXPECT_EQ(told, 1);
}

}  // namespace
