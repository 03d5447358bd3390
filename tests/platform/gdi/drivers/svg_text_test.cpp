// The texts of an SVG file, placed where the GDI measures them. The SVG
// device context measures a font at a new size from another size of the same
// font, without loading the face again: the cells and widths must be those
// of the font loaded at that size, on both sides of the 64 pixels up to which
// Qt gives a face without a bold a synthetic one.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QXmlStreamReader>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/gdi/gdi_test_support.h"

namespace {

using namespace gditest;

struct Box {
  double x, y, width, height;
};

// The rectangles of a document, in order: here the backgrounds of its texts.
std::vector<Box> Rectangles(const std::string& svg) {
  std::vector<Box> boxes;
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QStringLiteral("rect"))
      continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    boxes.push_back({attributes.value("x").toDouble(), attributes.value("y").toDouble(),
                     attributes.value("width").toDouble(), attributes.value("height").toDouble()});
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return boxes;
}

TEST_F(GdiTest, SvgTextsStandWhereTheFontMeasuresThemAtEverySize) {
  // Liberation's faces, and three of URW's without a bold (Z003, Zapf's
  // Dingbats and the symbols), each font first at one size and then at
  // others, below 64 pixels and from there on.
  const char* const faces[] = {"Arial", "Times New Roman", "Courier New",
                               "Z003",  "D050000L",        "Standard Symbols PS"};
  const int heights[] = {-30, -12, -63, -7, -64, -100, -200, -65};
  const char text[] = "Wide Text 123";
  const int length = static_cast<int>(std::strlen(text));
  constexpr int kX = 1500, kBaseline = 1000;

  const std::string path = TempPath("sizes.svg");
  HDC svg = CreateSvgDC(path.c_str(), 2000, 2000);
  SetTextAlign(svg, TA_RIGHT | TA_BASELINE);
  SetBkMode(svg, OPAQUE);
  struct Expected {
    std::string font;
    int width, height, ascent;
  };
  std::vector<Expected> expected;
  for (const char* face : faces) {
    for (int weight : {FW_NORMAL, FW_BOLD}) {
      for (int italic : {0, 1}) {
        for (int height : heights) {
          LOGFONT logFont{};
          logFont.lfHeight = static_cast<std::int16_t>(height);
          logFont.lfWeight = static_cast<std::int16_t>(weight);
          logFont.lfItalic = static_cast<BYTE>(italic);
          std::strncpy(logFont.lfFaceName, face, sizeof logFont.lfFaceName - 1);
          HFONT font = CreateFontIndirect(&logFont);
          HGDIOBJ previous = SelectObject(svg, font);
          // The extent and the cell of the font loaded at its size.
          const DWORD extent = GetTextExtent(svg, text, length);
          const QFontMetrics metrics(gdi::RealizeFont(logFont, 1.0, 1.0, 96));
          expected.push_back({std::string(face) + " " + std::to_string(weight) + (italic ? " italic " : " ") +
                                  std::to_string(-height) + " px",
                              LOWORD(extent), HIWORD(extent), metrics.ascent()});
          EXPECT_TRUE(TextOut(svg, kX, kBaseline, text, length));
          SelectObject(svg, previous);
          DeleteObject(font);
        }
      }
    }
  }
  ASSERT_TRUE(DeleteDC(svg));

  const std::vector<Box> boxes = Rectangles(ReadAll(path));
  ASSERT_EQ(boxes.size(), expected.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.font);
    EXPECT_EQ(boxes[i].width, e.width);
    EXPECT_EQ(boxes[i].height, e.height);
    // Right-aligned on the baseline, moved back by the half unit of the
    // pixels' corners.
    EXPECT_EQ(boxes[i].x + 0.5, kX - e.width);
    EXPECT_EQ(boxes[i].y + 0.5, kBaseline - e.ascent);
  }
}

}  // namespace
