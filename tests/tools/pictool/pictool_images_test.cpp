// pictool on diskette images and archives, made by mkfs.fat and mtools, zip
// and xorriso: each command reads the graphs inside as it reads the same
// graphs from files, with the image's label and each file's own date; an
// image is never written; a damaged one is a message, never a hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <regex>
#include <string>
#include <vector>

#include "tests/base/disk_fixtures.h"
#include "tests/tools/pictool/pictool_run.h"

namespace {

using fixtures::DiskFile;

class PictoolImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::HaveTools({"mkfs.fat", "mcopy", "mmd", "zip", "xorriso"}))
      GTEST_SKIP() << "mtools, dosfstools, zip or xorriso missing (scripts/setup.sh test)";
    ASSERT_TRUE(dir_.isValid());
    work_ = dir_.path().toStdString();
    // The same files as plain files, with the same dates.
    ASSERT_TRUE(fixtures::StageFiles(Path("plain"), fixtures::ShareDiskRoot()));
    ASSERT_TRUE(fixtures::StageFiles(Path("plain/SUB"), fixtures::ShareDiskSub()));
  }
  std::string Path(const std::string& name) const { return work_ + "/" + name; }
  QString Q(const std::string& name) const { return QString::fromStdString(Path(name)); }
  std::string Disk(int kilobytes, const std::string& label, const std::string& name) {
    EXPECT_TRUE(fixtures::MakeFatImage(Path(name), kilobytes, label, fixtures::ShareDiskRoot(),
                                       fixtures::ShareDiskSub(), Path("stage")));
    return Path(name);
  }

  QTemporaryDir dir_;
  std::string work_;
};

