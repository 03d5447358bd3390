// The one font mapper of dialogs and graphs: the Windows faces by their
// metric twins, any other face by fontconfig, an empty face by its family.
#include "platform/gdi/font_mapper.h"

#include "platform/gdi/gdi.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

struct FaceCase {
  const char* face;
  BYTE pitchAndFamily;
  const char* family;
};

// The faces the program's templates, settings and graphs name, in the
// spellings they come in.
const FaceCase kFaces[] = {
    {"Times New Roman", 0, "Liberation Serif"}, {"times new roman", 0, "Liberation Serif"},
    {"Tms Rmn", 0, "Liberation Serif"},         {"MS Sans Serif", 0, "Liberation Sans"},
    {"Helv", 0, "Liberation Sans"},             {"MS Shell Dlg", 0, "Liberation Sans"},
    {"Arial", 0, "Liberation Sans"},            {"Courier", 0, "Liberation Mono"},
    {"Courier New", 0, "Liberation Mono"},      {"Liberation Sans", 0, "Liberation Sans"},
};

TEST(FontMapper, WindowsFacesBecomeTheirMetricTwins) {
  for (const FaceCase& c : kFaces) {
    EXPECT_EQ(MapFontFace(QString::fromLatin1(c.face), c.pitchAndFamily).toStdString(), c.family) << c.face;
  }
}

TEST(FontMapper, AFaceTheMachineLacksGetsAFamilyItHas) {
  int argc = 1;
  char name[] = "font_mapper_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QString family = MapFontFace("No Such Face 1994");
  EXPECT_FALSE(family.isEmpty());
  EXPECT_NE(family, "No Such Face 1994");
  // A family that the machine has from more than one foundry Qt lists as
  // "Family [foundry]", once for each; the mapper's name is the family's,
  // and Qt draws with it.
  EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
  const QString drawn = QFontInfo(QFont(family)).family();
  EXPECT_TRUE(drawn == family || drawn.startsWith(family + " [")) << drawn.toStdString();
  // The generic families of an empty face differ from one another.
  EXPECT_NE(MapFontFace("", FF_ROMAN), MapFontFace("", FF_MODERN));
}

}  // namespace
