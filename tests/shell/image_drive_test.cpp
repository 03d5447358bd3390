// A diskette image as drive A:, as a user opens one: on the command line,
// then viewing, selecting and printing its graphs; the image is only read.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>

#include "app/messages.h"
#include "pic/dump.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/dos.h"
#include "print/print_job.h"
#include "shell/image_drives.h"
#include "tests/app/program_test.h"
#include "tests/base/disk_fixtures.h"

namespace {

namespace fs = std::filesystem;
using automation::Script;

constexpr int kList = 101;  // Select's list of files
std::string JobLog;

void KeepJobLog(HDC printer) { JobLog = RecordingLog(printer); }

QByteArray Checksum(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class ImageDriveTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosResetDrives();
    if (!fixtures::HaveTools({"mkfs.fat", "mcopy", "mmd"})) GTEST_SKIP() << "no mtools or dosfstools";
    image_ = directory_ / "disks" / "share.img";
    fs::create_directories(image_.parent_path());
    ASSERT_TRUE(fixtures::MakeFatImage(image_.string(), 360, "SHAREDISK02", fixtures::ShareDiskRoot(),
                                       fixtures::ShareDiskSub(), (directory_ / "work").string()));
    before_ = Checksum(image_);
    ASSERT_FALSE(before_.isEmpty());
    JobLog.clear();
    PrintJobEnded = KeepJobLog;
  }
  void TearDown() override {
    PrintJobEnded = nullptr;
    CloseImageDrives();
    DosResetDrives();
    ProgramTest::TearDown();
  }
  int Run(const Script& script, const std::vector<std::string>& arguments) {
    return automation::RunProgram(ProgramResources(), script, arguments);
  }

  fs::path image_;
  QByteArray before_;
};

// "korvelt share.img": the root's graphs are selected in Select's order and
// shown one after another, the first first; the caption names the disk by its label, and no copy
// of the image's files is left when the program has ended.
TEST_F(ImageDriveTest, TheImageOnTheCommandLineShowsItsFirstGraph) {
  std::vector<std::string> titles;
  std::string root;
  Script script;
  for (int shown = 0; shown < 3; ++shown) {
    script.Window("Graph", [&](HWND hwnd) {
      titles.push_back(automation::WindowText(hwnd));
      root = DosDriveRoot(1);
      automation::LeftClick(hwnd);
    });
  }
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {image_.string()}), 0);
  ExpectNoFailures();

  EXPECT_EQ(titles, (std::vector<std::string>{"EXPONENT.PIC", "LINEAR.PIC", "LOG1.PIC"}));
  EXPECT_EQ(App.SelectedCount, 3);
  EXPECT_STREQ(SelectedFile(2), "LOG1.PIC");
  std::vector<std::string> captions = MainCaptions();
  EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const std::string& text) {
    return text.find("SHAREDISK02") != std::string::npos && text.rfind("EXPONENT.PIC", 0) == 0;
  })) << (captions.empty() ? "" : captions.back());
  ASSERT_FALSE(root.empty());
  struct stat folder {};
  ASSERT_EQ(stat(root.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  CloseImageDrives();
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(Checksum(image_), before_);
}

// Select lists the graphs of the folder as on a disk: the root's, and after
// a change of folder those of SUB; a graph printed from SUB carries the
// image's label on its "Disk:" line and its own date from the image.
TEST_F(ImageDriveTest, SelectListsEachFolderAndThePrintedPageCarriesTheLabelAndDate) {
  std::vector<std::string> rootRows, subRows;
  Script script;
  for (int shown = 0; shown < 3; ++shown)
    script.Window("Graph", [](HWND hwnd) { automation::LeftClick(hwnd); });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_SELECT); });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rootRows = automation::ListRows(dlg, kList);
    automation::Press(dlg, IDOK);  // nothing marked: the panel again
  });
  script.Dialog("KNOPPEN", [](HWND dlg) {
    EXPECT_EQ(_chdir("A:\\SUB"), 0);
    automation::Press(dlg, CMD_SELECT);
  });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    subRows = automation::ListRows(dlg, kList);
    automation::MarkRows(dlg, kList, {1});
    automation::Press(dlg, IDOK);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_PRINT); });
  automation::PrintAnswer page;
  page.device = automation::PrintAnswer::Device::Recording;
  page.pageWidth = 2400;
  page.pageHeight = 3150;
  script.Print(page);
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {image_.string()}), 0);
  ExpectNoFailures();

  EXPECT_EQ(rootRows, (std::vector<std::string>{"EXPONENT.PIC", "LINEAR.PIC", "LOG1.PIC"}));
  EXPECT_EQ(subRows, (std::vector<std::string>{"DEMO.PIC", "PAYROLL.PIC"}));
  EXPECT_NE(JobLog.find("Disk:SHAREDISK02"), std::string::npos) << JobLog;
  EXPECT_NE(JobLog.find("PAYROLL.PIC 03/06/1991  10:00:00"), std::string::npos) << JobLog;
  EXPECT_EQ(Checksum(image_), before_);
}

