// pictool render and pictool trace draw as the viewer does: the same log as
// a viewer paint in-process, the same pixels, and clear failures.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graph/graph_target.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"
#include "tests/tools/pictool/pictool_run.h"

namespace {

// Runs the pictool program as a child process and checks its exit code, its two output streams and
// the files it writes. The tests for fidelity paint the same graph in this process with
// PrepareGraphState and then PaintGraphArea, into a recording or an image device context, and
// compare that with what the child made. The rest check messages, memory use and the rules of the
// command line, where exit code 1 stands for a file that failed and 2 for wrong arguments. Outputs
// go to a folder named after the process id, and a name used before is removed first where a stale
// file could mislead a check.
extern "C" char** environ;

// The most memory a run of pictool held at once, in kilobytes; -1 when the
// run failed.
long PeakKilobytes(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KORVELT_BIN_DIR "/pictool");
  std::vector<char*> argv;
  // These pointers lead into the strings' own buffers, so arguments must not grow or change
  // between here and the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The child gets this process's environment unchanged, whereas Pictool takes QT_QPA_PLATFORM out
  // of it. posix_spawn returns its error number, so anything but 0 is a failure.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  // wait4 is used because it reports the resources of this one child. The order of the tests
  // matters: status holds a result only once wait4 has returned pid. There is no time limit here,
  // unlike in Pictool.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // Linux gives ru_maxrss in kilobytes, the unit that callers compare with.
  return usage.ru_maxrss;
}

std::string RealPic(const char* name) { return std::string(KORVELT_TEST_DATA) + "/realpic/" + name; }

// The process id keeps test programs that run side by side out of each other's files. The folder
// stays after the run, and a later process may get the same id, so a test that checks whether a
// file exists must remove it first.
std::string TempPath(const std::string& name) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("korvelt_graph_tests." + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return (path / name).string();
}

class PictoolRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(PictoolRenderTest, TraceIsTheLogOfOneViewerPaint) {
  for (const char* name : {"DISK1988_LINEAR.PIC", "DISK0588_DEMI.PIC"}) {
    // The size and the 204 have to match --size and --line below, or the two logs describe
    // different paints.
    PrepareGraphState(800, 600, 204);
    HDC hdc = CreateRecordingDC(800, 600);
    PaintGraphArea(hdc, 800, 600, RealPic(name).c_str());
    // The log is copied out before DeleteDC ends the context it was recorded in.
    std::string expected = RecordingLog(hdc);
    DeleteDC(hdc);
    ToolRun run =
        Pictool({"trace", QString::fromStdString(RealPic(name)), "--size", "800x600", "--line", "204"});
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(run.out, expected) << name;
    // Two logs that are both empty would pass the comparison above, so the opening lines are also
    // held to fixed text. rfind from position 0 can match only at the very start.
    EXPECT_EQ(run.out.rfind("setmapmode 8\nsetwindowext 800 -600\nsetviewportext 800 -600\n"
                            "setviewportorg 0 0\nsetrop2 13\nsettextcolor 000000\n",
                            0),
              0u);
  }
}

TEST_F(PictoolRenderTest, TraceFollowsTheFontOptions) {
  // The client width of 800 sets the scale of the font height, while the weight and the face reach
  // the log as given.
  ToolRun run = Pictool(
      {"trace", QString::fromStdString(PicBuilder().Text(0x05, "x").Write("font_options.pic")), "--client",
       "800x600", "--font-height", "-30", "--font-weight", "400", "--font-face", "Arial"});
  EXPECT_EQ(run.exitCode, 0);
  // -30 x 1600 / 800 = -60.
  EXPECT_NE(run.out.find("textout 0 0 \"x\" font -60 0 0 400 \"Arial\"\n"), std::string::npos) << run.out;
}