TEST_F(PictoolImagesTest, ListShowsEveryFileWithItsSizeDateKindAndTheLabel) {
  Disk(360, "SHAREWARE", "share.img");
  Disk(720, "", "nolabel.img");
  const ToolRun run = Pictool({"list", Q("share.img"), Q("nolabel.img")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string share = Path("share.img");
  const std::string none = Path("nolabel.img");
  const std::string expected = share + "\tlabel\tSHAREWARE\n" +  //
                               share + "::LINEAR.PIC\t973\t1994-09-12 13:45:30\tgraph\n" + share +
                               "::EXPONENT.PIC\t958\t1993-02-01 08:05:02\tgraph\n" + share +
                               "::LOG1.PIC\t1041\t1992-12-31 23:59:58\tgraph\n" + share +
                               "::README.TXT\t20\t1994-09-12 13:46:00\tother\n" + share +
                               "::SUB/PAYROLL.PIC\t768\t1991-06-03 10:00:00\tgraph\n" + share +
                               "::SUB/DEMO.PIC\t930\t1990-01-15 17:30:10\tgraph\n" +  //
                               none + "\tno label\n";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  EXPECT_EQ(run.err, "");
}

// Every graph of each image into DIR/IMAGE/PATH.png, each picture the one
// that render draws from the same graph as a file.
TEST_F(PictoolImagesTest, RenderOutDirDrawsEveryGraphOfEveryImageAsFromItsFile) {
  Disk(160, "", "d160.img");
  Disk(1440, "BIG", "d1440.ima");
  ASSERT_TRUE(fixtures::MakeArchive(Path("share.zip"), false, "", fixtures::ShareDiskRoot(),
                                    fixtures::ShareDiskSub(), Path("stage")));
  ASSERT_TRUE(fixtures::MakeArchive(Path("share.iso"), true, "SHARE_CD", fixtures::ShareDiskRoot(),
                                    fixtures::ShareDiskSub(), Path("stage")));
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  const ToolRun run = Pictool({"render", "--out-dir", Q("out"), "--fit", "320", Q("d160.img"), Q("d1440.ima"),
                               Q("share.zip"), Q("share.iso"), Q("plain/LINEAR.PIC")},
                              120000);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const struct {
    const char* picture;
    const char* graph;
  } graphs[] = {{"LINEAR.png", "plain/LINEAR.PIC"},
                {"EXPONENT.png", "plain/EXPONENT.PIC"},
                {"LOG1.png", "plain/LOG1.PIC"},
                {"SUB/PAYROLL.png", "plain/SUB/PAYROLL.PIC"},
                {"SUB/DEMO.png", "plain/SUB/DEMO.PIC"}};
  for (const auto& g : graphs) {
    ASSERT_EQ(Pictool({"render", Q(g.graph), Q("alone.png"), "--fit", "320"}).exitCode, 0);
    const std::string alone = fixtures::ReadWhole(Path("alone.png"));
    for (const char* image : {"d160.img", "d1440.ima", "share.zip", "share.iso"}) {
      EXPECT_EQ(fixtures::ReadWhole(Path(std::string("out/") + image + "/" + g.picture)), alone)
          << image << " " << g.picture;
    }
  }
  EXPECT_FALSE(QFile::exists(Q("out/d160.img/README.png")));  // not a graph
  EXPECT_TRUE(QFile::exists(Q("out/LINEAR.png")));            // the file beside the images
}

TEST_F(PictoolImagesTest, AFileInsideIsNamedImageColonColonPathForDumpRenderAndTrace) {
  Disk(360, "SHAREWARE", "share.img");
  // dump: the listing of the file inside, byte for byte that of the file.
  ASSERT_EQ(Pictool({"dump", Q("share.img") + "::SUB/PAYROLL.PIC", Q("inside.prn")}).exitCode, 0);
  ASSERT_EQ(Pictool({"dump", Q("plain/SUB/PAYROLL.PIC"), Q("file.prn")}).exitCode, 0);
  EXPECT_EQ(fixtures::ReadWhole(Path("inside.prn")), fixtures::ReadWhole(Path("file.prn")));
  // The names as DOS takes them: any case, '\\' between folders.
  const ToolRun trace = Pictool({"trace", Q("share.img") + "::sub\\payroll.pic"});
  ASSERT_EQ(trace.exitCode, 0) << trace.err;
  EXPECT_EQ(trace.out, Pictool({"trace", Q("plain/SUB/PAYROLL.PIC")}).out);
  ASSERT_EQ(Pictool({"render", Q("share.img") + "::LINEAR.PIC", Q("inside.svg")}).exitCode, 0);
  ASSERT_EQ(Pictool({"render", Q("plain/LINEAR.PIC"), Q("file.svg")}).exitCode, 0);
  EXPECT_EQ(fixtures::ReadWhole(Path("inside.svg")), fixtures::ReadWhole(Path("file.svg")));
  // compile: a listing inside an archive.
  ASSERT_TRUE(fixtures::MakeArchive(
      Path("listing.zip"), false, "",
      {{"PIC.PRN", "", 1994, 1, 1, 0, 0, 0, fixtures::ReadWhole(Path("file.prn"))}}, {}, Path("stage")));
  const ToolRun compile = Pictool({"compile", Q("listing.zip") + "::PIC.PRN", Q("back.pic")});
  ASSERT_EQ(compile.exitCode, 0) << compile.err;
  ASSERT_EQ(Pictool({"compile", Q("file.prn"), Q("back_file.pic")}).exitCode, 0);
  EXPECT_EQ(fixtures::ReadWhole(Path("back.pic")), fixtures::ReadWhole(Path("back_file.pic")));
  EXPECT_EQ(compile.out, "Translation: Conversie klaar\n gesaved als " + Path("back.pic") + " file\n\n");
}

// The log of the print job without its first or its last line.
std::string Without(const std::string& log, const char* line) {
  return std::regex_replace(log, std::regex(std::string("(^|\n)") + line + "\n"), "$1");
}

TEST_F(PictoolImagesTest, SheetPrintsEachFolderOfEachImageWithItsLabelAndTheFilesOwnDates) {
  Disk(360, "SHAREDISK01", "one.img");
  Disk(1440, "SHAREDISK02", "two.img");
  const ToolRun sheet = Pictool({"sheet", "--trace", "--per-page", "12", Q("one.img"), Q("two.img")});
  ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
  // The same job, folder by folder, from the files themselves, sorted as
  // Select sorts them.
  auto plainJob = [&](const char* label, const QStringList& files) {
    QStringList args = {"sheet", "--trace", "--per-page", "12", "--label", label};
    for (const QString& file : files) args << Q("plain/" + file.toStdString());
    const ToolRun run = Pictool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  const QStringList root = {"EXPONENT.PIC", "LINEAR.PIC", "LOG1.PIC"};
  const QStringList sub = {"SUB/DEMO.PIC", "SUB/PAYROLL.PIC"};
  const std::string expected =
      Without(plainJob("SHAREDISK01", root), "escape ENDDOC") +
      Without(Without(plainJob("SHAREDISK01", sub), "escape ENDDOC"), "escape STARTDOC \"KORVELT JOB\"") +
      Without(Without(plainJob("SHAREDISK02", root), "escape ENDDOC"), "escape STARTDOC \"KORVELT JOB\"") +
      Without(plainJob("SHAREDISK02", sub), "escape STARTDOC \"KORVELT JOB\"");
  EXPECT_EQ(sheet.out, expected);
  EXPECT_NE(sheet.out.find("\"Disk:SHAREDISK02\""), std::string::npos);
  EXPECT_NE(sheet.out.find("\"LINEAR.PIC 12/09/1994  13:45:30\""), std::string::npos);
  EXPECT_NE(sheet.out.find("\"DEMO.PIC 15/01/1990  17:30:10\""), std::string::npos);

  // A label shorter than its field stands as the program reads it, with
  // the spaces that fill it; a single file inside has its image's label.
  Disk(360, "DATA", "data.img");
  const ToolRun single = Pictool({"sheet", "--trace", Q("data.img") + "::LOG1.PIC"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_NE(single.out.find("\"Disk:DATA       \""), std::string::npos);
  EXPECT_NE(single.out.find("\"LOG1.PIC 31/12/1992  23:59:58\""), std::string::npos);

  const ToolRun pdf = Pictool({"sheet", Q("catalogue.pdf"), "--per-page", "12", Q("one.img"), Q("two.img")});
  ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
  EXPECT_EQ(fixtures::ReadWhole(Path("catalogue.pdf")).substr(0, 5), "%PDF-");
}

TEST_F(PictoolImagesTest, AnImageIsNeverWrittenAndAWholeImageIsNoSingleGraph) {
  const std::string image = Disk(360, "SHAREWARE", "share.img");
  const std::string before = fixtures::ReadWhole(image);
  const QString inside = Q("share.img") + "::LINEAR.PIC";
  const struct {
    QStringList args;
    int code;
    std::string message;
  } cases[] = {
      {{"render", inside, Q("share.img"), "--format", "png"}, 1, Path("share.img") + ": is an input file\n"},
      {{"dump", inside, Q("share.img")}, 1, Path("share.img") + ": is an input file\n"},
      {{"dump", Q("plain/LINEAR.PIC"), Q("share.img") + "::NEW.PRN"},
       1,
       Path("share.img") + "::NEW.PRN: an image is never written; name a file outside it\n"},
      {{"sheet", Q("share.img") + "::OUT.PDF", Q("share.img")},
       1,
       Path("share.img") + "::OUT.PDF: an image is never written; name a file outside it\n"},
      {{"render", Q("share.img"), Q("out.png")},
       1,
       Path("share.img") + ": an image of many files; name one as " + Path("share.img") +
           "::PATH (pictool list shows them)\n"},
      {{"dump", Q("share.img") + "::NOSUCH.PIC", Q("out.prn")},
       1,
       Path("share.img") + "::NOSUCH.PIC: no such file in the image\n"},
      {{"trace", Q("share.img") + "::SUB"}, 1, Path("share.img") + "::SUB: is a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ToolRun run = Pictool(c.args);
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_EQ(run.err, "pictool: " + c.message);
    EXPECT_EQ(fixtures::ReadWhole(image), before);
  }
}

// A damaged image is named with what is wrong; the graphs of the other
// images, and the readable ones of the damaged image, are still drawn.
TEST_F(PictoolImagesTest, DamagedImagesAreMessagesWhileTheOtherGraphsAreDrawn) {
  Disk(360, "GOOD", "good.img");
  std::string loop = fixtures::ReadWhole(Disk(360, "LOOP", "loop.img"));
  // The root folder's first file, LINEAR.PIC at cluster 2 behind the label
  // entry, made four clusters long and its chain to come back to itself:
  // FAT12 entry 2 in both FATs.
  for (std::size_t fat : {512u, 1536u}) {
    loop[fat + 3] = 0x02;
    loop[fat + 4] = static_cast<char>(loop[fat + 4] & 0xF0);
  }
  const std::size_t size = 5 * 512 + 32 + 28;
  ASSERT_EQ(loop.compare(5 * 512 + 32, 11, "LINEAR  PIC"), 0);
  loop[size] = static_cast<char>(0xA0);  // 4000 bytes
  loop[size + 1] = 0x0F;
  ASSERT_TRUE(fixtures::WriteWhole(Path("loop.img"), loop));
  ASSERT_TRUE(fixtures::WriteWhole(Path("cut.img"), fixtures::ReadWhole(Path("good.img")).substr(0, 600)));
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  const ToolRun run =
      Pictool({"render", "--out-dir", Q("out"), "--fit", "64", Q("cut.img"), Q("loop.img"), Q("good.img")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(
      run.err.find("pictool: " + Path("cut.img") + ": cut short: the FAT lies past the end of the file\n"),
      std::string::npos)
      << run.err;
  EXPECT_NE(
      run.err.find("pictool: " + Path("loop.img") + "::LINEAR.PIC: the FAT chain of LINEAR.PIC loops\n"),
      std::string::npos)
      << run.err;
  EXPECT_TRUE(QFile::exists(Q("out/good.img/SUB/DEMO.png")));
  EXPECT_TRUE(QFile::exists(Q("out/loop.img/LOG1.png")));
  EXPECT_FALSE(QFile::exists(Q("out/loop.img/LINEAR.png")));
  const ToolRun list = Pictool({"list", Q("cut.img"), Q("good.img")});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_NE(list.out.find("good.img\tlabel\tGOOD\n"), std::string::npos);
  const ToolRun sheet = Pictool({"sheet", "--trace", Q("loop.img")});
  EXPECT_EQ(sheet.exitCode, 1);
  EXPECT_NE(sheet.out.find("\"Disk:LOOP       \""), std::string::npos);
}

// More files than the old file table held (255): all of them in one run,
// page after page, in one job.
TEST_F(PictoolImagesTest, SheetOfMoreThan255FilesPrintsThemAllInOneRun) {
  QStringList args = {"sheet", "--trace", "--per-page", "12", "--label", "MANY"};
  for (int i = 0; i < 256; ++i) {
    const std::string name = "many/G" + std::to_string(i) + ".PIC";
    ASSERT_TRUE(fixtures::StageFiles(
        Path("many"), {{"G" + std::to_string(i) + ".PIC", "DISK1988_LOG1.PIC", 1994, 1, 1, 0, 0, 0, ""}}));
    args << Q(name);
  }
  const ToolRun run = Pictool(args, 120000);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto count = [&run](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = run.out.find(line); at != std::string::npos; at = run.out.find(line, at + 1)) ++n;
    return n;
  };
  // 256 graphs on 21 full pages and one of 4.
  EXPECT_EQ(count("escape NEWFRAME\n"), 22u);
  EXPECT_EQ(count("escape STARTDOC"), 1u);
  EXPECT_EQ(count("\"Disk:MANY\""), 22u);
  EXPECT_EQ(count("\"G255.PIC 01/01/1994  00:00:00\""), 1u);
}

// A signal that ends pictool while it draws takes the files it read out of
// the images along.
TEST_F(PictoolImagesTest, ASignalLeavesNoFileReadOutOfAnImageBehind) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string tmp = Path("tmp" + std::to_string(signal));
    const std::string out = Path("out" + std::to_string(signal));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp)) && QDir().mkpath(QString::fromStdString(out)));
    // The image under 40 names: 200 graphs to draw, one at a time.
    QStringList args = {"render", "--out-dir", QString::fromStdString(out), "-j", "1"};
    const std::string image = Disk(1440, "", "many.img");
    for (int i = 0; i < 40; ++i) {
      const QString copy = Q("copy" + std::to_string(i) + ".img");
      QFile::remove(copy);
      ASSERT_TRUE(QFile::link(QString::fromStdString(image), copy));
      args << copy;
    }
    QProcess pictool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", QString::fromStdString(tmp));
    environment.remove("QT_QPA_PLATFORM");
    pictool.setProcessEnvironment(environment);
    pictool.start(QStringLiteral(KORVELT_BIN_DIR "/pictool"), args);
    ASSERT_TRUE(pictool.waitForStarted());
    // Once the first picture is there, the files of the images are.
    for (int wait = 0; wait < 6000 && QDir(QString::fromStdString(out + "/copy0.img")).isEmpty(); ++wait)
      pictool.waitForFinished(10);
    ASSERT_EQ(pictool.state(), QProcess::Running) << "pictool ended before the signal";
    const QStringList stage = {"pictool-*"};
    EXPECT_EQ(QDir(QString::fromStdString(tmp)).entryList(stage, QDir::Dirs | QDir::Hidden).size(), 1);
    ::kill(static_cast<pid_t>(pictool.processId()), signal);
    ASSERT_TRUE(pictool.waitForFinished(60000));
    EXPECT_EQ(pictool.exitStatus(), QProcess::CrashExit);
    // (Qt's own runtime folder may stand there; it is no file of an image.)
    EXPECT_EQ(QDir(QString::fromStdString(tmp)).entryList(stage, QDir::AllEntries | QDir::Hidden),
              QStringList());
  }
}

// Among hundreds of graphs, which are images is asked of several files at
// once: each image, wherever it stands, still stands for its graphs, a
// damaged one is told before anything is drawn, and a file with "::" in its
// name is still the file.
TEST_F(PictoolImagesTest, ImagesAmongHundredsOfGraphsAreEachReadInTheirPlace) {
  const std::string image = Disk(160, "", "d160.img");
  ASSERT_TRUE(fixtures::WriteWhole(Path("cut.img"), fixtures::ReadWhole(image).substr(0, 600)));
  const std::string graph = fixtures::ReadWhole(fixtures::RealPic("DISK1988_LINEAR.PIC"));
  ASSERT_TRUE(fixtures::WriteWhole(Path("we::ird.PIC"), graph));
  ASSERT_EQ(::mkdir(Path("g").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  QStringList args = {"render", "--out-dir", Q("out"), "--fit", "16", "-j", "4"};
  const std::vector<std::string> among = {"first.img", "cut.img", "middle.img", "we::ird.PIC", "last.img"};
  constexpr int kGraphs = 520;
  for (int i = 0; i < kGraphs; ++i) {
    if (i % (kGraphs / 4) == 0) {
      const std::string& name = among[static_cast<std::size_t>(i / (kGraphs / 4))];
      if (name.find(".img") != std::string::npos && name != "cut.img") {
        ASSERT_EQ(::link(image.c_str(), Path(name).c_str()), 0) << name;
      }
      args << Q(name);
    }
    const std::string name = "g/G" + std::to_string(i) + ".PIC";
    ASSERT_TRUE(fixtures::WriteWhole(Path(name), graph));
    args << Q(name);
  }
  args << Q(among.back());
  ASSERT_EQ(::link(image.c_str(), Path(among.back()).c_str()), 0);
  const ToolRun run = Pictool(args, 120000);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "pictool: " + Path("cut.img") + ": cut short: the FAT lies past the end of the file\n");
  for (int i = 0; i < kGraphs; ++i) EXPECT_TRUE(QFile::exists(Q("out/G" + std::to_string(i) + ".png"))) << i;
  for (const char* name : {"first.img", "middle.img", "last.img"}) {
    for (const char* picture : {"LINEAR.png", "LOG1.png", "SUB/DEMO.png"})
      EXPECT_TRUE(QFile::exists(Q(std::string("out/") + name + "/" + picture))) << name << " " << picture;
  }
  EXPECT_TRUE(QFile::exists(Q("out/we::ird.png")));
}

// A graph of a diskette's size whose bytes at 512 are those of a DOS 1
// diskette's FAT is still a graph: it begins as graphs begin.
TEST_F(PictoolImagesTest, AGraphIsNeverTakenForAnImage) {
  std::string graph = fixtures::ReadWhole(fixtures::RealPic("DISK1988_LINEAR.PIC"));
  graph.resize(360 * 1024, '\0');
  graph[512] = static_cast<char>(0xFD);
  graph[513] = graph[514] = static_cast<char>(0xFF);
  ASSERT_TRUE(fixtures::WriteWhole(Path("LOOKALIK.PIC"), graph));
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  const ToolRun run = Pictool({"render", "--out-dir", Q("out"), Q("LOOKALIK.PIC")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(QFile::exists(Q("out/LOOKALIK.png")));
  EXPECT_EQ(Pictool({"list", Q("LOOKALIK.PIC")}).exitCode, 0);  // as an image it opens, if asked
}

}  // namespace
