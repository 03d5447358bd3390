// The font dialog opens on the style of the font it is given: a family
// whose condensed faces share its name still opens on its own regular,
// bold or italic face, so that OK after changing only the size keeps the
// style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <cstring>

#include "platform/commdlg/font_dialog.h"

namespace {

TEST(FontDialog, OpensOnTheStyleOfTheFont) {
  static int argc = 1;
  static char name[] = "font_dialog_test";
  static char* argv[] = {name, nullptr};
  if (qApp == nullptr) new QApplication(argc, argv);
  if (!QFontDatabase::families().contains("DejaVu Serif")) GTEST_SKIP() << "DejaVu Serif is not installed";
  struct Case {
    int weight;
    bool italic;
    const char* style;
  };
  const Case cases[] = {
      {400, false, "Book"}, {700, false, "Bold"}, {400, true, "Italic"}, {700, true, "Bold Italic"}};
  for (const Case& c : cases) {
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfWeight = static_cast<std::int16_t>(c.weight);
    lf.lfItalic = c.italic ? 1 : 0;
    std::strcpy(lf.lfFaceName, "DejaVu Serif");
    CHOOSEFONT request{};
    request.lStructSize = sizeof request;
    request.lpLogFont = &lf;
    request.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    QFontDialog dialog(FontDialogStartFont(request));
    const QFont shown = dialog.currentFont();
    EXPECT_EQ(shown.family().toStdString(), "DejaVu Serif") << c.style;
    EXPECT_EQ(shown.styleName().toStdString(), c.style);
    EXPECT_EQ(shown.italic(), c.italic) << c.style;
    EXPECT_EQ(shown.weight(), c.weight) << c.style;
    EXPECT_EQ(shown.pointSize(), 12) << c.style;
  }
}

}  // namespace
