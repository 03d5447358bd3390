// pictool's SVG files draw what its PNG files hold: each graph rendered both
// ways, the SVG file drawn by rsvg-convert (a viewer that draws it smooth,
// where the PNG file is drawn hard-edged) and the two pictures compared
// pixel for pixel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_run.h"

namespace {

extern "C" char** environ;

namespace fs = std::filesystem;

// The exit code of a program run with arguments, standard output and error
// thrown away; -1 when it could not be started.
int RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path Folder() {
  static const fs::path path = [] {
    fs::path folder = fs::temp_directory_path() / ("korvelt_svg_pixels." + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
  }();
  return path;
}

// A picture on white, as the PNG file and the page show it.
QImage OnWhite(const QImage& image) {
  QImage white(image.size(), QImage::Format_RGB32);
  white.fill(Qt::white);
  QPainter painter(&white);
  painter.drawImage(0, 0, image);
  return white;
}

// The pixels where a colour channel of one picture is more than half its
// range from the other's: a pixel that a smooth edge covers by half or less
// is no difference.
int DifferentPixels(const QImage& a, const QImage& b) {
  int different = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int distance =
          std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                    std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
      different += distance > 128;
    }
  }
  return different;
}

// The graphs and the pixels in which rsvg-convert's picture of the SVG file
// that Qt's SVG generator wrote for each differed from the PNG file: the
// SVG writer must do no worse on any of them.
struct Case {
  const char* graph;  // under tests/data, or samples/ for the program's samples
  int differentBefore;
};
const Case kCases[] = {
    {"realpic/DISK0571_PAYROLL.PIC", 29378},
    {"realpic/DISK0588_DEMI.PIC", 11415},
    {"realpic/DISK0588_DEMO.PIC", 16461},
    {"realpic/DISK1875_RFP_ASET.PIC", 29507},
    {"realpic/DISK1875_RFP_RETN.PIC", 65783},
    {"realpic/DISK1988_DIFFAFT.PIC", 12319},
    {"realpic/DISK1988_DIFFBEFO.PIC", 12366},
    {"realpic/DISK1988_EXPONENT.PIC", 9116},
    {"realpic/DISK1988_INTAFT.PIC", 16038},
    {"realpic/DISK1988_LINEAR.PIC", 12608},
    {"realpic/DISK1988_LOG1.PIC", 14447},
    {"realpic/DISK1988_PLOTSRCH.PIC", 12558},
    {"realpic/DISK1988_POLYNOM3.PIC", 11941},
    {"hostile/shell_lines.pic", 710},
    {"samples/BARS.PIC", 13401},
    {"samples/LINES.PIC", 9558},
    {"samples/PIE.PIC", 9084},
};

fs::path GraphPath(const std::string& graph) {
  if (graph.rfind("samples/", 0) == 0) return fs::path(KORVELT_SAMPLES) / graph.substr(8);
  return fs::path(KORVELT_TEST_DATA) / graph;
}

TEST(PictoolSvgTest, RsvgDrawsTheSvgFileAsThePngFileHoldsIt) {
  ASSERT_EQ(RunProgram({"rsvg-convert", "--version"}), 0) << "rsvg-convert (librsvg2-bin) is needed";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.graph);
    const fs::path graph = GraphPath(c.graph);
    const std::string png = (Folder() / "graph.png").string(), svg = (Folder() / "graph.svg").string();
    const std::string drawn = (Folder() / "rsvg.png").string();
    for (const std::string& file : {png, svg, drawn}) fs::remove(file);
    ASSERT_EQ(RunProgram({KORVELT_BIN_DIR "/pictool", "render", graph.string(), png}), 0);
    ASSERT_EQ(RunProgram({KORVELT_BIN_DIR "/pictool", "render", graph.string(), svg}), 0);
    ASSERT_EQ(RunProgram({"rsvg-convert", svg, "-o", drawn}), 0);
    const QImage expected = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    const QImage actual = OnWhite(QImage(QString::fromStdString(drawn)));
    ASSERT_EQ(actual.size(), expected.size());
    const int different = DifferentPixels(actual, expected);
    // The figures of a table like kCases', for a writer's new figures.
    if (std::getenv("KORVELT_PRINT_SVG_DIFFERENCES") != nullptr)
      std::printf("    {\"%s\", %d},\n", c.graph, different);
    EXPECT_LE(different, c.differentBefore);
  }
}

}  // namespace