TEST_F(PictoolRenderTest, RenderedPngHasTheViewersPixels) {
  std::string out = TempPath("linear.png");
  std::filesystem::remove(out);
  ToolRun run = Pictool({"render", QString::fromStdString(RealPic("DISK1988_LINEAR.PIC")),
                         QString::fromStdString(out), "--size", "640x480"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  QImage rendered(QString::fromStdString(out));
  // This must stop the test: a file that fails to load gives an empty image, and the loop below
  // reads rendered at the viewer's coordinates.
  ASSERT_EQ(rendered.size(), QSize(640, 480));

  PrepareGraphState(640, 480);
  HDC hdc = CreateImageDC(640, 480);
  PaintGraphArea(hdc, 640, 480, RealPic("DISK1988_LINEAR.PIC").c_str());
  // The picture is taken before DeleteDC, because it is reached through the device context.
  QImage viewer = ImageOfDC(hdc)->convertToFormat(QImage::Format_RGB32);
  DeleteDC(hdc);
  // Pixel by pixel: the file's colour space makes the images unequal as
  // wholes.
  QImage renderedRgb = rendered.convertToFormat(QImage::Format_RGB32);
  // Differences are counted, each comparison adding 0 or 1, so that a bad render gives one failure
  // and not up to 640 x 480 = 307200 of them.
  int different = 0;
  for (int y = 0; y < viewer.height(); ++y) {
    for (int x = 0; x < viewer.width(); ++x) different += renderedRgb.pixel(x, y) != viewer.pixel(x, y);
  }
  EXPECT_EQ(different, 0);
}

TEST_F(PictoolRenderTest, RendersSvgAndPdf) {
  std::string svg = TempPath("demi.svg"), pdf = TempPath("demi.pdf");
  std::filesystem::remove(svg);
  std::filesystem::remove(pdf);
  // Without --format, the ending of the output name picks the kind of picture.
  EXPECT_EQ(
      Pictool({"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")), QString::fromStdString(svg)})
          .exitCode,
      0);
  EXPECT_EQ(
      Pictool({"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")), QString::fromStdString(pdf)})
          .exitCode,
      0);
  std::ifstream svgFile(svg), pdfFile(pdf, std::ios::binary);
  std::stringstream svgText, pdfText;
  svgText << svgFile.rdbuf();
  pdfText << pdfFile.rdbuf();
  EXPECT_NE(svgText.str().find("<svg"), std::string::npos);
  // A text of the graph must stand in the SVG as characters, in one piece; letters drawn as
  // outlines would not be found.
  EXPECT_NE(svgText.str().find("CHOLESTEROL STUDY"), std::string::npos);
  EXPECT_EQ(pdfText.str().rfind("%PDF", 0), 0u);
}

TEST_F(PictoolRenderTest, FailuresSayWhyAndWriteNothing) {
  std::string out = TempPath("never.png");
  std::filesystem::remove(out);
  ToolRun missing = Pictool({"render", "/nonexistent/korvelt/a.pic", QString::fromStdString(out)});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err,
            "pictool: /nonexistent/korvelt/a.pic: cannot be opened: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  std::string notPic = TempPath("not_a_pic.pic");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before pictool reads it.
  std::ofstream(notPic) << "hello, this is text and no graph";
  ToolRun wrong = Pictool({"render", QString::fromStdString(notPic), QString::fromStdString(out)});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err, "pictool: " + notPic + ": not a PIC file\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  // Checked before anything is logged.
  ToolRun trace = Pictool({"trace", QString::fromStdString(notPic)});
  EXPECT_EQ(trace.exitCode, 1);
  EXPECT_EQ(trace.out, "");
  EXPECT_EQ(trace.err, "pictool: " + notPic + ": not a PIC file\n");

  // The graph itself is good here, so the message has to name the output, whose folder does not
  // exist.
  ToolRun unwritable = Pictool(
      {"render", QString::fromStdString(RealPic("DISK1988_LINEAR.PIC")), "/nonexistent/korvelt/out.png"});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_EQ(unwritable.err,
            "pictool: /nonexistent/korvelt/out.png: cannot be written: No such file or directory\n");

  // An unknown ending, no output and no input are faults of the command line and give 2, not the 1
  // of a file that fails.
  EXPECT_EQ(Pictool({"render", QString::fromStdString(RealPic("DISK1988_LINEAR.PIC")), "out.bmp"}).exitCode,
            2);
  EXPECT_EQ(Pictool({"render", QString::fromStdString(RealPic("DISK1988_LINEAR.PIC"))}).exitCode, 2);
  EXPECT_EQ(Pictool({"trace"}).exitCode, 2);
}

