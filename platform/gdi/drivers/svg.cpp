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
#include <charconv>
#include <cmath>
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

// The bytes of the file, kept until kBlock of them are there. Every writer
// of an element first asks for the room it may take (Room), so that the
// writes themselves are plain stores.
class Output {
  // The digits of 0 to 99 in decimal, and of 0 to 255 in hexadecimal, two
  // by two.
  static constexpr std::array<char, 200> kDecimal = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
      digits[2 * i] = static_cast<char>('0' + i / 10);
      digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
  }();
  static constexpr std::array<char, 512> kHex = [] {
    std::array<char, 512> digits{};
    for (int i = 0; i < 256; ++i) {
      digits[2 * i] = "0123456789abcdef"[i >> 4];
      digits[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
    return digits;
  }();

 public:
  explicit Output(std::FILE* file) : file_(file), buffer_(kBlock) {}
  bool Failed() const { return failed_; }
  void Fail() { failed_ = true; }

  void Room(std::size_t bytes) {
    if (buffer_.size() - used_ >= bytes) return;
    Flush();
    if (buffer_.size() < bytes) buffer_.resize(bytes);
  }
  void Put(char c) { buffer_[used_++] = c; }
  template <std::size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(&buffer_[used_], text, N - 1);
    used_ += N - 1;
  }
  void Put(const char* data, std::size_t size) {
    std::memcpy(&buffer_[used_], data, size);
    used_ += size;
  }
  // A number in decimal; those below 10 000, every coordinate of a picture
  // of the program's sizes, two digits at a time.
  void Number(int value) {
    char* at = &buffer_[used_];
    const auto whole = static_cast<unsigned>(value);
    if (whole < 10) {
      *at = static_cast<char>('0' + whole);
      used_ += 1;
    } else if (whole < 100) {
      std::memcpy(at, &kDecimal[2 * whole], 2);
      used_ += 2;
    } else if (whole < 1000) {
      *at = static_cast<char>('0' + whole / 100);
      std::memcpy(at + 1, &kDecimal[2 * (whole % 100)], 2);
      used_ += 3;
    } else if (whole < 10000) {
      std::memcpy(at, &kDecimal[2 * (whole / 100)], 2);
      std::memcpy(at + 2, &kDecimal[2 * (whole % 100)], 2);
      used_ += 4;
    } else {
      used_ += static_cast<std::size_t>(std::to_chars(at, at + 12, value).ptr - at);
    }
  }
  // halves / 2: a whole number, or one and a half.
  void Half(int halves) {
    if (halves % 2 == 0) {
      Number(halves / 2);
      return;
    }
    if (halves < 0) Put('-');
    Number(std::abs(halves) / 2);
    Put(".5");
  }
  void Color(COLORREF color) {
    char* at = &buffer_[used_];
    at[0] = '#';
    std::memcpy(at + 1, &kHex[2 * GetRValue(color)], 2);
    std::memcpy(at + 3, &kHex[2 * GetGValue(color)], 2);
    std::memcpy(at + 5, &kHex[2 * GetBValue(color)], 2);
    used_ += 7;
  }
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
    out_.Room(2 * kElement + 4 * kNumber);
    out_.Put(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"");
    out_.Number(width);
    out_.Put("\" height=\"");
    out_.Number(height);
    out_.Put("\" viewBox=\"-0.5 -0.5 ");
    out_.Number(width);
    out_.Put(' ');
    out_.Number(height);
    out_.Put(
        "\">\n<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill-rule=\"evenodd\" "
        "shape-rendering=\"crispEdges\">\n");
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
    out_.Room(kElement);
    if (penOpen_) out_.Put("</g>\n");
    if (fontOpen_) out_.Put("</g>\n");
    out_.Put("</g>\n</svg>\n");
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
    if (!pathOpen_ || pen_ != pen) {
      EndPath();
      UsePen(pen);
      out_.Room(kElement + 4 * kNumber);
      out_.Put("<path d=\"M");
      Pair(x0, y0);
      pathOpen_ = true;
    } else {
      out_.Room(4 * kNumber + 2);
      if (x0 != pathEndX_ || y0 != pathEndY_) {
        out_.Put('M');
        Pair(x0, y0);
      }
    }
    out_.Put(' ');
    Pair(x1, y1);
    pathEndX_ = x1;
    pathEndY_ = y1;
  }

  void Polygon(const DcState& state, const POINT* points, int count) override {
    if (out_.Failed() || count < 2 || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const bool filled = state.brush->brush.lbStyle != BS_NULL;
    if (!filled && !pen.visible) return;
    StartShape("<polygon", pen, filled, state.brush->brush.lbColor,
               2 * kNumber * static_cast<std::size_t>(count) + count);
    out_.Put(" points=\"");
    for (int i = 0; i < count; ++i) {
      if (i > 0) out_.Put(' ');
      Pair(MapX(state, points[i].x), MapY(state, points[i].y));
    }
    out_.Put("\"/>\n");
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
    StartShape("<ellipse", pen, filled, state.brush->brush.lbColor, kElement);
    // Centres and radii in halves of a unit.
    out_.Put(" cx=\"");
    out_.Half(x1 + x2 - 1);
    out_.Put("\" cy=\"");
    out_.Half(y1 + y2 - 1);
    out_.Put("\" rx=\"");
    out_.Half(x2 - x1 - 1);
    out_.Put("\" ry=\"");
    out_.Half(y2 - y1 - 1);
    out_.Put("\"/>\n");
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
      StartShape("<rect", Pen{false, 1, 0}, true, state.brush->brush.lbColor, kElement);
      out_.Put(" x=\"");
      out_.Half(2 * x1 - 1);
      out_.Put("\" y=\"");
      out_.Half(2 * y1 - 1);
      out_.Put("\" width=\"");
      out_.Number(x2 - x1 - inset);
      out_.Put("\" height=\"");
      out_.Number(y2 - y1 - inset);
      out_.Put("\"/>\n");
    }
    if (pen.visible && x2 - x1 >= 2 && y2 - y1 >= 2) {
      StartShape("<polygon", pen, false, 0, kElement);
      out_.Put(" points=\"");
      Pair(x1, y1);
      out_.Put(' ');
      Pair(x2 - 1, y1);
      out_.Put(' ');
      Pair(x2 - 1, y2 - 1);
      out_.Put(' ');
      Pair(x1, y2 - 1);
      out_.Put("\"/>\n");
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
      out_.Room(kElement + 4 * kNumber);
      out_.Put("<rect");
      Turn(text, turned);
      Unstroked();
      out_.Put(" fill=\"");
      out_.Color(ColorOf(text.background));
      Placed("\" x=\"", x, turned);
      Placed("\" y=\"", y - metrics.ascent, turned);
      out_.Put("\" width=\"");
      out_.Number(metrics.width);
      out_.Put("\" height=\"");
      out_.Number(metrics.ascent + metrics.descent);
      out_.Put("\"/>\n");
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
  void Pair(int x, int y) {
    out_.Number(x);
    out_.Put(' ');
    out_.Number(y);
  }

  // A coordinate of a text, moved back by the half unit unless a turned
  // text's transform has moved it.
  void Placed(const char* before, int value, bool turned) {
    out_.Put(before, std::strlen(before));
    if (turned) {
      out_.Number(value);
    } else {
      out_.Half(2 * value - 1);
    }
  }

  // The group around the elements to come strokes with pen.
  void UsePen(const Pen& pen) {
    if (penOpen_ && pen_ == pen) return;
    out_.Room(kElement);
    if (penOpen_) out_.Put("</g>\n");
    out_.Put("<g stroke=\"");
    out_.Color(pen.color);
    out_.Put('"');
    if (pen.width != 1) {
      out_.Put(" stroke-width=\"");
      out_.Number(pen.width);
      out_.Put('"');
    }
    out_.Put(">\n");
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
    out_.Room(3 * kElement + 6 * static_cast<std::size_t>(font_.family.size()));
    if (penOpen_) out_.Put("</g>\n");
    if (fontOpen_) out_.Put("</g>\n");
    penOpen_ = false;
    out_.Put("<g font-family=\"");
    Escaped(font_.family);
    out_.Put("\" font-size=\"");
    out_.Number(font_.pixelSize);
    out_.Put("\" font-weight=\"");
    out_.Number(font_.weight);
    if (font_.italic) out_.Put("\" font-style=\"italic");
    out_.Put("\" xml:space=\"preserve\">\n");
    fontOpen_ = true;
  }

  // An element that is not outlined inside the group of a pen.
  void Unstroked() {
    if (penOpen_) out_.Put(" stroke=\"none\"");
  }

  // Ends the path of the lines before; every other element stands alone.
  void EndPath() {
    if (!pathOpen_) return;
    out_.Room(8);
    out_.Put("\"/>\n");
    pathOpen_ = false;
  }

  // Begins a shape's element: its group strokes with pen where it is
  // outlined, and it strokes with nothing where it is not.
  void StartShape(const char* element, const Pen& pen, bool filled, COLORREF fill, std::size_t rest) {
    EndPath();
    if (pen.visible) UsePen(pen);
    out_.Room(kElement + rest);
    out_.Put(element, std::strlen(element));
    if (!pen.visible) Unstroked();
    if (filled) {
      out_.Put(" fill=\"");
      out_.Color(fill);
      out_.Put('"');
    }
  }

  void WriteImage(const QRectF& target, const QImage& image, const QTransform& transform) {
    if (out_.Failed() || image.isNull() || target.isEmpty()) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return;
    const QByteArray base64 = png.toBase64();
    StartShape("<image", Pen{false, 1, 0}, false, 0, 400 + static_cast<std::size_t>(base64.size()));
    char place[320];
    const QTransform moved = transform * QTransform::fromTranslate(-0.5, -0.5);
    const int length =
        std::snprintf(place, sizeof place,
                      " transform=\"matrix(%g %g %g %g %g %g)\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"",
                      moved.m11(), moved.m12(), moved.m21(), moved.m22(), moved.dx(), moved.dy(), target.x(),
                      target.y(), target.width(), target.height());
    out_.Put(place, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof place) - 1)));
    out_.Put(
        " preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
        "xlink:href=\"data:image/png;base64,");
    out_.Put(base64.constData(), static_cast<std::size_t>(base64.size()));
    out_.Put("\"/>\n");
  }

  void TextPiece(const PlacedText& text, bool turned, int x, int y, const QString& piece) {
    out_.Room(kElement + 4 * kNumber + 6 * static_cast<std::size_t>(piece.size()));
    out_.Put("<text");
    Turn(text, turned);
    Unstroked();
    out_.Put(" fill=\"");
    out_.Color(ColorOf(text.color));
    Placed("\" x=\"", x, turned);
    Placed("\" y=\"", y, turned);
    out_.Put("\">");
    Escaped(piece);
    out_.Put("</text>\n");
  }

  // A turned text's own transform: about its reference point, moved back by
  // the half unit.
  void Turn(const PlacedText& text, bool turned) {
    if (!turned) return;
    out_.Put(" transform=\"translate(");
    out_.Half(2 * text.origin.x() - 1);
    out_.Put(' ');
    out_.Half(2 * text.origin.y() - 1);
    // The escapement is in tenths of a degree.
    const long tenths = -std::lround(text.angle * 10);
    out_.Put(") rotate(");
    if (tenths < 0) out_.Put('-');
    out_.Number(static_cast<int>(std::labs(tenths) / 10));
    if (tenths % 10 != 0) {
      out_.Put('.');
      out_.Put(static_cast<char>('0' + std::labs(tenths) % 10));
    }
    out_.Put(")\"");
  }

  // Text for XML as UTF-8, in room for six bytes a character: the
  // characters that mark it up escaped, and those that XML has no place for
  // (U+FFFE, U+FFFF, a lone surrogate) the replacement character.
  void Escaped(const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
      char32_t code = units[i];
      if (code < 0x80) {
        switch (code) {
          case '&':
            out_.Put("&amp;");
            break;
          case '<':
            out_.Put("&lt;");
            break;
          case '>':
            out_.Put("&gt;");
            break;
          case '"':
            out_.Put("&quot;");
            break;
          default:
            out_.Put(static_cast<char>(code));
        }
        continue;
      }
      if (code >= 0xD800 && code < 0xDC00 && i + 1 < size && units[i + 1] >= 0xDC00 &&
          units[i + 1] < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if ((code >= 0xD800 && code < 0xE000) || code == 0xFFFE || code == 0xFFFF) {
        code = 0xFFFD;
      }
      if (code < 0x800) {
        out_.Put(static_cast<char>(0xC0 | (code >> 6)));
      } else if (code < 0x10000) {
        out_.Put(static_cast<char>(0xE0 | (code >> 12)));
        out_.Put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      } else {
        out_.Put(static_cast<char>(0xF0 | (code >> 18)));
        out_.Put(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out_.Put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      }
      out_.Put(static_cast<char>(0x80 | (code & 0x3F)));
    }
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
