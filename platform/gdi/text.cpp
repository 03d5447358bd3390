// Text and fonts: the realisation of a LOGFONT as a Qt font (the face
// through the font mapper, the heights and widths as the GDI means them),
// TextOut and GetTextExtent.
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRawFont>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "platform/gdi/font_mapper.h"
#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

QFont BaseFont(const LOGFONT& logFont) {
  QFont font(MapFontFace(
      QString::fromUtf8(logFont.lfFaceName, strnlen(logFont.lfFaceName, sizeof logFont.lfFaceName)),
      logFont.lfPitchAndFamily));
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  font.setHintingPreference(QFont::PreferFullHinting);
  int weight = logFont.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(logFont.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(logFont.lfItalic != 0);
  font.setUnderline(logFont.lfUnderline != 0);
  font.setStrikeOut(logFont.lfStrikeOut != 0);
  font.setKerning(false);
  return font;
}

// What a font measures, asked of Qt once for the whole program: each thread
// that asks Qt loads the font anew, under a lock that all threads share.
double Measured(const QFont& font, double (*measure)(const QFont&)) {
  static std::mutex mutex;
  static std::map<std::pair<QString, double (*)(const QFont&)>, double> cache;
  const std::pair<QString, double (*)(const QFont&)> key{font.key(), measure};
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
  }
  const double value = measure(font);
  std::lock_guard<std::mutex> lock(mutex);
  cache[key] = value;
  return value;
}

// Cell height (ascent + descent) per pixel of em size, for a face as
// realised: a positive lfHeight asks for that cell height.
constexpr int kCellProbe = 1000;  // the pixel size at which a face's cell is measured

double CellPerEm(const QFont& base) {
  return Measured(base, [](const QFont& font) {
    QFont probe(font);
    probe.setPixelSize(kCellProbe);
    QFontMetricsF metrics(probe);
    double ratio = (metrics.ascent() + metrics.descent()) / 1000.0;
    return ratio > 0.1 ? ratio : 1.0;
  });
}

// The face's own average character width at the font's size.
double AverageWidth(const QFont& font) {
  return Measured(font, [](const QFont& font) { return QFontMetricsF(font).averageCharWidth(); });
}

}  // namespace

// The Qt font that draws logFont on a device whose vertical and horizontal
// scale from logical to device units is scaleY and scaleX and whose
// resolution is dpi: the height rules of CreateFontIndirect, and lfWidth as
// a stretch of the face's own average character width.
QFont RealizeFont(const LOGFONT& logFont, double scaleX, double scaleY, int dpi) {
  QFont font = BaseFont(logFont);
  double height = logFont.lfHeight * std::fabs(scaleY);
  int pixelSize;
  if (logFont.lfHeight > 0) {
    pixelSize = static_cast<int>(std::lround(height / CellPerEm(font)));
  } else if (logFont.lfHeight < 0) {
    pixelSize = static_cast<int>(std::lround(-height));
  } else {
    pixelSize = static_cast<int>(std::lround(12.0 * dpi / 72.0));  // a 12-point default
  }
  font.setPixelSize(std::max(1, pixelSize));
  if (logFont.lfWidth != 0) {
    double natural = AverageWidth(font);
    double wanted = std::abs(logFont.lfWidth) * std::fabs(scaleX);
    if (natural > 0)
      font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * wanted / natural)), 1, 4000));
  }
  return font;
}

namespace {

// Whether the bytes are UTF-8 with at least one character beyond ASCII: the
// program's rule for its text (file names on Linux are UTF-8), under which
// code-page text stays code-page text, since its letters beyond ASCII
// almost never line up as UTF-8.
bool IsUtf8BeyondAscii(const char* text, int length) {
  bool beyond = false;
  for (int i = 0; i < length;) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int size = lead < 0x80 ? 1 : SequenceLength(lead);
    if (size == 0 || i + size > length) return false;
    for (int k = 1; k < size; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return false;
    }
    beyond = beyond || size > 1;
    i += size;
  }
  return beyond;
}

}  // namespace

