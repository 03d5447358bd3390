// A start folder whose name is longer than the system lets a program ask
// for (a path of more than PATH_MAX bytes): the program cannot name the
// folder, so no name of it can lead back there.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/messages.h"
#include "tests/app/program_test.h"

namespace {

using automation::Script;

class DeepFolderTest : public ProgramTest {
 protected:
  // Makes and enters a folder steps x 200 bytes below directory_, one step
  // at a time (no single name of it is that long); 25 steps are more than
  // PATH_MAX.
  void EnterDeepFolder(int steps = 25) {
    const std::string step(200, 'd');
    for (int depth = 0; depth < steps; ++depth) {
      ASSERT_EQ(mkdir(step.c_str(), 0700), 0);
      ASSERT_EQ(chdir(step.c_str()), 0);
    }
  }
};

// The program says which folder and why, at once, and ends: it lists
// nothing of another folder, opens nothing there and writes no settings.
TEST_F(DeepFolderTest, TheProgramSaysItCannotWorkThereAndEnds) {
  EnterDeepFolder();
  // The message names the folder by the last part of its path.
  WriteFile("GRAPH.PIC", ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK1988_LOG1.PIC"));
  const std::string step(200, 'd');
  const std::string message =
      "Korvelt cannot work in the folder\n\n.../" + step + "\n\nwhere it was started: File name too long";
  Script script;
  script.MessageBox(message, IDOK);
  EXPECT_EQ(Run(script), 1);
  ExpectNoFailures();
  ASSERT_EQ(Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Error");
  EXPECT_EQ(Shown().messageBoxes[0].style, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(Shown().dialogs.empty());
  EXPECT_NE(access("GRAPH.PIC", F_OK), -1);
  EXPECT_EQ(access("KORVELT.SET", F_OK), -1);
  EXPECT_EQ(access("/KORVELT.SET", F_OK), -1);
}

// A folder that is gone, for want of a path to it, is named as far as it
// can be found.
TEST_F(DeepFolderTest, AFolderThatIsGoneIsReported) {
  ASSERT_EQ(mkdir("GONE", 0700), 0);
  ASSERT_EQ(chdir("GONE"), 0);
  ASSERT_EQ(rmdir((directory_ / "GONE").c_str()), 0);
  Script script;
  script.MessageBox(
      "Korvelt cannot work in the folder\n\n...\n\nwhere it was started: No such file or directory", IDOK);
  EXPECT_EQ(Run(script), 1);
  ExpectNoFailures();
  EXPECT_TRUE(Shown().dialogs.empty());
}

// A folder deep enough for a long path, but one the system takes: the
// program works there, and after the user has walked elsewhere the
// settings still go back to it at the end.
TEST_F(DeepFolderTest, ALongStartPathGetsItsSettingsBackAtTheEnd) {
  std::filesystem::create_directories(directory_ / "ELSEWHERE");
  WriteFile(directory_ / "ELSEWHERE" / "OTHER.PIC",
            ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK1988_LOG1.PIC"));
  EnterDeepFolder(8);  // some 1 600 bytes
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DRIVEDIR); });
  script.OpenFile((directory_ / "ELSEWHERE" / "OTHER.PIC").string());
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_FALSE(std::filesystem::exists(directory_ / "ELSEWHERE" / "KORVELT.SET"));
  EXPECT_EQ(access("KORVELT.SET", F_OK), 0);
}

// A start folder that is gone by the end gets no settings, and neither does
// the folder the user walked to: the program says that it cannot write
// them.
TEST_F(DeepFolderTest, AStartFolderThatIsGoneAtTheEndGetsNoSettingsElsewhere) {
  std::filesystem::create_directories(directory_ / "ELSEWHERE");
  WriteFile(directory_ / "ELSEWHERE" / "OTHER.PIC",
            ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/DISK1988_LOG1.PIC"));
  std::filesystem::create_directories(directory_ / "START");
  ASSERT_EQ(chdir("START"), 0);
  const std::filesystem::path start = directory_ / "START";
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DRIVEDIR); });
  script.OpenFile((directory_ / "ELSEWHERE" / "OTHER.PIC").string());
  script.Dialog("KNOPPEN", [start](HWND dlg) {
    std::filesystem::remove_all(start);
    automation::Press(dlg, CMD_QUIT);
  });
  script.MessageBox("Quit Korvelt ?", IDYES);
  script.MessageBox("Can not open outputfile: No such file or directory", IDOK);
  EXPECT_EQ(Run(script), 0);
  ExpectNoFailures();
  EXPECT_FALSE(std::filesystem::exists(directory_ / "ELSEWHERE" / "KORVELT.SET"));
  EXPECT_FALSE(std::filesystem::exists(start));
}

}  // namespace
