// COMMDLG's font dialog (ChooseFont) on Qt's font dialog.
//
// The dialog opens on the font that the LOGFONT describes as the GDI would
// draw it: the family that the font mapper finds for its face, its weight,
// and the point size of the characters that its height gives (a positive
// lfHeight is a cell height, a negative one the character height itself).
// OK without a change leaves the LOGFONT exactly as it was, face name
// included, although the dialog shows the family that stands in for it.
// A changed choice is written as Windows' dialog writes it: the character
// height of the point size at the screen's resolution as a negative
// lfHeight, no width, no escapement, the weight, the effects, and the face
// (the LOGFONT's own face name when the family stayed the one it maps to).
#include "platform/commdlg/commdlg.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/commdlg/commdlg_internal.h"
#include "platform/commdlg/font_dialog.h"
#include "platform/gdi/font_mapper.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

using namespace commdlg_internal;

namespace {

using automation::FontChoice;

// The resolution at which the screen's device contexts measure, their
// LOGPIXELSY: point sizes become pixel heights at it.
constexpr int kScreenDpi = 96;

// A face name as UTF-8, cut to the LOGFONT's 31 bytes without splitting a
// character (lstrcpyn), the rest of the field zero.
void CopyFaceName(char* dest, const std::string& face) {
  std::memset(dest, 0, LF_FACESIZE);
  lstrcpyn(dest, face.c_str(), LF_FACESIZE);
}

std::string FaceOf(const LOGFONT& lf) {
  return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

// What the dialog shows when it opens.
FontChoice InitialChoice(const CHOOSEFONT& request) {
  FontChoice choice;
  if ((request.Flags & CF_INITTOLOGFONTSTRUCT) == 0) {
    choice.family = MapFontFace(QString()).toStdString();
    return choice;
  }
  const LOGFONT& lf = *request.lpLogFont;
  choice.family = MapFontFace(QString::fromUtf8(FaceOf(lf).c_str()), lf.lfPitchAndFamily).toStdString();
  choice.weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  choice.italic = lf.lfItalic != 0;
  choice.underline = lf.lfUnderline != 0;
  choice.strikeOut = lf.lfStrikeOut != 0;
  const int pixels = gdi::RealizeFont(lf, 1.0, 1.0, kScreenDpi).pixelSize();
  choice.pointSize = std::max(1, static_cast<int>(std::lround(pixels * 72.0 / kScreenDpi)));
  return choice;
}

void WriteChoice(const FontChoice& chosen, const FontChoice& shown, CHOOSEFONT* request) {
  request->iPointSize = chosen.pointSize * 10;
  if (chosen == shown) return;
  LOGFONT* lf = request->lpLogFont;
  const bool sameFamily = chosen.family == shown.family && (request->Flags & CF_INITTOLOGFONTSTRUCT) != 0;
  const std::string face = sameFamily ? FaceOf(*lf) : chosen.family;
  if (face != FaceOf(*lf)) lf->lfPitchAndFamily = 0;
  lf->lfHeight = static_cast<std::int16_t>(-std::clamp(MulDiv(chosen.pointSize, kScreenDpi, 72), 1, 32767));
  lf->lfWidth = 0;
  lf->lfEscapement = 0;
  lf->lfOrientation = 0;
  lf->lfWeight = static_cast<std::int16_t>(chosen.weight);
  lf->lfItalic = chosen.italic ? 1 : 0;
  lf->lfUnderline = chosen.underline ? 1 : 0;
  lf->lfStrikeOut = chosen.strikeOut ? 1 : 0;
  CopyFaceName(lf->lfFaceName, face);
}

// Words of a style name that make a face narrower or wider than the
// family's own.
bool IsWidthVariant(const QString& style) {
  for (const char* word : {"Condensed", "Expanded", "Narrow", "Wide", "Compressed", "Extended"})
    if (style.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  return false;
}

// The family's style that a weight and slant name, as the dialog lists it:
// of the styles of that slant, the one of the nearest weight, and of those
// the family's own width before a condensed or expanded one. The dialog
// finds its style by that name; without it, it takes a style of its own
// choosing (a family whose condensed faces share its name opens on
// "Condensed Italic"), and OK with only the size changed would take that
// style too.
QString StyleOfChoice(const FontChoice& choice) {
  const QString family = QString::fromStdString(choice.family);
  QString best;
  int bestScore = INT_MAX;
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::italic(family, style) != choice.italic) continue;
    int score = std::abs(QFontDatabase::weight(family, style) - choice.weight) * 4 +
                (IsWidthVariant(style) ? 2 : 0) + (style.contains(QLatin1String("Oblique")) ? 1 : 0);
    if (score < bestScore) {
      bestScore = score;
      best = style;
    }
  }
  return best;
}

QFont FontOfChoice(const FontChoice& choice) {
  QFont font(QString::fromStdString(choice.family));
  font.setPointSize(choice.pointSize);
  font.setWeight(static_cast<QFont::Weight>(choice.weight));
  font.setItalic(choice.italic);
  font.setUnderline(choice.underline);
  font.setStrikeOut(choice.strikeOut);
  if (QString style = StyleOfChoice(choice); !style.isEmpty()) font.setStyleName(style);
  return font;
}

FontChoice ChoiceOfFont(const QFont& font) {
  FontChoice choice;
  choice.family = font.family().toStdString();
  choice.weight = font.weight();
  choice.italic = font.italic();
  choice.underline = font.underline();
  choice.strikeOut = font.strikeOut();
  int points = font.pointSize();
  if (points <= 0 && font.pixelSize() > 0)
    points = static_cast<int>(std::lround(font.pixelSize() * 72.0 / kScreenDpi));
  choice.pointSize = std::max(1, points);
  return choice;
}

}  // namespace

QFont FontDialogStartFont(const CHOOSEFONT& request) { return FontOfChoice(InitialChoice(request)); }

BOOL ChooseFont(CHOOSEFONT* request) {
  if (request == nullptr || request->lpLogFont == nullptr) return Failed(CDERR_INITIALIZATION);
  if (automation::Active()) {
    const automation::Script::Step* step =
        automation::TakeStep(automation::Script::Step::Kind::ChooseFont, "");
    if (step == nullptr) return Cancelled();
    if (step->pick) {
      const FontChoice shown = InitialChoice(*request);
      FontChoice chosen = shown;
      if (!step->pick(chosen)) return Cancelled();
      WriteChoice(chosen, shown, request);
      LastError = 0;
      return TRUE;
    }
    // A step that names the LOGFONT itself.
    if (!step->choose) return Cancelled();
    LOGFONT font = *request->lpLogFont;
    if (!step->choose(font)) return Cancelled();
    *request->lpLogFont = font;
    request->iPointSize = MulDiv(std::abs(font.lfHeight), 720, kScreenDpi);
    LastError = 0;
    return TRUE;
  }
  if (automation::Console() || qApp == nullptr) return Cancelled();

  QFontDialog dialog(FontDialogStartFont(*request), OwnerWidget(request->hwndOwner));
  dialog.setWindowTitle("Font");
  // What the dialog made of the font it was given is what the user sees;
  // OK with that unchanged is no change.
  const FontChoice shown = ChoiceOfFont(dialog.currentFont());
  if (dialog.exec() != QDialog::Accepted) return Cancelled();
  WriteChoice(ChoiceOfFont(dialog.selectedFont()), shown, request);
  LastError = 0;
  return TRUE;
}
