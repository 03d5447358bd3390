// The SVG driver: a drawing written as SVG as it is drawn, complete when the
// device context is deleted.
//
// Every call becomes its element at once, in the device's whole units, and
// the file is written out in blocks of kBlock bytes, so that memory does not
// grow with the drawing. The style that every element shares (round caps and
// joins, the even-odd rule, no fill unless one is given, edges drawn hard as
// the GDI draws them) is set once around the drawing, the pen once for each
// run of elements that share it, in a group, and the font of the text once
// for each run of elements in which the text shares it, in a group around
// those of the pens. The view
// box starts half a unit up and to the left: the GDI's device point (X, Y) is
// the centre of a pixel, which SVG places at (X + 0.5, Y + 0.5), so that
// lines and shapes keep their whole coordinates; text and bitmaps, which
// Qt's painter places on the pixels' corners, are moved back by the half
// unit. Lines drawn one after the other with the same pen are one path, and
// a polygon and its outline one element. A device unit is a unit of the
// file (the driver's pixel ratio is 1), so the drawing calls map their
// points with the state's mapping alone.
#include <QBuffer>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Bytes kept before they go to the file.
constexpr std::size_t kBlock = 64 * 1024;

// The bitmaps that a blit hands its painter, caught as they are drawn.
class ImageCatcher : public QPaintDevice {
 public:
  using Caught = std::function<void(const QRectF& target, const QImage& image, const QTransform& transform)>;
  ImageCatcher(int width, int height, Caught caught)
      : engine_(std::move(caught)), width_(width), height_(height) {}
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return width_;
      case PdmHeight:
        return height_;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(Caught caught) : QPaintEngine(AllFeatures), caught_(std::move(caught)) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
      drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
      const QImage piece = source == QRectF(image.rect()) ? image : image.copy(source.toAlignedRect());
      caught_(target, piece, state->transform());
    }
    Type type() const override { return User; }

   private:
    Caught caught_;
  };

  mutable Engine engine_;
  int width_, height_;
};

struct Pen {
  bool visible;
  int width;
  COLORREF color;
  bool operator==(const Pen&) const = default;
};

Pen PenOf(const DcState& state) {
  const LOGPEN& pen = state.pen->pen;
  return {pen.lopnStyle != PS_NULL, std::max<int>(1, pen.lopnWidth.x), pen.lopnColor};
}

