// The files of an image copied into a private folder, as the program's
// drives and pictool read them: each whole, with its own date, read-only,
// under its path in the image; a copy that cannot be written ends the
// copying and leaves no part of itself behind.
#include "base/disk_image_staging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/atomic_file.h"
#include "tests/base/disk_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::DiskFile;

class DiskImageStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::HaveTools({"mkfs.fat", "mcopy", "mmd", "zip"}))
      GTEST_SKIP() << "mtools, dosfstools or zip missing (scripts/setup.sh test)";
    ASSERT_TRUE(dir_.isValid());
    work_ = dir_.path().toStdString();
    setenv("TMPDIR", work_.c_str(), 1);
    ASSERT_TRUE(fixtures::MakeFatImage(work_ + "/share.img", 360, "SHARE", fixtures::ShareDiskRoot(),
                                       fixtures::ShareDiskSub(), work_ + "/stage"));
    ASSERT_TRUE(fixtures::MakeArchive(work_ + "/share.zip", false, "", fixtures::ShareDiskRoot(),
                                      fixtures::ShareDiskSub(), work_ + "/stage"));
  }
  void TearDown() override {
    AtomicFileFault = nullptr;
    unsetenv("TMPDIR");
  }

  // Every file of the fixture by its path inside.
  static std::map<std::string, DiskFile> Expected() {
    std::map<std::string, DiskFile> expected;
    for (const DiskFile& f : fixtures::ShareDiskRoot()) expected[f.name] = f;
    for (const DiskFile& f : fixtures::ShareDiskSub()) expected["SUB/" + f.name] = f;
    return expected;
  }

  static std::vector<std::size_t> Everything(const DiskImage& image) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < image.Entries().size(); ++i) all.push_back(i);
    return all;
  }

  // The names below folder that a writer leaves while it writes (hidden).
  static std::vector<std::string> HiddenBelow(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().string());
    }
    return hidden;
  }

  QTemporaryDir dir_;
  std::string work_;
};

TEST_F(DiskImageStagingTest, EachFileIsCopiedWholeWithItsDateAndMayOnlyBeRead) {
  for (const char* name : {"share.img", "share.zip"}) {
    SCOPED_TRACE(name);
    DiskImage image;
    ASSERT_TRUE(image.Open(work_ + "/" + name)) << image.Error();
    PrivateFolder folder;
    ASSERT_TRUE(folder.Make("korvelt-staging"));
    EXPECT_EQ(fs::path(folder.Path()).parent_path(), fs::path(work_));
    std::map<std::string, std::string> copies;
    std::string error;
    const StagingEnd end = StageDiskImageFiles(
        image, Everything(image), folder, "7",
        [&](std::size_t index, const std::string& copy) { copies[image.Entries()[index].path] = copy; },
        &error);
    ASSERT_EQ(end, StagingEnd::Done) << error;
    const std::map<std::string, DiskFile> expected = Expected();
    ASSERT_EQ(copies.size(), expected.size());
    for (const auto& [path, file] : expected) {
      SCOPED_TRACE(path);
      const std::string copy = copies[path];
      EXPECT_EQ(copy, folder.Path() + "/7/" + path);
      const std::string bytes =
          file.source.empty() ? file.text : fixtures::ReadWhole(fixtures::RealPic(file.source));
      EXPECT_EQ(fixtures::ReadWhole(copy), bytes);
      struct stat info {};
      ASSERT_EQ(lstat(copy.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0400u);
      EXPECT_EQ(info.st_mtime, fixtures::LocalTime(file));
    }
    EXPECT_EQ(HiddenBelow(folder.Path()), std::vector<std::string>{});
    const std::string root = folder.Path();
    folder.Remove();
    EXPECT_FALSE(fs::exists(root));
  }
}

// The third write of all fails as on a full disk: the copying stops there
// with the reason, the copies made before are whole and the one that failed
// is nowhere, not even under a hidden name.
TEST_F(DiskImageStagingTest, ACopyThatCannotBeWrittenEndsTheCopyingAndLeavesNoPartOfIt) {
  static int writes;
  writes = 0;
  AtomicFileFault = [](AtomicStep step) { return step == AtomicStep::Write && ++writes == 3 ? ENOSPC : 0; };
  DiskImage image;
  ASSERT_TRUE(image.Open(work_ + "/share.img")) << image.Error();
  PrivateFolder folder;
  ASSERT_TRUE(folder.Make("korvelt-staging"));
  std::vector<std::string> copies;
  std::string error;
  const StagingEnd end = StageDiskImageFiles(
      image, Everything(image), folder, "",
      [&](std::size_t, const std::string& copy) { copies.push_back(copy); }, &error);
  AtomicFileFault = nullptr;
  EXPECT_EQ(end, StagingEnd::Unwritable);
  EXPECT_EQ(error, std::strerror(ENOSPC));
  ASSERT_FALSE(copies.empty());
  ASSERT_LT(copies.size(), Expected().size());
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) files += entry.is_regular_file();
  EXPECT_EQ(files, copies.size());
  EXPECT_EQ(HiddenBelow(folder.Path()), std::vector<std::string>{});
}

}  // namespace
