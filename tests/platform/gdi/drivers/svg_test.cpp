// Graphs as SVG files: written in slices, the file is byte for byte the one
// document that a single SVG generator writes, and it is XML whatever bytes
// the graph's texts hold.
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

// The graph drawn as pictool render draws it, on an SVG device context that
// hands the generator callsPerSlice calls at a time.
std::string Svg(const std::string& graph, int callsPerSlice) {
  const std::string path = (TempFolder() / ("slice" + std::to_string(callsPerSlice) + ".svg")).string();
  PrepareGraphState(800, 575);
  HDC hdc = gdi::CreateSvgDCInSlices(path.c_str(), 800, 575, callsPerSlice);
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

TEST_F(SvgOutputTest, SlicesGiveTheDocumentOfOneGenerator) {
  std::vector<std::filesystem::path> graphs = Graphs(KORVELT_TEST_DATA "/realpic");
  for (const std::string sample : {"BARS.PIC", "LINES.PIC", "PIE.PIC"})
    graphs.push_back(KORVELT_SAMPLES "/" + sample);
  ASSERT_GE(graphs.size(), 10u);
  for (const std::filesystem::path& graph : graphs) {
    const std::string whole = Svg(graph.string(), 0);
    ASSERT_NE(whole.find("</svg>"), std::string::npos) << graph;
    for (int slice : {1, 7, 64})
      EXPECT_EQ(Svg(graph.string(), slice), whole) << graph << " in slices of " << slice;
  }
  // Nothing drawn at all: the empty document.
  const std::string path = (TempFolder() / "empty.svg").string();
  HDC hdc = CreateSvgDC(path.c_str(), 10, 10);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(XmlError(ReadAll(path)), "");
  EXPECT_NE(ReadAll(path).find("viewBox=\"0 0 10 10\""), std::string::npos);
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
  const std::string svg = Svg(builder.End().Write("ALLBYTES.PIC"), 64);
  ASSERT_EQ(XmlError(svg), "");

  // Qt's generator writes a text in pieces; a tab is a gap between them.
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
  for (const std::filesystem::path& seed : seeds) EXPECT_EQ(XmlError(Svg(seed.string(), 64)), "") << seed;
}

}  // namespace