// The image is never written: Pic2Prn writes the listing into the folder
// that holds the image and says so, Prn2Pic compiles it there and shows the
// graph from there, and DiskName says that the disk's label stays.
TEST_F(ImageDriveTest, Pic2PrnWritesBesideTheImageAndDiskNameSaysItIsReadOnly) {
  const fs::path record = directory_ / "editor-record.txt";
  setenv("KORVELT_ARGV_RECORD", record.c_str(), 1);
  const std::string folder = image_.parent_path().string();
  std::vector<std::string> titles;
  Script script;
  for (int shown = 0; shown < 3; ++shown)
    script.Window("Graph", [](HWND hwnd) { automation::LeftClick(hwnd); });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DISKNAME); });
  script.MessageBox(kImageReadOnly, IDOK);
  script.Dialog("KNOPPEN", [](HWND dlg) {
    automation::Type(dlg, 122, "ARGVRECORDER.EXE");
    automation::Press(dlg, CMD_PIC2PRN);
  });
  script.MessageBox("A disk image is read-only:\nPIC.PRN is written in\n\n" + folder, IDOK);
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_PRN2PIC); });
  // The message names the folder too.
  const std::string compiled = HostToDosPath(folder + "/PIC.PIC");
  script.MessageBox("Conversie klaar\n gesaved als " + compiled + " file\n", IDOK);
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_VIEW); });
  script.Window("Graph", [&](HWND hwnd) {
    titles.push_back(automation::WindowText(hwnd));
    automation::LeftClick(hwnd);
  });
  script.AlwaysDialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_QUIT); });
  script.AlwaysMessageBox("Quit Korvelt ?", IDYES);
  EXPECT_EQ(Run(script, {image_.string()}), 0);
  unsetenv("KORVELT_ARGV_RECORD");
  ExpectNoFailures();

  const std::string expected = (directory_ / "EXPECTED.PRN").string();
  const std::string linear = (directory_ / "work" / "root" / "EXPONENT.PIC").string();
  ASSERT_EQ(DumpPicToText(nullptr, linear.c_str(), expected.c_str()), 1);
  EXPECT_EQ(ReadFile(image_.parent_path() / "PIC.PRN"), ReadFile(expected));
  EXPECT_TRUE(fs::exists(image_.parent_path() / "PIC.PIC"));
  EXPECT_EQ(titles, (std::vector<std::string>{"PIC.PIC"}));
  EXPECT_EQ(fs::current_path(), directory_);
  EXPECT_EQ(Checksum(image_), before_);
}

// A: with no medium offers a disk image; the one opened is drive A: from
// then on: its root is current, Select lists its graphs and the caption
// names its label. A file that is no image is refused with a message.
TEST_F(ImageDriveTest, DriveAWithoutAMediumOpensAnImage) {
  DosMapDrive(1, nullptr);
  const fs::path notes = directory_ / "notes.img";
  WriteFile(notes, "no disk at all");
  std::string cwd;
  std::vector<std::string> rows;
  Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DRIVE_A); });
  script.MessageBox("No disk in drive A:", IDOK);
  script.OpenFile(notes.string());
  script.MessageBox("Unable to open disk image '" + notes.string() +
                        "': not a diskette image, a ZIP archive or an ISO 9660 image",
                    IDOK);
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DRIVE_A); });
  script.MessageBox("No disk in drive A:", IDOK);
  script.OpenFile(image_.string());
  script.Dialog("KNOPPEN", [&](HWND dlg) {
    char buffer[80];
    cwd = _getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    InvalidateRect(GetParent(dlg), nullptr, TRUE);
    automation::Press(dlg, CMD_SELECT);
  });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    rows = automation::ListRows(dlg, kList);
    automation::Press(dlg, IDOK);
  });
  // Once opened, A: is the image: no dialog comes again.
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, CMD_DRIVE_A); });
  QuitWithYes(script);
  EXPECT_EQ(Run(script, {}), 0);
  ExpectNoFailures();

  EXPECT_EQ(cwd, "A:\\");
  EXPECT_EQ(rows, (std::vector<std::string>{"EXPONENT.PIC", "LINEAR.PIC", "LOG1.PIC"}));
  bool labelled = false;
  for (const std::string& caption : MainCaptions())
    labelled = labelled || caption.find("SHAREDISK02") != std::string::npos;
  EXPECT_TRUE(labelled);
  EXPECT_EQ(Checksum(image_), before_);
}

// A program ended by a signal while an image is a drive leaves no copy of
// the image's files behind.
TEST_F(ImageDriveTest, ASignalTakesTheCopiesAway) {
  const fs::path temporary = directory_ / "tmp";
  fs::create_directories(temporary);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TMPDIR", temporary.c_str(), 1);
    std::string error;
    const char answer = OpenImageAsDrive(1, image_.string(), &error) ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');
  std::size_t copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(temporary)) copies += entry.is_regular_file();
  EXPECT_EQ(copies, 5u);  // the graphs of the root and of SUB
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(fs::is_empty(temporary));
  EXPECT_EQ(Checksum(image_), before_);
}

}  // namespace