COLORREF ColorOf(const QColor& color) {
  const QRgb rgb = color.rgb();
  return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// R2_NOP draws nothing; every other raster operation is drawn as the pen or
// brush itself, which SVG has no other way to draw.
bool Draws(const DcState& state) { return state.rop2 != 11; }  // R2_NOP

// Text in an SVG file: the font that a group of elements shares.
struct FontKey {
  QString family;
  int pixelSize = 0, weight = 0;
  bool italic = false;
  bool operator==(const FontKey&) const = default;
};

// The digits of 0 to 99 in decimal, and of 0 to 255 in hexadecimal, two by
// two.
constexpr std::array<char, 200> kDecimal = [] {
  std::array<char, 200> digits{};
  for (int i = 0; i < 100; ++i) {
    digits[2 * i] = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();
constexpr std::array<char, 512> kHex = [] {
  std::array<char, 512> digits{};
  for (int i = 0; i < 256; ++i) {
    digits[2 * i] = "0123456789abcdef"[i >> 4];
    digits[2 * i + 1] = "0123456789abcdef"[i & 15];
  }
  return digits;
}();

// The writers of the bytes of an element, from at on, into the room that
// their caller has asked the output for (Output::Room); each gives back
// where its bytes end. The place is the caller's own, not a member of an
// object: the compiler must take any store of a character to change any
// object, and would read a member again after each one.
template <std::size_t N>
char* Put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

char* Put(char* at, char c) {
  *at = c;
  return at + 1;
}

char* Put(char* at, const char* data, std::size_t size) {
  std::memcpy(at, data, size);
  return at + size;
}

// A number in decimal. Those below 10 000, every coordinate of a picture of
// the program's sizes, are written as four digits, two at a time, of which
// the leading zeros are shifted out: a graph's numbers come in no order of
// their lengths, and a branch on the length would often be guessed wrong.
[[gnu::noinline]] char* AnyNumber(char* at, int value) { return std::to_chars(at, at + 12, value).ptr; }

[[gnu::always_inline]] inline char* Number(char* at, int value) {
  const auto whole = static_cast<unsigned>(value);
  if (whole >= 10000 || std::endian::native != std::endian::little) return AnyNumber(at, value);
  char digits[4];
  std::memcpy(digits, &kDecimal[2 * (whole / 100)], 2);
  std::memcpy(digits + 2, &kDecimal[2 * (whole % 100)], 2);
  std::uint32_t four;
  std::memcpy(&four, digits, 4);
  const unsigned count = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
  four >>= 8 * (4 - count);
  std::memcpy(at, &four, 4);
  return at + count;
}

// halves / 2: a whole number, or one and a half.
char* Half(char* at, int halves) {
  if (halves % 2 == 0) return Number(at, halves / 2);
  if (halves < 0) at = Put(at, '-');
  at = Number(at, std::abs(halves) / 2);
  return Put(at, ".5");
}

char* Color(char* at, COLORREF color) {
  at[0] = '#';
  std::memcpy(at + 1, &kHex[2 * GetRValue(color)], 2);
  std::memcpy(at + 3, &kHex[2 * GetGValue(color)], 2);
  std::memcpy(at + 5, &kHex[2 * GetBValue(color)], 2);
  return at + 7;
}

[[gnu::always_inline]] inline char* Pair(char* at, int x, int y) {
  at = Number(at, x);
  at = Put(at, ' ');
  return Number(at, y);
}

// Text for XML as UTF-8, in room for six bytes a character: the characters
// that mark it up escaped, and those that XML has no place for (U+FFFE,
// U+FFFF, a lone surrogate) the replacement character.
char* Escaped(char* at, const QString& text) {
  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    char32_t code = units[i];
    if (code < 0x80) {
      switch (code) {
        case '&':
          at = Put(at, "&amp;");
          break;
        case '<':
          at = Put(at, "&lt;");
          break;
        case '>':
          at = Put(at, "&gt;");
          break;
        case '"':
          at = Put(at, "&quot;");
          break;
        default:
          at = Put(at, static_cast<char>(code));
      }
      continue;
    }
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if ((code >= 0xD800 && code < 0xE000) || code == 0xFFFE || code == 0xFFFF) {
      code = 0xFFFD;
    }
    if (code < 0x800) {
      at = Put(at, static_cast<char>(0xC0 | (code >> 6)));
    } else if (code < 0x10000) {
      at = Put(at, static_cast<char>(0xE0 | (code >> 12)));
      at = Put(at, static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    } else {
      at = Put(at, static_cast<char>(0xF0 | (code >> 18)));
      at = Put(at, static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      at = Put(at, static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    at = Put(at, static_cast<char>(0x80 | (code & 0x3F)));
  }
  return at;
}

// The bytes of the file, kept until kBlock of them are there. Every writer
// of an element first asks for the room it may take, so that the writes
// themselves are plain stores, and then tells where its bytes end.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file), buffer_(kBlock) {}
  bool Failed() const { return failed_; }
  void Fail() { failed_ = true; }

  // Where bytes more go, with room for bytes of them.
  char* Room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) {
      Flush();
      if (buffer_.size() < bytes) buffer_.resize(bytes);
    }
    return buffer_.data() + used_;
  }
  // The bytes up to end are written.
  void Wrote(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Flush() {
    if (used_ == 0) return;
    if (file_ == nullptr || failed_ || std::fwrite(buffer_.data(), 1, used_, file_) != used_) failed_ = true;
    used_ = 0;
  }

 private:
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// The most bytes of a number, of an attribute with its name, of an element's
// frame.
constexpr std::size_t kNumber = 12, kAttribute = 40, kElement = 200;

class SvgDriver : public PaintingDriver {
 public:
  SvgDriver(const char* path, int width, int height)
      : width_(width),
        height_(height),
        file_(path != nullptr && path[0] != '\0' ? std::fopen(path, "wb") : nullptr),
        out_(file_) {
    // The blocks go to the file as they are, without a copy into the
    // stream's own buffer and a write of its own for its first bytes.
    if (file_ == nullptr || std::setvbuf(file_, nullptr, _IONBF, 0) != 0) out_.Fail();
    char* at = out_.Room(2 * kElement + 4 * kNumber);
    at = Put(at,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"");
    at = Number(at, width);
    at = Put(at, "\" height=\"");
    at = Number(at, height);
    at = Put(at, "\" viewBox=\"-0.5 -0.5 ");
    at = Pair(at, width, height);
    at = Put(at,
             "\">\n<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill-rule=\"evenodd\" "
             "shape-rendering=\"crispEdges\">\n");
    out_.Wrote(at);
  }
  ~SvgDriver() override { Finish(); }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  bool TextMeasuredOnly() const override { return true; }

  // XML has no place for the control characters below 0x20 but tab, line
  // feed and carriage return, and a document that holds one is no XML, so
  // each is drawn as the image driver draws it. Where that is the font's
  // box for a character it has no glyph for, the character is U+E000 plus
  // the byte, a private-use character that no font of ours has a glyph for,
  // drawn as the same box. Line feed, form feed and carriage return draw
  // nothing there; an SVG viewer would draw line feed and carriage return
  // as blanks, so the three become a zero-width space. A tab stays a tab.
  QString DeviceText(const QString& text) const override {
    auto control = [](QChar c) { return c.unicode() < 0x20 && c.unicode() != 0x09; };
    if (std::none_of(text.begin(), text.end(), control)) return text;
    QString device = text;
    for (QChar& c : device) {
      const char16_t code = c.unicode();
      if (code == 0x0A || code == 0x0C || code == 0x0D) {
        c = QChar(0x200B);
      } else if (control(c)) {
        c = QChar(0xE000 + code);
      }
    }
    return device;
  }

  bool Finish() override {
    if (finished_) return !out_.Failed();
    finished_ = true;
    EndPath();
    char* at = out_.Room(kElement);
    if (penOpen_) at = Put(at, "</g>\n");
    if (fontOpen_) at = Put(at, "</g>\n");
    at = Put(at, "</g>\n</svg>\n");
    out_.Wrote(at);
    out_.Flush();
    if (file_ != nullptr && std::fclose(file_) != 0) out_.Fail();
    file_ = nullptr;
    return !out_.Failed();
  }

  void LineTo(const DcState& state, int x, int y) override {
    const int x0 = MapX(state, state.positionX), y0 = MapY(state, state.positionY);
    const int x1 = MapX(state, x), y1 = MapY(state, y);
    const Pen pen = PenOf(state);
    if (out_.Failed() || (x0 == x1 && y0 == y1) || !pen.visible || !Draws(state)) return;
    char* at;
    if (!pathOpen_ || pen_ != pen) {
      EndPath();
      UsePen(pen);
      at = out_.Room(kElement + 4 * kNumber);
      at = Put(at, "<path d=\"M");
      at = Pair(at, x0, y0);
      pathOpen_ = true;
    } else {
      at = out_.Room(4 * kNumber + 2);
      if (x0 != pathEndX_ || y0 != pathEndY_) {
        at = Put(at, 'M');
        at = Pair(at, x0, y0);
      }
    }
    at = Put(at, ' ');
    out_.Wrote(Pair(at, x1, y1));
    pathEndX_ = x1;
    pathEndY_ = y1;
  }

  void Polygon(const DcState& state, const POINT* points, int count) override {
    if (out_.Failed() || count < 2 || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const bool filled = state.brush->brush.lbStyle != BS_NULL;
    if (!filled && !pen.visible) return;
    char* at = StartShape("<polygon", pen, filled, state.brush->brush.lbColor,
                          2 * kNumber * static_cast<std::size_t>(count) + count);
    at = Put(at, " points=\"");
    for (int i = 0; i < count; ++i) {
      if (i > 0) at = Put(at, ' ');
      at = Pair(at, MapX(state, points[i].x), MapY(state, points[i].y));
    }
    out_.Wrote(Put(at, "\"/>\n"));
  }

  // The ellipse within the pixels from (left, top) up to, not including,
  // (right, bottom): its outline runs through the centres of the outer ones.
  void Ellipse(const DcState& state, int left, int top, int right, int bottom) override {
    int x1 = MapX(state, left), y1 = MapY(state, top), x2 = MapX(state, right), y2 = MapY(state, bottom);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (out_.Failed() || x2 - x1 < 2 || y2 - y1 < 2 || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const bool filled = state.brush->brush.lbStyle != BS_NULL;
    if (!filled && !pen.visible) return;
    char* at = StartShape("<ellipse", pen, filled, state.brush->brush.lbColor, kElement);
    // Centres and radii in halves of a unit.
    at = Put(at, " cx=\"");
    at = Half(at, x1 + x2 - 1);
    at = Put(at, "\" cy=\"");
    at = Half(at, y1 + y2 - 1);
    at = Put(at, "\" rx=\"");
    at = Half(at, x2 - x1 - 1);
    at = Put(at, "\" ry=\"");
    at = Half(at, y2 - y1 - 1);
    out_.Wrote(Put(at, "\"/>\n"));
  }

  // Filled up to, not including, the right and bottom edge (one pixel less
  // each way without a pen), and outlined through the outer pixels' centres.
  void Rectangle(const DcState& state, int left, int top, int right, int bottom) override {
    int x1 = MapX(state, left), y1 = MapY(state, top), x2 = MapX(state, right), y2 = MapY(state, bottom);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (out_.Failed() || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const int inset = pen.visible ? 0 : 1;
    if (state.brush->brush.lbStyle != BS_NULL && x2 - x1 - inset > 0 && y2 - y1 - inset > 0) {
      char* at = StartShape("<rect", Pen{false, 1, 0}, true, state.brush->brush.lbColor, kElement);
      at = Put(at, " x=\"");
      at = Half(at, 2 * x1 - 1);
      at = Put(at, "\" y=\"");
      at = Half(at, 2 * y1 - 1);
      at = Put(at, "\" width=\"");
      at = Number(at, x2 - x1 - inset);
      at = Put(at, "\" height=\"");
      at = Number(at, y2 - y1 - inset);
      out_.Wrote(Put(at, "\"/>\n"));
    }
    if (pen.visible && x2 - x1 >= 2 && y2 - y1 >= 2) {
      char* at = StartShape("<polygon", pen, false, 0, kElement);
      at = Put(at, " points=\"");
      at = Pair(at, x1, y1);
      at = Put(at, ' ');
      at = Pair(at, x2 - 1, y1);
      at = Put(at, ' ');
      at = Pair(at, x2 - 1, y2 - 1);
      at = Put(at, ' ');
      at = Pair(at, x1, y2 - 1);
      out_.Wrote(Put(at, "\"/>\n"));
    }
  }

 protected:
  void DrawText(const PlacedText& text) override {
    // A text of no characters draws nothing, on no background.
    if (out_.Failed() || text.text.isEmpty()) return;
    EndPath();
    UseFont(text.font);
    const bool turned = text.angle != 0;
    // Qt's painter places text on the pixels' corners, half a unit from the
    // centres that the view box starts at.
    int x = text.offsetX, y = text.baseline;
    if (!turned) {
      x += text.origin.x();
      y += text.origin.y();
    }
    const TextMetrics& metrics = text.metrics;
    if (text.opaque && metrics.width > 0) {
      char* at = out_.Room(kElement + 4 * kNumber);
      at = Put(at, "<rect");
      at = Turn(at, text, turned);
      at = Unstroked(at);
      at = Put(at, " fill=\"");
      at = Color(at, ColorOf(text.background));
      at = Put(at, "\" x=\"");
      at = Placed(at, x, turned);
      at = Put(at, "\" y=\"");
      at = Placed(at, y - metrics.ascent, turned);
      at = Put(at, "\" width=\"");
      at = Number(at, metrics.width);
      at = Put(at, "\" height=\"");
      at = Number(at, metrics.ascent + metrics.descent);
      out_.Wrote(Put(at, "\"/>\n"));
    }
    // The characters that stand for control bytes, and tabs, are placed
    // one by one where Qt's layout has them, the text between them in
    // pieces: a viewer lays such characters out as it sees fit, and a tab
    // is a gap.
    const QString& characters = text.text;
    auto stands = [](QChar c) {
      const char16_t code = c.unicode();
      return code == 0x09 || code == 0x200B || (code >= 0xE000 && code < 0xE020);
    };
    if (std::none_of(characters.begin(), characters.end(), stands)) {
      TextPiece(text, turned, x, y, characters);
    } else {
      const QFontMetrics layout(text.font);
      for (qsizetype start = 0, end = 0; start < characters.size(); start = end) {
        end = start + 1;
        if (!stands(characters[start])) {
          while (end < characters.size() && !stands(characters[end])) ++end;
        }
        if (characters[start] == QChar('\t')) continue;
        TextPiece(text, turned, x + layout.horizontalAdvance(characters.left(start)), y,
                  characters.mid(start, end - start));
      }
    }
  }

  // Only the blits paint: their bitmaps are caught and written as images.
  void Paint(const PaintOperation& operation) override {
    if (out_.Failed()) return;
    ImageCatcher catcher(width_, height_,
                         [this](const QRectF& target, const QImage& image, const QTransform& transform) {
                           WriteImage(target, image, transform);
                         });
    QPainter painter;
    if (!painter.begin(&catcher)) return;
    PreparePainter(painter);
    operation(painter);
    painter.end();
  }

 private:
  // A coordinate of a text, moved back by the half unit unless a turned
  // text's transform has moved it.
  static char* Placed(char* at, int value, bool turned) {
    return turned ? Number(at, value) : Half(at, 2 * value - 1);
  }

  // The group around the elements to come strokes with pen.
  void UsePen(const Pen& pen) {
    if (penOpen_ && pen_ == pen) return;
    char* at = out_.Room(kElement);
    if (penOpen_) at = Put(at, "</g>\n");
    at = Put(at, "<g stroke=\"");
    at = Color(at, pen.color);
    at = Put(at, '"');
    if (pen.width != 1) {
      at = Put(at, " stroke-width=\"");
      at = Number(at, pen.width);
      at = Put(at, '"');
    }
    out_.Wrote(Put(at, ">\n"));
    pen_ = pen;
    penOpen_ = true;
  }

  // The group around the elements to come has the font's face and size. A
  // group of a pen inside the group of another font ends with it, and opens
  // again where an element strokes with it.
  void UseFont(const QFont& font) {
    // The same font as the text before (the GDI keeps its fonts) needs no
    // question to it.
    if (fontOpen_ && font.isCopyOf(lastFont_)) return;
    lastFont_ = font;
    FontKey key{font.family(), std::max(1, font.pixelSize()), font.weight(), font.italic()};
    if (fontOpen_ && font_ == key) return;
    font_ = std::move(key);
    char* at = out_.Room(3 * kElement + 6 * static_cast<std::size_t>(font_.family.size()));
    if (penOpen_) at = Put(at, "</g>\n");
    if (fontOpen_) at = Put(at, "</g>\n");
    penOpen_ = false;
    at = Put(at, "<g font-family=\"");
    at = Escaped(at, font_.family);
    at = Put(at, "\" font-size=\"");
    at = Number(at, font_.pixelSize);
    at = Put(at, "\" font-weight=\"");
    at = Number(at, font_.weight);
    if (font_.italic) at = Put(at, "\" font-style=\"italic");
    out_.Wrote(Put(at, "\" xml:space=\"preserve\">\n"));
    fontOpen_ = true;
  }

  // An element that is not outlined inside the group of a pen.
  char* Unstroked(char* at) const { return penOpen_ ? Put(at, " stroke=\"none\"") : at; }

  // Ends the path of the lines before; every other element stands alone.
  void EndPath() {
    if (!pathOpen_) return;
    out_.Wrote(Put(out_.Room(8), "\"/>\n"));
    pathOpen_ = false;
  }

  // Begins a shape's element, in room for rest bytes more: its group
  // strokes with pen where it is outlined, and it strokes with nothing
  // where it is not.
  template <std::size_t N>
  char* StartShape(const char (&element)[N], const Pen& pen, bool filled, COLORREF fill, std::size_t rest) {
    EndPath();
    if (pen.visible) UsePen(pen);
    char* at = Put(out_.Room(kElement + rest), element);
    if (!pen.visible) at = Unstroked(at);
    if (filled) {
      at = Put(at, " fill=\"");
      at = Color(at, fill);
      at = Put(at, '"');
    }
    return at;
  }

  void WriteImage(const QRectF& target, const QImage& image, const QTransform& transform) {
    if (out_.Failed() || image.isNull() || target.isEmpty()) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return;
    const QByteArray base64 = png.toBase64();
    char* at =
        StartShape("<image", Pen{false, 1, 0}, false, 0, 400 + static_cast<std::size_t>(base64.size()));
    char place[320];
    const QTransform moved = transform * QTransform::fromTranslate(-0.5, -0.5);
    const int length =
        std::snprintf(place, sizeof place,
                      " transform=\"matrix(%g %g %g %g %g %g)\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"",
                      moved.m11(), moved.m12(), moved.m21(), moved.m22(), moved.dx(), moved.dy(), target.x(),
                      target.y(), target.width(), target.height());
    at = Put(at, place, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof place) - 1)));
    at = Put(at,
             " preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
             "xlink:href=\"data:image/png;base64,");
    at = Put(at, base64.constData(), static_cast<std::size_t>(base64.size()));
    out_.Wrote(Put(at, "\"/>\n"));
  }

  void TextPiece(const PlacedText& text, bool turned, int x, int y, const QString& piece) {
    char* at = out_.Room(kElement + 4 * kNumber + 6 * static_cast<std::size_t>(piece.size()));
    at = Put(at, "<text");
    at = Turn(at, text, turned);
    at = Unstroked(at);
    at = Put(at, " fill=\"");
    at = Color(at, ColorOf(text.color));
    at = Put(at, "\" x=\"");
    at = Placed(at, x, turned);
    at = Put(at, "\" y=\"");
    at = Placed(at, y, turned);
    at = Put(at, "\">");
    at = Escaped(at, piece);
    out_.Wrote(Put(at, "</text>\n"));
  }

  // A turned text's own transform: about its reference point, moved back by
  // the half unit.
  static char* Turn(char* at, const PlacedText& text, bool turned) {
    if (!turned) return at;
    at = Put(at, " transform=\"translate(");
    at = Half(at, 2 * text.origin.x() - 1);
    at = Put(at, ' ');
    at = Half(at, 2 * text.origin.y() - 1);
    // The escapement is in tenths of a degree.
    const long tenths = -std::lround(text.angle * 10);
    at = Put(at, ") rotate(");
    if (tenths < 0) at = Put(at, '-');
    at = Number(at, static_cast<int>(std::labs(tenths) / 10));
    if (tenths % 10 != 0) {
      at = Put(at, '.');
      at = Put(at, static_cast<char>('0' + std::labs(tenths) % 10));
    }
    return Put(at, ")\"");
  }

  int width_, height_;
  std::FILE* file_;
  Output out_;
  bool finished_ = false;
  // The groups of the elements in the file now: that of the font, from the
  // first text on, and inside it that of the pen (always a visible one).
  bool fontOpen_ = false;
  FontKey font_;
  QFont lastFont_;  // the font of the text before, of the group's key
  bool penOpen_ = false;
  Pen pen_{false, 1, 0};
  bool pathOpen_ = false;
  int pathEndX_ = 0, pathEndY_ = 0;
};

}  // namespace

}  // namespace gdi

HDC CreateSvgDC(LPCSTR svgPath, int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::SvgDriver>(svgPath, width, height));
}