// A graph of 200 000 records (colours, lines, four-sided polygons and a
// text every fortieth) draws as SVG and PDF in memory that does not grow
// with its records: the SVG generator gets the drawing in slices, and the
// PDF page goes out to Qt's writer as it is drawn.
TEST_F(PictoolRenderTest, TwoHundredThousandRecordsDrawInLessThanAHundredMegabytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps the memory a program frees (256 MB of it) to catch its reuse";
#endif
  PicBuilder builder;
  unsigned seed = 1;
  auto next = [&seed](int range) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, repeat the same numbers on
    // each run. The low eight bits are dropped because they repeat after short periods. The first
    // call turns 1 into 1103527590, shifted to 4310654, so next(16) gives colour 14.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  for (int i = 0; i < 200000; ++i) {
    switch (i % 4) {
      case 0:
        builder.Color(next(16));
        break;
      case 1:
        builder.Move(next(3200), next(2300));
        break;
      case 2:
        builder.Draw(next(3200), next(2300));
        break;
      default:
        // Only i with i % 4 == 3 come here, and 3, 43, 83 and so on become texts: 5000 texts and
        // 45000 polygons, beside 50000 each of colours, moves and draws.
        if (i % 40 == 3) {
          builder.Text(0, "Text " + std::to_string(i));
        } else {
          builder.Fill({{next(3200), next(2300)},
                        {next(3200), next(2300)},
                        {next(3200), next(2300)},
                        {next(3200), next(2300)}});
        }
        break;
    }
  }
  const std::string graph = builder.End().Write("RECORDS200K.PIC");
  for (const char* kind : {"svg", "pdf"}) {
    const long peak = PeakKilobytes({"render", graph, TempPath(std::string("records200k.") + kind)});
    // PeakKilobytes returns -1 for a failed run, which would pass the upper limit below, so this
    // check has to come first.
    ASSERT_GT(peak, 0) << kind;
    EXPECT_LT(peak, 100 * 1024) << kind;
  }
}

// A full disk is a failure of the render, whatever the kind of picture.
TEST_F(PictoolRenderTest, AFullDiskIsAFailure) {
  // /dev/full can be opened but refuses what is written to it, so the error appears only once data
  // goes out. Its name has no ending, hence --format.
  for (const char* kind : {"svg", "pdf"}) {
    ToolRun run = Pictool(
        {"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")), "/dev/full", "--format", kind});
    EXPECT_EQ(run.exitCode, 1) << kind;
    EXPECT_EQ(run.err, "pictool: /dev/full: cannot be written: the file was cut short\n") << kind;
  }
}

// A named pipe under a graph's name is a file that cannot be opened: no
// command waits on it (an alarm ends the test if one does).
TEST_F(PictoolRenderTest, AGraphThatIsANamedPipeCannotBeOpened) {
  const std::string pipe = TempPath("pipe.pic");
  std::filesystem::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe that has no writer can block for good. SIGALRM is not handled here, so it ends
  // the whole test program; the 60 seconds cover all four commands together.
  alarm(60);
  const QString in = QString::fromStdString(pipe);
  ToolRun render = Pictool({"render", in, QString::fromStdString(TempPath("pipe.png"))});
  EXPECT_EQ(render.exitCode, 1);
  EXPECT_EQ(render.err, "pictool: " + pipe + ": cannot be opened: not a regular file\n");
  ToolRun trace = Pictool({"trace", in});
  EXPECT_EQ(trace.exitCode, 1);
  EXPECT_EQ(trace.err, "pictool: " + pipe + ": cannot be opened: not a regular file\n");
  // dump and compile report the pipe in other words than render and trace, and end the message
  // with an empty line.
  ToolRun dump = Pictool({"dump", in, QString::fromStdString(TempPath("pipe.prn"))});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(dump.err, "pictool: Error: cannot open input file " + pipe + ": No such device or address\n\n");
  ToolRun compile = Pictool({"compile", in, QString::fromStdString(TempPath("pipe.out"))});
  EXPECT_EQ(compile.exitCode, 1);
  EXPECT_EQ(compile.err,
            "pictool: Error: cannot open input file " + pipe + ": No such device or address\n\n");
  // The alarm belongs to the process and would strike a later test if left on. The checks since it
  // was set are EXPECT, not ASSERT, so a failed one still reaches this line and the removal of the
  // pipe.
  alarm(0);
  std::filesystem::remove(pipe);
}

