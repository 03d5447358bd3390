// The font mapper, on fontconfig. The faces that Windows programs name are
// looked up in a table of their metric twins first, so that text keeps the
// widths it was laid out for; fontconfig answers for every other face.
#include "platform/gdi/font_mapper.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"

namespace {

struct FaceTwin {
  const char* face;
  const char* family;
};

constexpr FaceTwin kWindowsFaces[] = {
    {"MS Sans Serif", "Liberation Sans"}, {"Helv", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},  {"Arial", "Liberation Sans"},
    {"Courier", "Liberation Mono"},       {"Courier New", "Liberation Mono"},
    {"Tms Rmn", "Liberation Serif"},      {"Times New Roman", "Liberation Serif"},
};

// fontconfig's best match for a family name; the name itself when
// fontconfig has no answer at all.
QString BestMatch(const QString& face) {
  // Threads that draw at once share the answers.
  static std::mutex mutex;
  static std::map<QString, QString> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(face);
  if (found != cache.end()) return found->second;
  QString family = face;
  QByteArray name = face.toUtf8();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* matched = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched != nullptr) {
      family = QString::fromUtf8(reinterpret_cast<const char*>(matched));
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  cache[face] = family;
  return family;
}

}  // namespace

QString MapFontFace(const QString& face, BYTE pitchAndFamily) {
  if (face.isEmpty()) {
    switch (pitchAndFamily & 0xF0) {
      case FF_ROMAN:
        return BestMatch("serif");
      case FF_MODERN:
        return BestMatch("monospace");
      default:
        return BestMatch("sans-serif");
    }
  }
  for (const FaceTwin& twin : kWindowsFaces) {
    if (face.compare(QLatin1String(twin.face), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(twin.family);
  }
  return BestMatch(face);
}
