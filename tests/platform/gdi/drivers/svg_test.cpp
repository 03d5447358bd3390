// Graphs as SVG files: XML that parsers take, whatever the graph and
// whatever bytes its texts hold, in the size of the device.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph/graph_target.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"

namespace {

extern "C" char** environ;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path TempFolder() {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("korvelt_svg_tests." + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return path;
}

// The graph drawn as pictool render draws it, on an SVG device context.
std::string Svg(const std::string& graph) {
  const std::string path = (TempFolder() / "graph.svg").string();
  PrepareGraphState(800, 575);
  HDC hdc = CreateSvgDC(path.c_str(), 800, 575);
  DrawGraphOn(hdc, 800, 575, graph.c_str());
  EXPECT_TRUE(DeleteDC(hdc));
  return ReadAll(path);
}

std::vector<std::filesystem::path> Graphs(const std::string& folder) {
  std::vector<std::filesystem::path> graphs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != ".gitattributes")
      graphs.push_back(entry.path());
  }
  std::sort(graphs.begin(), graphs.end());
  return graphs;
}

// The XML parser's complaint about a document, or "" when it has none.
std::string XmlError(const std::string& document) {
  QXmlStreamReader reader(QByteArray::fromStdString(document));
  while (!reader.atEnd()) reader.readNext();
  return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

class SvgOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGuiApplication(); }
};

// xmllint's complaint about a document, or "" when it has none.
std::string XmllintError(const std::string& document) {
  const std::filesystem::path path = TempFolder() / "lint.svg", complaint = TempFolder() / "lint.txt";
  std::ofstream(path, std::ios::binary) << document;
  std::string program = "xmllint", quiet = "--noout", file = path.string();
  char* argv[] = {program.data(), quiet.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, complaint.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return "xmllint (libxml2-utils) cannot be started";
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  const std::string said = ReadAll(complaint);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return said;
  return said.empty() ? "xmllint failed" : said;
}

TEST_F(SvgOutputTest, EveryGraphGivesXmlOfTheDevicesSize) {
  std::vector<std::filesystem::path> graphs = Graphs(KORVELT_TEST_DATA "/realpic");
  for (const std::string sample : {"BARS.PIC", "LINES.PIC", "PIE.PIC"})
    graphs.push_back(KORVELT_SAMPLES "/" + sample);
  graphs.push_back(KORVELT_TEST_DATA "/hostile/shell_lines.pic");
  ASSERT_GE(graphs.size(), 10u);
  for (const std::filesystem::path& graph : graphs) {
    const std::string svg = Svg(graph.string());
    EXPECT_EQ(XmlError(svg), "") << graph;
    EXPECT_EQ(XmllintError(svg), "") << graph;
    EXPECT_NE(svg.find("width=\"800\" height=\"575\""), std::string::npos) << graph;
    EXPECT_TRUE(svg.find("<path") != std::string::npos || svg.find("<text") != std::string::npos) << graph;
  }
  // Nothing drawn at all: the empty document.
  const std::string path = (TempFolder() / "empty.svg").string();
  HDC hdc = CreateSvgDC(path.c_str(), 10, 10);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(XmlError(ReadAll(path)), "");
  EXPECT_EQ(XmllintError(ReadAll(path)), "");
  EXPECT_NE(ReadAll(path).find("width=\"10\" height=\"10\""), std::string::npos);
}

// Control bytes in a text have no place in XML: each becomes the character
// drawn as the image driver draws the byte (the font's box for a missing
// glyph, or nothing), and every other byte stays as Windows ANSI gives it.
TEST_F(SvgOutputTest, EveryByteOfATextGivesXml) {
  // Four texts of 64 bytes at most (a text keeps 79), 0x01 to 0xFF.
  PicBuilder builder;
  for (int first = 1; first < 256; first += 64) {
    std::string text;
    for (int byte = first; byte < first + 64 && byte < 256; ++byte) text += static_cast<char>(byte);
    builder.Move(100, 2000 - 4 * first).Text(0, text);
  }
  const std::string svg = Svg(builder.End().Write("ALLBYTES.PIC"));
  ASSERT_EQ(XmlError(svg), "");
  ASSERT_EQ(XmllintError(svg), "");

  // A tab is drawn as the viewer draws it, or as a gap between pieces.
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  QString drawn;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("text")) {
      drawn += reader.readElementText();
    }
  }
  drawn.remove(QChar('\t'));
  struct Case {
    int byte;
    char16_t drawn;
  } cases[] = {{0x01, 0xE001}, {0x08, 0xE008}, {0x0A, 0x200B}, {0x0B, 0xE00B}, {0x0C, 0x200B}, {0x0D, 0x200B},
               {0x0E, 0xE00E}, {0x1F, 0xE01F}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},
               {0x81, 0x0081}, {0x9F, 0x0178}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  ASSERT_EQ(drawn.size(), 254);  // every byte but the tab
  for (const Case& c : cases) {
    const int at = c.byte < 0x09 ? c.byte - 1 : c.byte - 2;
    EXPECT_EQ(drawn.at(at).unicode(), c.drawn) << std::hex << c.byte;
  }
}

// Every seed of the renderer's fuzz corpus, malformed ones included, draws
// an SVG file that XML parsers take.
TEST_F(SvgOutputTest, EverySeedOfTheRenderersCorpusGivesXml) {
  const std::vector<std::filesystem::path> seeds = Graphs(KORVELT_FUZZ_CORPUS_RENDER);
  ASSERT_GE(seeds.size(), 20u);
  for (const std::filesystem::path& seed : seeds) {
    const std::string svg = Svg(seed.string());
    EXPECT_EQ(XmlError(svg), "") << seed;
    EXPECT_EQ(XmllintError(svg), "") << seed;
  }
}

}  // namespace
