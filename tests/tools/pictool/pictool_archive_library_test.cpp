// libarchive is loaded when the first ZIP or ISO image is read, not as
// pictool starts: where it cannot be loaded (here a broken file of its name
// first on LD_LIBRARY_PATH), reading an archive is a failure that names the
// archive and the reason, while FAT images, files and the drawing go on as
// before, and the commands that read no archive never load it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "tests/base/disk_fixtures.h"

namespace {

struct Outcome {
  int exitCode;
  std::string out, err;
};

class PictoolArchiveLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::HaveTools({"mkfs.fat", "mcopy", "mmd", "zip", "xorriso"}))
      GTEST_SKIP() << "mtools, dosfstools, zip or xorriso missing (scripts/setup.sh test)";
    ASSERT_TRUE(dir_.isValid());
    work_ = dir_.path().toStdString();
    ASSERT_TRUE(fixtures::MakeFatImage(Path("DISK.IMG"), 360, "SHARE", fixtures::ShareDiskRoot(),
                                       fixtures::ShareDiskSub(), Path("stage")));
    ASSERT_TRUE(fixtures::MakeArchive(Path("DISK.ZIP"), false, "", fixtures::ShareDiskRoot(),
                                      fixtures::ShareDiskSub(), Path("stage")));
    ASSERT_TRUE(fixtures::MakeArchive(Path("DISK.ISO"), true, "SHARE", fixtures::ShareDiskRoot(),
                                      fixtures::ShareDiskSub(), Path("stage")));
    QDir().mkpath(QString::fromStdString(Path("broken")));
    std::ofstream(Path("broken/" KORVELT_LIBARCHIVE_SONAME)) << "no library";
  }
  std::string Path(const std::string& name) const { return work_ + "/" + name; }

  // pictool in the test's folder, with the broken libarchive first on the
  // library path when broken says so.
  Outcome Pictool(const QStringList& arguments, bool broken) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    if (broken) environment.insert("LD_LIBRARY_PATH", QString::fromStdString(Path("broken")));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(KORVELT_BIN_DIR "/pictool"), arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }

  QTemporaryDir dir_;
  std::string work_;
};

TEST_F(PictoolArchiveLibraryTest, AnArchiveWithoutLibarchiveIsAFailureThatSaysWhy) {
  const struct {
    QStringList arguments;
    std::string name;
  } cases[] = {
      {{"list", "DISK.ZIP"}, "DISK.ZIP"},
      {{"dump", "DISK.ZIP::LINEAR.PIC", "LINEAR.PRN"}, "DISK.ZIP"},
      {{"render", "DISK.ISO::SUB/DEMO.PIC", "DEMO.PNG"}, "DISK.ISO"},
      {{"render", "--out-dir", "out", "DISK.ZIP"}, "DISK.ZIP"},
  };
  QDir().mkpath(QString::fromStdString(Path("out")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Outcome run = Pictool(c.arguments, true);
    EXPECT_EQ(run.exitCode, 1);
    const std::string start = "pictool: " + c.name +
                              ": libarchive cannot be loaded: " + Path("broken/" KORVELT_LIBARCHIVE_SONAME) +
                              ": ";
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one message
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("LINEAR.PRN"))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("DEMO.PNG"))));
}

TEST_F(PictoolArchiveLibraryTest, WhatReadsNoArchiveNeedsNoLibarchive) {
  const QStringList commands[] = {
      {"list", "DISK.IMG"},
      {"dump", "DISK.IMG::LINEAR.PIC", "LINEAR.PRN"},
      {"render", "DISK.IMG::SUB/DEMO.PIC", "DEMO.PNG", "--fit", "64"},
      {"trace", KORVELT_TEST_DATA "/realpic/DISK1988_LOG1.PIC"},
      {"sheet", "--trace", "DISK.IMG", "--label", "SHARE"},
  };
  for (const QStringList& arguments : commands) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const Outcome broken = Pictool(arguments, true);
    const Outcome usual = Pictool(arguments, false);
    EXPECT_EQ(broken.exitCode, 0) << broken.err;
    EXPECT_EQ(broken.err, "");
    EXPECT_EQ(broken.out, usual.out);
  }
  // With libarchive, the archive reads as before.
  const Outcome listed = Pictool({"list", "DISK.ZIP"}, false);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("DISK.ZIP::SUB/DEMO.PIC\t"), std::string::npos) << listed.out;
}

}  // namespace