namespace {

// The characters of the bytes 0x80 to 0x9F in code page 1252; the five
// bytes that it leaves out stand for themselves.
constexpr char16_t k80to9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// The program's text as Unicode: UTF-8 where it is UTF-8 beyond ASCII (a
// file name in a print header), else Windows ANSI text (code page 1252), as
// graphs made on Windows hold it.
QString AnsiToUnicode(const char* text, int length) {
  // ASCII is the same in all three.
  if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return QString::fromLatin1(text, length);
  if (IsUtf8BeyondAscii(text, length)) {
    QString decoded = QString::fromUtf8(text, length);
    if (!decoded.contains(QChar::ReplacementCharacter)) return decoded;
  }
  QString result(length, Qt::Uninitialized);
  QChar* out = result.data();
  for (int i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    out[i] = byte >= 0x80 && byte <= 0x9F ? QChar(k80to9F[byte - 0x80]) : QChar(byte);
  }
  return result;
}

namespace {

// Whether an OpenType layout table (GSUB or GPOS) does anything to Latin
// text beyond what allowed names: every feature that the scripts DFLT and
// latn name, in any of their languages, and that has a lookup at all. A
// table that cannot be read acts, as far as anyone can tell.
bool ActsOnLatin(const QByteArray& table, const char* allowed) {
  if (table.isEmpty()) return false;
  bool unreadable = false;
  auto word = [&](int at) -> int {
    if (at < 0 || at + 2 > table.size()) {
      unreadable = true;
      return 0;
    }
    return static_cast<unsigned char>(table[at]) << 8 | static_cast<unsigned char>(table[at + 1]);
  };
  const int scripts = word(4), features = word(6);
  const int featureCount = word(features);
  auto acts = [&](int langSys) {
    const int required = word(langSys + 2), count = word(langSys + 4);
    std::vector<int> named;
    if (required != 0xFFFF) named.push_back(required);
    for (int i = 0; i < count && !unreadable; ++i) named.push_back(word(langSys + 6 + 2 * i));
    for (int index : named) {
      if (index >= featureCount) return true;
      const int record = features + 2 + 6 * index;
      const int feature = features + word(record + 4);
      if (word(feature + 2) == 0) continue;  // no lookups
      if (allowed == nullptr || table.mid(record, 4) != allowed) return true;
    }
    return false;
  };
  const int scriptCount = word(scripts);
  for (int i = 0; i < scriptCount && !unreadable; ++i) {
    const int record = scripts + 2 + 6 * i;
    const QByteArray tag = table.mid(record, 4);
    if (tag != "DFLT" && tag != "latn") continue;
    const int script = scripts + word(record + 4);
    const int defaultLanguage = word(script);
    if (defaultLanguage != 0 && acts(script + defaultLanguage)) return true;
    const int languages = word(script + 2);
    for (int k = 0; k < languages && !unreadable; ++k) {
      if (acts(script + word(script + 4 + 6 * k + 4))) return true;
    }
  }
  return unreadable;
}

// A character of the code page in a plain face: its glyph (0: none) and
// its advance in whole pixels, as a text of it is laid out.
struct Glyph {
  quint32 index = 0;
  int advance = 0;
  bool asked = false;
};

// The characters of code page 1252 by a slot each: those below 0x100 by
// their code, those of 0x80 to 0x9F that lie above it after them.
constexpr int kCodePageSlots = 0x100 + std::size(k80to9F);

// What a font measures, as one thread measures it: Qt asks one lock of
// all threads for every question to a QFont, so what a font's text needs is
// asked once and kept. A face whose layout tables do nothing to Latin text
// with kerning off (the Liberation faces) shapes such text as its glyphs'
// own advances, which the face is asked for without that lock, once for
// each character. The faces of one font turned by different angles share
// it.
struct Measures {
  int ascent = 0, descent = 0;
  bool plain = false;
  QRawFont raw;
  std::vector<Glyph> glyphs;  // by slot, once a text has been measured
};

// A font as one thread draws and measures with it.
struct Face {
  QFont font;
  std::shared_ptr<Measures> measures;
};

// A face loaded at one size, which the other sizes of the same font are
// measured from (Sized).
struct Seed {
  bool plain = false;
  bool outlines = false;  // a face of outlines, which scale to every size
  // Whether Qt gives the face a synthetic bold below 64 pixels, which it
  // does not from there on.
  bool bolder = false;
  // A size below 64 pixels and one from there on, where loaded; where the
  // face is no bolder below, either serves every size.
  QRawFont sizes[2];
};

void SetFaceKey(std::string* key, const LOGFONT& logFont, double scaleX, double scaleY, int dpi,
                bool measuredOnly) {
  key->assign(reinterpret_cast<const char*>(&logFont), offsetof(LOGFONT, lfFaceName));
  key->append(logFont.lfFaceName, strnlen(logFont.lfFaceName, sizeof logFont.lfFaceName));
  key->push_back('\0');
  key->append(reinterpret_cast<const char*>(&scaleX), sizeof scaleX);
  key->append(reinterpret_cast<const char*>(&scaleY), sizeof scaleY);
  key->append(reinterpret_cast<const char*>(&dpi), sizeof dpi);
  key->push_back(measuredOnly ? 'm' : 'd');
}

struct Faces {
  std::unordered_map<std::string, Face> kept;
  // By the font's key, and whether it is only measured (Sized).
  std::map<std::pair<QString, bool>, std::shared_ptr<Measures>> measures;
  std::map<QString, Seed> seeds;
  std::string key;  // the key looked up, kept for its room
  // The face found last and its key: a graph's texts often follow each
  // other in one font.
  std::string lastKey;
  Face* last = nullptr;
  bool goWithQt = false;  // the faces are let go when the application ends

