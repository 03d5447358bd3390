// Graphs drawn as the viewer draws them, compared with golden pictures, so
// that a change in where lines, polygons, ellipses and turned texts reach
// the pixels is seen. KORVELT_UPDATE_GOLDEN=1 writes the pictures anew.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "graph/graph_target.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1150;

// Ellipses outlined and filled, a pie of filled and outlined slices, wide
// lines, and texts in every direction and alignment.
PicBuilder ShapesGraph() {
  PicBuilder pic;
  pic.Color(0).Move(200, 200).Draw(3000, 200).Draw(3000, 2100).Draw(200, 2100).Draw(200, 200);
  pic.Color(12).FontEllipse(12, 800, 1600, 400, 300).Font(1);
  pic.Color(9).FontEllipse(11, 2300, 1650, 150, 150).Font(1);
  // An outlined ellipse hides what lies under it with the white brush.
  pic.Color(3).FontEllipse(12, 1400, 1500, 250, 120).Color(0).FontEllipse(11, 1500, 1550, 120, 120).Font(1);
  // A pie around (800, 700): filled slices, their outlines drawn after.
  pic.Color(2).Fill({{800, 700}, {1200, 700}, {1150, 900}, {1000, 1046}});
  pic.Color(14).Fill({{800, 700}, {1000, 1046}, {600, 1046}, {400, 700}});
  pic.Color(5).Fill({{800, 700}, {400, 700}, {600, 354}, {1000, 354}, {1200, 700}});
  pic.Color(0).Fillo({{1500, 400}, {1900, 400}, {1700, 800}});
  pic.Color(4).Move(2000, 400).Draw(2900, 1100).Color(11).Move(2000, 1100).Draw(2900, 400);
  pic.Color(0).Move(1700, 1300).Text(0x00, "Centre").Move(1700, 1150).Text(0x05, "Top left");
  pic.Move(2600, 1000).Text(0x30, "Turned centre").Move(2800, 1000).Text(0x12, "Up top");
  pic.Size(160, 160).Move(1600, 2200).Text(0x02, "Twice the size").Size(80, 80);
  pic.Color(13).Move(300, 300).Text(0x07, "Bottom left").Move(2900, 300).Text(0x08, "Bottom right");
  pic.End();
  return pic;
}

QImage Draw(const std::string& path, int lineChoice) {
  PrepareGraphState(kWidth, kHeight, lineChoice);
  HDC hdc = CreateImageDC(kWidth, kHeight);
  DrawGraphOn(hdc, kWidth, kHeight, path.c_str());
  QImage image = *ImageOfDC(hdc);
  DeleteDC(hdc);
  return image;
}

// The pixels that differ clearly from the golden picture.
int DifferentPixels(const QImage& drawn, const QImage& golden) {
  int count = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      QRgb a = drawn.pixel(x, y), b = golden.pixel(x, y);
      int difference = std::max(
          {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      count += difference > 40;
    }
  }
  return count;
}

void CompareWithGolden(const std::string& name, const std::string& path, int lineChoice = 202) {
  EnsureGuiApplication();
  QImage drawn = Draw(path, lineChoice);
  std::string golden = std::string(KORVELT_TEST_DATA) + "/golden/" + name + ".png";
  if (std::getenv("KORVELT_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(drawn.save(QString::fromStdString(golden), "PNG"));
    return;
  }
  QImage expected(QString::fromStdString(golden));
  ASSERT_FALSE(expected.isNull()) << golden;
  ASSERT_EQ(expected.size(), drawn.size());
  // A few pixels of slack for the glyph rasteriser; a line or an edge that
  // moves by a pixel changes hundreds.
  int different = DifferentPixels(drawn, expected.convertToFormat(QImage::Format_RGB32));
  EXPECT_LE(different, 120) << name;
  if (different > 120) {
    drawn.save(QString::fromStdString(::testing::TempDir() + name + "_drawn.png"), "PNG");
  }
}

std::string RealPic(const char* name) { return std::string(KORVELT_TEST_DATA) + "/realpic/" + name; }

TEST(GoldenTest, LinearRegressionWithTurnedAxisTexts) {
  CompareWithGolden("DISK1988_LINEAR", RealPic("DISK1988_LINEAR.PIC"));
}

TEST(GoldenTest, CholesterolBarsFilled) { CompareWithGolden("DISK0588_DEMI", RealPic("DISK0588_DEMI.PIC")); }

TEST(GoldenTest, PayrollBarsWithThinLines) {
  CompareWithGolden("DISK0571_PAYROLL_line1", RealPic("DISK0571_PAYROLL.PIC"), 201);
}

TEST(GoldenTest, PlotSearchCurves) {
  CompareWithGolden("DISK1988_PLOTSRCH", RealPic("DISK1988_PLOTSRCH.PIC"));
}

TEST(GoldenTest, ShapesWithEllipsesPiesAndTexts) {
  CompareWithGolden("shapes", ShapesGraph().Write("shapes.pic"));
}

TEST(GoldenTest, ShapesWithTheWidestLines) {
  CompareWithGolden("shapes_line6", ShapesGraph().Write("shapes.pic"), 206);
}

// Every real fixture draws, and draws something.
TEST(GoldenTest, EveryRealFixtureDraws) {
  EnsureGuiApplication();
  const char* names[] = {"DISK0571_PAYROLL.PIC",  "DISK0588_DEMI.PIC",     "DISK0588_DEMO.PIC",
                         "DISK1875_RFP_ASET.PIC", "DISK1875_RFP_RETN.PIC", "DISK1988_DIFFAFT.PIC",
                         "DISK1988_DIFFBEFO.PIC", "DISK1988_EXPONENT.PIC", "DISK1988_INTAFT.PIC",
                         "DISK1988_LINEAR.PIC",   "DISK1988_LOG1.PIC",     "DISK1988_PLOTSRCH.PIC",
                         "DISK1988_POLYNOM3.PIC"};
  for (const char* name : names) {
    PrepareGraphState(kWidth, kHeight);
    HDC hdc = CreateImageDC(kWidth, kHeight);
    EXPECT_EQ(DrawGraphOn(hdc, kWidth, kHeight, RealPic(name).c_str()), 1) << name;
    int ink = 0;
    QImage* image = ImageOfDC(hdc);
    for (int y = 0; y < kHeight; y += 2) {
      for (int x = 0; x < kWidth; x += 2) ink += (image->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    }
    EXPECT_GT(ink, 500) << name;
    DeleteDC(hdc);
  }
}

}  // namespace
