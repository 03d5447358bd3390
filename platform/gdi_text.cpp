// Text and fonts: the realisation of a LOGFONT as a Qt font (the face
// through the font mapper, the heights and widths as the GDI means them),
// TextOut and GetTextExtent.
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/font_mapper.h"
#include "platform/gdi_internal.h"
#include "platform/kernel_internal.h"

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

// Cell height (ascent + descent) per pixel of em size, for a face as
// realised: a positive lfHeight asks for that cell height.
double CellPerEm(const QFont& base) {
  static std::mutex mutex;
  static std::map<QString, double> cache;
  QString key = base.key();
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
  }
  QFont probe(base);
  probe.setPixelSize(1000);
  QFontMetricsF metrics(probe);
  double ratio = (metrics.ascent() + metrics.descent()) / 1000.0;
  if (!(ratio > 0.1)) ratio = 1.0;
  std::lock_guard<std::mutex> lock(mutex);
  cache[key] = ratio;
  return ratio;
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
    double natural = QFontMetricsF(font).averageCharWidth();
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

// The program's text as Unicode: UTF-8 where it is UTF-8 beyond ASCII (a
// file name in a print header), else Windows ANSI text (code page 1252), as
// graphs made on Windows hold it.
QString AnsiToUnicode(const char* text, int length) {
  if (IsUtf8BeyondAscii(text, length)) {
    QString decoded = QString::fromUtf8(text, length);
    if (!decoded.contains(QChar::ReplacementCharacter)) return decoded;
  }
  static const char16_t k80to9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString result;
  result.reserve(length);
  for (int i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    result.append(byte >= 0x80 && byte <= 0x9F ? QChar(k80to9F[byte - 0x80]) : QChar(byte));
  }
  return result;
}

TextMetrics MeasureText(const QFont& font, const QString& text) {
  QFontMetrics metrics(font);
  return {metrics.ascent(), metrics.descent(), metrics.horizontalAdvance(text)};
}

TextMetrics EstimatedText(const LOGFONT& font, int length) {
  int height = font.lfHeight == 0 ? 16 : std::abs(font.lfHeight);
  int width = font.lfWidth != 0 ? std::abs(font.lfWidth) : height * 2 / 5;
  return {height * 4 / 5, height - height * 4 / 5, width * length};
}

namespace {

QFont FontForDrawing(const DcState& state, int dpi, double pixelRatio) {
  return RealizeFont(state.font->font, ScaleX(state) * pixelRatio, ScaleY(state) * pixelRatio, dpi);
}

}  // namespace

// Text as TextOut draws it: the reference point at (x, y) in device units,
// the cell placed by the alignment, the whole turned by the escapement
// around the reference point, on an opaque background box when the mode
// says so.
bool PaintingDriver::TextOut(const DcState& state, int x, int y, const char* text, int length, int* advance) {
  if (qGuiApp == nullptr) return false;
  QFont font = FontForDrawing(state, Dpi(), PixelRatio());
  QString unicode = AnsiToUnicode(text, length);
  TextMetrics metrics = MeasureText(font, unicode);
  int originX = PixelX(state, x), originY = PixelY(state, y);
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
  double angle = state.font->font.lfEscapement / 10.0;
  bool opaque = state.bkMode == OPAQUE;
  QColor color = ToQColor(state.textColor), background = ToQColor(state.bkColor);
  QString drawn = DeviceText(unicode);
  Paint([=](QPainter& painter) {
    QTransform base = painter.transform();
    QTransform turned = base;
    turned.translate(originX, originY);
    if (angle != 0) turned.rotate(-angle);
    painter.setTransform(turned);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (opaque && metrics.width > 0) {
      painter.fillRect(
          QRect(offsetX, baseline - metrics.ascent, metrics.width, metrics.ascent + metrics.descent),
          background);
    }
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPoint(offsetX, baseline), drawn);
    painter.setTransform(base);
  });
  // The advance moves the current position, which only TA_UPDATECP asks
  // for. It is in the program's units, as GetTextExtent measures them: from
  // the font at the device's units, whatever the pixels.
  if ((state.textAlign & TA_UPDATECP) == 0) return true;
  double scale = ScaleX(state);
  int width =
      PixelRatio() == 1.0 ? metrics.width : MeasureText(FontForDrawing(state, Dpi(), 1.0), unicode).width;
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
  metrics = gdi::MeasureText(gdi::FontForDrawing(dc->state, dc->driver->Dpi(), 1.0),
                             gdi::AnsiToUnicode(text, length));
  double scaleX = std::fabs(gdi::ScaleX(dc->state)), scaleY = std::fabs(gdi::ScaleY(dc->state));
  int width = static_cast<int>(std::lround(metrics.width / (scaleX == 0 ? 1 : scaleX)));
  int height = static_cast<int>(std::lround((metrics.ascent + metrics.descent) / (scaleY == 0 ? 1 : scaleY)));
  return gdi::Pack(width, height);
}