// A thumbnailer asks for a picture that fits N x N and names the output as
// it likes: the picture keeps the world's shape (3200 x 2300) and is the
// viewer's at that size.
TEST_F(PictoolRenderTest, FitKeepsTheWorldsShapeAndFormatNamesTheKind) {
  // The height is fit x 2300 / 3200 with the fraction cut off: 128 gives 92, 256 gives 184, and
  // 100 gives 71.875, so 71. For 1 it would be 0, and the picture is held to one pixel.
  struct Case {
    int fit;
    QSize size;
  } cases[] = {{128, {128, 92}}, {256, {256, 184}}, {100, {100, 71}}, {1, {1, 1}}};
  for (const Case& c : cases) {
    std::string out = TempPath("thumbnail-" + std::to_string(c.fit) + ".tmp");
    std::filesystem::remove(out);
    ToolRun run = Pictool({"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")),
                           QString::fromStdString(out), "--fit", QString::number(c.fit), "--format", "png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QImage thumbnail(QString::fromStdString(out), "PNG");
    EXPECT_EQ(thumbnail.size(), c.size) << c.fit;
  }
  std::string out = TempPath("thumbnail-viewer.tmp");
  ASSERT_EQ(Pictool({"render", QString::fromStdString(RealPic("DISK1988_LINEAR.PIC")),
                     QString::fromStdString(out), "--fit", "256", "--format", "png"})
                .exitCode,
            0);
  // The viewer paints at the fitted 256 x 184, not at 256 x 256, since the picture has no margins
  // to fill the square.
  PrepareGraphState(256, 184);
  HDC hdc = CreateImageDC(256, 184);
  PaintGraphArea(hdc, 256, 184, RealPic("DISK1988_LINEAR.PIC").c_str());
  QImage viewer = ImageOfDC(hdc)->convertToFormat(QImage::Format_RGB32);
  DeleteDC(hdc);
  EXPECT_EQ(QImage(QString::fromStdString(out), "PNG").convertToFormat(QImage::Format_RGB32), viewer);

  // --format wins over the ending; without it the ending decides as before.
  std::string svg = TempPath("named-png.png");
  ASSERT_EQ(Pictool({"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")),
                     QString::fromStdString(svg), "--format", "svg"})
                .exitCode,
            0);
  std::ifstream svgFile(svg);
  std::stringstream svgText;
  svgText << svgFile.rdbuf();
  EXPECT_NE(svgText.str().find("<svg"), std::string::npos);

  // Each of these is added to a command line that is otherwise complete, so the exit code 2 comes
  // from it alone. The last one ends the line, which leaves --format without a value.
  for (const QStringList& wrong :
       {QStringList{"--fit", "0"}, QStringList{"--fit", "x"}, QStringList{"--fit", "64", "--size", "64x64"},
        QStringList{"--format", "gif"}, QStringList{"--format"}}) {
    ToolRun run = Pictool(QStringList{"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")),
                                      QString::fromStdString(TempPath("never.tmp"))} +
                          wrong);
    EXPECT_EQ(run.exitCode, 2) << wrong.join(' ').toStdString();
    EXPECT_NE(run.err.find("usage: pictool"), std::string::npos);
  }
  // The ending .tmp was accepted above with --format; alone it names no kind of picture.
  EXPECT_EQ(Pictool({"render", QString::fromStdString(RealPic("DISK0588_DEMI.PIC")), "out.tmp"}).exitCode, 2);
}

// Help and version as users expect them: on standard output, exit 0.
TEST_F(PictoolRenderTest, HelpAndVersionGoToStandardOutput) {
  // The last case shows that --help still counts after another option and its value.
  for (const QStringList& arguments :
       {QStringList{"--help"}, QStringList{"-h"}, QStringList{"--line", "201", "--help"}}) {
    ToolRun help = Pictool(arguments);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.find("pictool:"), 0u) << help.out;
    for (const char* word :
         {"usage: pictool dump", "sheet --trace", "--fit N", "--format png|svg|pdf", "--label"})
      EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  ToolRun version = Pictool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "pictool (Korvelt) " KORVELT_VERSION "\n");
  EXPECT_EQ(version.err, "");
  // No command at all is still a wrong command line.
  ToolRun none = Pictool({});
  EXPECT_EQ(none.exitCode, 2);
  // The complaint must stay out of standard output, where a script would take it for a result.
  EXPECT_EQ(none.out, "");
}

}  // namespace