  void Clear() {
    last = nullptr;
    kept.clear();
    measures.clear();
    seeds.clear();
  }
};

Faces& ThreadFaces() {
  thread_local Faces faces;
  return faces;
}

// Kerning is off; Apple's layout tables (morx, mort) shape text too.
bool PlainFace(const QRawFont& raw) {
  return raw.isValid() && !ActsOnLatin(raw.fontTable("GSUB"), nullptr) &&
         !ActsOnLatin(raw.fontTable("GPOS"), "kern") && raw.fontTable("morx").isEmpty() &&
         raw.fontTable("mort").isEmpty();
}

// A font engine's ascent or descent as QFontMetrics gives it: its 26.6
// fixed-point value rounded, halves up.
int EngineRounded(qreal value) { return (static_cast<int>(std::lround(value * 64)) + 32) >> 6; }

// Whether Qt may give a font of a face a synthetic bold: a bold font of a
// face whose own weight (its OS/2 table's) is less (or cannot be read).
bool MayBeBolder(const QFont& font, const QRawFont& raw) {
  if (font.weight() < QFont::Bold) return false;
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.isEmpty()) return false;  // FreeType gives no table, and Qt no bold
  if (os2.size() < 6) return true;
  const int weightClass = static_cast<unsigned char>(os2[4]) << 8 | static_cast<unsigned char>(os2[5]);
  return weightClass < QFont::Bold;
}

// The measures of a font of text that is only measured, never drawn (an
// SVG file's), taken from another size of the same font where the thread
// has loaded one: Qt's engine for a new size asks fontconfig again for the
// face's settings, and all that it takes from there that measures a text
// is the auto-hinter's use, which Debian's configuration does not tie to a
// size (a rule of the user's own could); the hinting (full) and the
// antialiasing (none) are the realisation's own. The other setting that a
// size decides, the synthetic bold of a bold font of a face without a
// bold, is given only below 64 pixels, so such a font is measured from a
// size below and from one above, as the size asks. The first size of a
// font whose cell height the realisation has measured is the one measured
// at, loaded already. Fonts that are underlined, struck out or stretched,
// and faces of bitmaps, are loaded at every size (false).
bool Sized(Faces& faces, const LOGFONT& logFont, const QFont& font, Measures* measures) {
  if (font.underline() || font.strikeOut() || logFont.lfWidth != 0) return false;
  QFont sizeless(font);
  sizeless.setPixelSize(1);
  const QString key = sizeless.key();
  const int size = font.pixelSize();
  auto found = faces.seeds.find(key);
  if (found == faces.seeds.end()) {
    if (faces.seeds.size() >= 64) faces.seeds.clear();
    QFont loaded(font);
    if (logFont.lfHeight > 0) loaded.setPixelSize(kCellProbe);
    const QRawFont raw = QRawFont::fromFont(loaded);
    Seed seed;
    seed.outlines = raw.isValid() && (!raw.fontTable("glyf").isEmpty() || !raw.fontTable("CFF ").isEmpty() ||
                                      !raw.fontTable("CFF2").isEmpty());
    seed.plain = seed.outlines && PlainFace(raw);
    seed.bolder = seed.outlines && MayBeBolder(font, raw);
    seed.sizes[loaded.pixelSize() >= 64] = raw;
    found = faces.seeds.emplace(key, std::move(seed)).first;
  }
  Seed& seed = found->second;
  if (!seed.outlines) return false;
  QRawFont& from = seed.sizes[seed.bolder ? size >= 64 : seed.sizes[0].isValid() ? 0 : 1];
  if (!from.isValid()) from = QRawFont::fromFont(font);
  measures->raw = from;
  measures->raw.setPixelSize(size);
  measures->ascent = EngineRounded(measures->raw.ascent());
  measures->descent = EngineRounded(measures->raw.descent());
  measures->plain = seed.plain;
  return true;
}

std::shared_ptr<Measures> MeasuresOf(Faces& faces, const LOGFONT& logFont, const QFont& font,
                                     bool measuredOnly) {
  std::pair<QString, bool> key{font.key(), measuredOnly};
  auto found = faces.measures.find(key);
  if (found != faces.measures.end()) return found->second;
  auto measures = std::make_shared<Measures>();
  if (!measuredOnly || !Sized(faces, logFont, font, measures.get())) {
    *measures = Measures{};
    QFontMetrics metrics(font);
    measures->ascent = metrics.ascent();
    measures->descent = metrics.descent();
    if (!font.underline() && !font.strikeOut()) {
      measures->raw = QRawFont::fromFont(font);
      measures->plain = PlainFace(measures->raw);
    }
  }
  faces.measures.emplace(std::move(key), measures);
  return measures;
}

Face& FaceFor(const LOGFONT& logFont, double scaleX, double scaleY, int dpi, bool measuredOnly) {
  Faces& threadFaces = ThreadFaces();
  // The faces of the thread that ends Qt go with Qt, before its fonts do;
  // an application made after it starts with none.
  const QCoreApplication* application = QCoreApplication::instance();
  if (!threadFaces.goWithQt && application != nullptr && application->thread() == QThread::currentThread()) {
    qAddPostRoutine([] {
      ThreadFaces().Clear();
      ThreadFaces().goWithQt = false;
    });
    threadFaces.goWithQt = true;
  }
  auto& faces = threadFaces.kept;
  SetFaceKey(&threadFaces.key, logFont, scaleX, scaleY, dpi, measuredOnly);
  if (threadFaces.last != nullptr && threadFaces.key == threadFaces.lastKey) return *threadFaces.last;
  auto found = faces.find(threadFaces.key);
  if (found == faces.end()) {
    if (faces.size() >= 256) threadFaces.Clear();
    Face face;
    face.font = RealizeFont(logFont, scaleX, scaleY, dpi);
    face.measures = MeasuresOf(threadFaces, logFont, face.font, measuredOnly);
    found = faces.emplace(threadFaces.key, std::move(face)).first;
  }
  threadFaces.lastKey = threadFaces.key;
  threadFaces.last = &found->second;
  return found->second;
}

// The slot of a printing character of code page 1252 (the soft hyphen
// aside), which a plain face shapes one glyph each; -1 for any other.
inline int CodePageSlot(char16_t code) {
  if (code >= 0x20 && code < 0x7F) return code;
  if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xAD) return -1;
  if (code <= 0xFF) return code;
  const char16_t* found = std::find(std::begin(k80to9F), std::end(k80to9F), code);
  return found == std::end(k80to9F) ? -1 : 0x100 + static_cast<int>(found - std::begin(k80to9F));
}

