// DiskName and the caption's label as users of today meet them: a diskette
// (a FAT medium) carries its own label, which DiskName writes onto it; any
// other disk, the machine's C: above all, carries the user's own label,
// kept in his configuration folder, never a file at the root that every
// user shares and none but the administrator may write; and a label that
// cannot be given says why.
#include <cstdlib>
#include <string>

#include "app/messages.h"
#include "files/files.h"
#include "platform/kernel/dos.h"
#include "tests/app/program_test.h"
#include "tests/files/fat_image.h"

namespace {

using automation::Script;
namespace fs = std::filesystem;

class DiskLabelsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosResetDrives();
    DosMapDrive(3, directory_.c_str());
    DosMapDrive(1, nullptr);
    DosMapDrive(2, nullptr);
  }
  void TearDown() override {
    DosResetDrives();
    ProgramTest::TearDown();
  }
  // DiskName with the entry typed and OK, the answers to its messages, then
  // Quit; the label field as the dialog showed it.
  std::string DiskName(const std::string& typed, const std::vector<std::string>& messages = {}) {
    std::string shown;
    Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DISKNAME); });
    script.Dialog("INPUTDIALOG", [&](HWND dlg) {
      shown = automation::ItemText(dlg, 101);
      automation::Type(dlg, 101, typed);
      automation::Press(dlg, IDOK);
    });
    for (const std::string& message : messages) script.MessageBox(message, IDOK);
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
    return shown;
  }
};

TEST_F(DiskLabelsTest, ADisketteInDriveAIsLabelledOnTheMediumItself) {
  const fs::path image = directory_.string() + "-diskette.img";
  if (!fat_image::Make(image, "OLDLABEL")) GTEST_SKIP() << "mkfs.fat (dosfstools) is not installed";
  const fs::path floppy = directory_ / "floppy";
  fs::create_directory(floppy);
  DosMapDrive(1, floppy.c_str());
  DosDeclareFatMedium(1, image.c_str());
  ASSERT_EQ(_chdrive(1), 0);
  EXPECT_EQ(DosGetVolumeLabel(1), "OLDLABEL   ");

  EXPECT_EQ(DiskName("NEWNAME"), "OLDLABEL   ");
  EXPECT_EQ(fat_image::MtoolsLabel(image), "NEWNAME");
  EXPECT_EQ(DosGetVolumeLabel(1), "NEWNAME    ");
  // The medium holds the label; the user's folder holds none.
  EXPECT_FALSE(fs::exists(config_ / "korvelt"));
  // In the diskette's folder, where the program was started, only its
  // settings.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(floppy)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"KORVELT.SET"});
  fs::remove(image);
}

// Drive C: is the machine's root: its label is this user's own, and
// DiskName gives it one although no ordinary user may write at "/".
TEST_F(DiskLabelsTest, TheMachinesDriveCGetsTheUsersOwnLabel) {
  DosResetDrives();  // C: is "/" again
  const bool hadRootFile = fs::exists("/.windows-label");
  EXPECT_EQ(DosSetVolumeLabel(3, "MINE"), 0);
  EXPECT_EQ(DosGetVolumeLabel(3), "MINE       ");
  EXPECT_EQ(DosUserLabelFile(3).rfind(config_.string() + "/korvelt/labels/", 0), 0u);
  EXPECT_EQ(fs::exists("/.windows-label"), hadRootFile);
  // Another user of the machine keeps his own.
  const std::string other = directory_.string() + "-other";
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  EXPECT_NE(DosGetVolumeLabel(3), "MINE       ");
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  fs::remove_all(other);
}

// Without dosfstools and mtools nothing can write a diskette's label:
// DiskName says so, and the diskette keeps its label.
TEST_F(DiskLabelsTest, DiskNameTellsWhyADisketteCannotBeLabelled) {
  const fs::path image = directory_.string() + "-diskette.img";
  if (!fat_image::Make(image, "OLDLABEL")) GTEST_SKIP() << "mkfs.fat (dosfstools) is not installed";
  const fs::path floppy = directory_ / "floppy";
  fs::create_directory(floppy);
  DosMapDrive(1, floppy.c_str());
  DosDeclareFatMedium(1, image.c_str());
  ASSERT_EQ(_chdrive(1), 0);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const fs::path empty = directory_ / "no-tools";
  fs::create_directory(empty);
  setenv("PATH", empty.c_str(), 1);
  DiskName("NEWNAME", {"Volumelabel failed: Package not installed"});
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(Shown().messageBoxes.size(), 2u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Error");
  EXPECT_EQ(Shown().messageBoxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(fat_image::MtoolsLabel(image), "OLDLABEL");
  fs::remove(image);
}

}  // namespace