const Glyph& GlyphOf(Measures& face, int slot, QChar c) {
  if (face.glyphs.empty()) face.glyphs.resize(kCodePageSlots);
  Glyph& glyph = face.glyphs[static_cast<std::size_t>(slot)];
  if (glyph.asked) return glyph;
  glyph.asked = true;
  int count = 1;
  if (!face.raw.glyphIndexesForChars(&c, 1, &glyph.index, &count) || count != 1) glyph.index = 0;
  QPointF advance;
  if (glyph.index != 0 && face.raw.advancesForGlyphIndexes(&glyph.index, &advance, 1))
    glyph.advance = static_cast<int>(std::round(advance.x()));
  return glyph;
}

// The width of text in a plain face, and where given the glyphs that draw
// it and where each starts, from 0; false when the face lacks one of them
// (Qt would take it from another face).
bool PlainGlyphs(Measures& face, const QString& text, QGlyphRun* run, int* width) {
  if (!face.plain) return false;
  int x = 0;
  for (QChar c : text) {
    const int slot = CodePageSlot(c.unicode());
    if (slot < 0) return false;
    const Glyph& glyph = GlyphOf(face, slot, c);
    if (glyph.index == 0) return false;
    x += glyph.advance;
  }
  *width = x;
  if (run == nullptr) return true;
  QList<quint32> indexes(text.size());
  QList<QPointF> positions(text.size());
  x = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const Glyph& glyph = face.glyphs[static_cast<std::size_t>(CodePageSlot(text[i].unicode()))];
    indexes[i] = glyph.index;
    positions[i] = QPointF(x, 0);
    x += glyph.advance;
  }
  run->setRawFont(face.raw);
  run->setGlyphIndexes(indexes);
  run->setPositions(positions);
  return true;
}

// The cell and width of text in face. glyphs, when given, gets the glyphs
// that draw it and where each starts where the face shapes it by their
// advances, and is left empty where Qt's own shaping is to draw it.
TextMetrics MeasureText(const Face& face, const QString& text, QGlyphRun* glyphs = nullptr) {
  Measures& measures = *face.measures;
  TextMetrics metrics{measures.ascent, measures.descent, 0};
  if (!PlainGlyphs(measures, text, glyphs, &metrics.width))
    metrics.width = QFontMetrics(face.font).horizontalAdvance(text);
  return metrics;
}

// The face of the device context's font at the device's units, times
// pixelRatio.
const Face& FaceOf(const DcState& state, int dpi, double pixelRatio, bool measuredOnly = false) {
  return FaceFor(state.font->font, ScaleX(state) * pixelRatio, ScaleY(state) * pixelRatio, dpi, measuredOnly);
}

}  // namespace

TextMetrics EstimatedText(const LOGFONT& font, int length) {
  int height = font.lfHeight == 0 ? 16 : std::abs(font.lfHeight);
  int width = font.lfWidth != 0 ? std::abs(font.lfWidth) : height * 2 / 5;
  return {height * 4 / 5, height - height * 4 / 5, width * length};
}

void PaintingDriver::DrawText(const PlacedText& text) {
  Paint([text](QPainter& painter) {
    QTransform base = painter.transform();
    QTransform turned = base;
    turned.translate(text.origin.x(), text.origin.y());
    if (text.angle != 0) turned.rotate(-text.angle);
    painter.setTransform(turned);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const TextMetrics& metrics = text.metrics;
    if (text.opaque && metrics.width > 0) {
      painter.fillRect(QRect(text.offsetX, text.baseline - metrics.ascent, metrics.width,
                             metrics.ascent + metrics.descent),
                       text.background);
    }
    painter.setFont(text.font);
    painter.setPen(text.color);
    if (text.glyphs && !text.glyphs->isEmpty()) {
      painter.drawGlyphRun(QPointF(text.offsetX, text.baseline), *text.glyphs);
    } else {
      painter.drawText(QPoint(text.offsetX, text.baseline), text.text);
    }
    painter.setTransform(base);
  });
}

// Text as TextOut draws it: the reference point at (x, y) in device units,
// the cell placed by the alignment, the whole turned by the escapement
// around the reference point, on an opaque background box when the mode
// says so. A raster image is given the glyphs themselves where the face
// allows it: Qt's own drawing of a text asks the lock of all threads on
// its way.
bool PaintingDriver::TextOut(const DcState& state, int x, int y, const char* text, int length, int* advance) {
  if (qGuiApp == nullptr) return false;
  const Face& face = FaceOf(state, Dpi(), PixelRatio(), TextMeasuredOnly());
  const QString unicode = AnsiToUnicode(text, length);
  PlacedText placed(face.font);
  if (GlyphsDrawn()) placed.glyphs.emplace();
  const TextMetrics metrics = MeasureText(face, unicode, placed.glyphs ? &*placed.glyphs : nullptr);
  int offsetX = 0;
  switch (state.textAlign & TA_CENTER) {
    case TA_RIGHT:
      offsetX = -metrics.width;
      break;
    case TA_CENTER:
      offsetX = -metrics.width / 2;
      break;
    default:
      break;
  }
  int baseline = 0;  // of the reference point, along the turned text's down direction
  switch (state.textAlign & TA_BASELINE) {
    case TA_BASELINE:
      baseline = 0;
      break;
    case TA_BOTTOM:
      baseline = -metrics.descent;
      break;
    default:
      baseline = metrics.ascent;
      break;
  }
  placed.text = DeviceText(unicode);
  placed.origin = QPoint(PixelX(state, x), PixelY(state, y));
  placed.offsetX = offsetX;
  placed.baseline = baseline;
  placed.angle = state.font->font.lfEscapement / 10.0;
  placed.metrics = metrics;
  placed.opaque = state.bkMode == OPAQUE;
  placed.color = ToQColor(state.textColor);
  placed.background = ToQColor(state.bkColor);
  DrawText(placed);
  // The advance moves the current position, which only TA_UPDATECP asks
  // for. It is in the program's units, as GetTextExtent measures them: from
  // the font at the device's units, whatever the pixels.
  if ((state.textAlign & TA_UPDATECP) == 0) return true;
  double scale = ScaleX(state);
  int width = PixelRatio() == 1.0 ? metrics.width : MeasureText(FaceOf(state, Dpi(), 1.0), unicode).width;
  *advance = static_cast<int>(std::lround(width / (scale == 0 ? 1 : std::fabs(scale))));
  return true;
}

}  // namespace gdi

using gdi::DcState;
using gdi::FindDC;
using gdi::TextMetrics;

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr || (text == nullptr && length > 0)) return FALSE;
  if (length < 0) length = 0;
  DcState& state = dc->state;
  const bool updateCp = (state.textAlign & TA_UPDATECP) != 0;
  if (updateCp) {
    x = state.positionX;
    y = state.positionY;
  }
  int advance = 0;
  if (!dc->driver->TextOut(state, x, y, text, length, &advance)) return FALSE;
  if (updateCp) state.positionX += advance;
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int length) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr || (text == nullptr && length > 0)) return 0;
  if (length < 0) length = 0;
  TextMetrics metrics;
  if (qGuiApp == nullptr) {
    metrics = gdi::EstimatedText(dc->state.font->font, length);
    return gdi::Pack(metrics.width, metrics.ascent + metrics.descent);
  }
  // Measured in the device's units, not its pixels (PixelRatio): the
  // program reads the same extents on any screen.
  metrics =
      gdi::MeasureText(gdi::FaceOf(dc->state, dc->driver->Dpi(), 1.0), gdi::AnsiToUnicode(text, length));
  double scaleX = std::fabs(gdi::ScaleX(dc->state)), scaleY = std::fabs(gdi::ScaleY(dc->state));
  int width = static_cast<int>(std::lround(metrics.width / (scaleX == 0 ? 1 : scaleX)));
  int height = static_cast<int>(std::lround((metrics.ascent + metrics.descent) / (scaleY == 0 ? 1 : scaleY)));
  return gdi::Pack(width, height);
}
