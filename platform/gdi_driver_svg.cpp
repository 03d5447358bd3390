// The SVG driver: a drawing written as SVG as it is drawn, complete when the
// device context is deleted.
//
// Every call becomes its element at once, in the device's whole units, and
// the file is written out in blocks of kBlock bytes, so that memory does not
// grow with the drawing. The style that every element shares (round caps and
// joins, the even-odd rule, no fill unless one is given) is set once around
// the drawing. The view box starts half a unit up and to the left: the GDI's
// device point (X, Y) is the centre of a pixel, which SVG places at
// (X + 0.5, Y + 0.5), so that lines and shapes keep their whole coordinates;
// text and bitmaps, which Qt's painter places on the pixels' corners, are
// moved back by the half unit. Lines drawn one after the other with the same
// pen are one path, a polygon and its outline one element, and texts one
// after the other in the same font and colour one group that carries both.
#include <QBuffer>
#include <QPaintEngine>
#include <QPixmap>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/gdi_internal.h"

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

// R2_NOP draws nothing; every other raster operation is drawn as the pen or
// brush itself, which SVG has no other way to draw.
bool Draws(const DcState& state) { return state.rop2 != 11; }  // R2_NOP

class SvgDriver : public PaintingDriver {
 public:
  SvgDriver(const char* path, int width, int height) : width_(width), height_(height) {
    file_ = path != nullptr && path[0] != '\0' ? std::fopen(path, "wb") : nullptr;
    failed_ = file_ == nullptr;
    out_.reserve(kBlock + 4096);
    out_ +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"";
    Number(width);
    out_ += "\" height=\"";
    Number(height);
    out_ += "\" viewBox=\"-0.5 -0.5 ";
    Number(width);
    out_ += ' ';
    Number(height);
    out_ +=
        "\">\n<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill-rule=\"evenodd\">\n";
  }
  ~SvgDriver() override { Finish(); }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  // XML has no place for the control characters below 0x20 but tab, line
  // feed and carriage return, and a document that holds one is no XML, so
  // each is drawn as the image driver draws it. Where that is the font's
  // box for a character it has no glyph for, the character is U+E000 plus
  // the byte, a private-use character that no font of ours has a glyph for,
  // drawn as the same box. Line feed, form feed and carriage return draw
  // nothing there; an SVG viewer would draw line feed and carriage return
  // as blanks, so the three become a zero-width space. A tab stays a tab.
  QString DeviceText(const QString& text) const override {
    QString device = text;
    for (QChar& c : device) {
      const char16_t code = c.unicode();
      if (code == 0x0A || code == 0x0C || code == 0x0D) {
        c = QChar(0x200B);
      } else if (code < 0x20 && code != 0x09) {
        c = QChar(0xE000 + code);
      }
    }
    return device;
  }

  bool Finish() override {
    if (finished_) return !failed_;
    finished_ = true;
    EndBlock();
    out_ += "</g>\n</svg>\n";
    Flush();
    if (file_ != nullptr) failed_ = std::fclose(file_) != 0 || failed_;
    file_ = nullptr;
    return !failed_;
  }

  void LineTo(const DcState& state, int x, int y) override {
    const int x0 = PixelX(state, state.positionX), y0 = PixelY(state, state.positionY);
    const int x1 = PixelX(state, x), y1 = PixelY(state, y);
    const Pen pen = PenOf(state);
    if (failed_ || (x0 == x1 && y0 == y1) || !pen.visible || !Draws(state)) return;
    if (block_ == Block::Path && pathPen_ == pen) {
      if (x0 != pathEndX_ || y0 != pathEndY_) Point('M', x0, y0);
    } else {
      EndBlock();
      out_ += "<path";
      Stroke(pen);
      out_ += " d=\"";
      Point('M', x0, y0);
      block_ = Block::Path;
      pathPen_ = pen;
    }
    Point(' ', x1, y1);
    pathEndX_ = x1;
    pathEndY_ = y1;
    Written();
  }

  void Polygon(const DcState& state, const POINT* points, int count) override {
    if (failed_ || count < 2 || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const bool filled = state.brush->brush.lbStyle != BS_NULL;
    if (!filled && !pen.visible) return;
    EndBlock();
    out_ += "<polygon";
    if (filled) Fill(state.brush->brush.lbColor);
    if (pen.visible) Stroke(pen);
    out_ += " points=\"";
    for (int i = 0; i < count; ++i) {
      if (i > 0) out_ += ' ';
      Number(PixelX(state, points[i].x));
      out_ += ' ';
      Number(PixelY(state, points[i].y));
    }
    out_ += "\"/>\n";
    Written();
  }

  // The ellipse within the pixels from (left, top) up to, not including,
  // (right, bottom): its outline runs through the centres of the outer ones.
  void Ellipse(const DcState& state, int left, int top, int right, int bottom) override {
    int x1 = PixelX(state, left), y1 = PixelY(state, top), x2 = PixelX(state, right),
        y2 = PixelY(state, bottom);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (failed_ || x2 - x1 < 2 || y2 - y1 < 2 || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const bool filled = state.brush->brush.lbStyle != BS_NULL;
    if (!filled && !pen.visible) return;
    EndBlock();
    out_ += "<ellipse";
    if (filled) Fill(state.brush->brush.lbColor);
    if (pen.visible) Stroke(pen);
    // Centres and radii in halves of a unit.
    Half(" cx=\"", x1 + x2 - 1);
    Half("\" cy=\"", y1 + y2 - 1);
    Half("\" rx=\"", x2 - x1 - 1);
    Half("\" ry=\"", y2 - y1 - 1);
    out_ += "\"/>\n";
    Written();
  }

  // Filled up to, not including, the right and bottom edge (one pixel less
  // each way without a pen), and outlined through the outer pixels' centres.
  void Rectangle(const DcState& state, int left, int top, int right, int bottom) override {
    int x1 = PixelX(state, left), y1 = PixelY(state, top), x2 = PixelX(state, right),
        y2 = PixelY(state, bottom);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (failed_ || !Draws(state)) return;
    const Pen pen = PenOf(state);
    const int inset = pen.visible ? 0 : 1;
    if (state.brush->brush.lbStyle != BS_NULL && x2 - x1 - inset > 0 && y2 - y1 - inset > 0) {
      EndBlock();
      out_ += "<rect";
      Fill(state.brush->brush.lbColor);
      Half(" x=\"", 2 * x1 - 1);
      Half("\" y=\"", 2 * y1 - 1);
      Number("\" width=\"", x2 - x1 - inset);
      Number("\" height=\"", y2 - y1 - inset);
      out_ += "\"/>\n";
      Written();
    }
    if (pen.visible && x2 - x1 >= 2 && y2 - y1 >= 2) {
      EndBlock();
      out_ += "<polygon";
      Stroke(pen);
      out_ += " points=\"";
      Number(x1);
      out_ += ' ';
      Number(y1);
      Point(' ', x2 - 1, y1);
      Point(' ', x2 - 1, y2 - 1);
      Point(' ', x1, y2 - 1);
      out_ += "\"/>\n";
      Written();
    }
  }

 protected:
  void DrawText(const PlacedText& text) override {
    // A text of no characters draws nothing, on no background.
    if (failed_ || text.text.isEmpty()) return;
    const TextKey key{text.font.family(), text.font.pixelSize(), text.font.weight(), text.font.italic(),
                      text.color.rgb()};
    if (block_ != Block::Text || textKey_ != key) {
      EndBlock();
      out_ += "<g transform=\"translate(-0.5 -0.5)\" xml:space=\"preserve\"";
      Fill(RGB(text.color.red(), text.color.green(), text.color.blue()));
      out_ += " font-family=\"";
      Escaped(key.family.toUtf8());
      Number("\" font-size=\"", std::max(1, key.pixelSize));
      Number("\" font-weight=\"", key.weight);
      out_ += key.italic ? "\" font-style=\"italic\">\n" : "\">\n";
      block_ = Block::Text;
      textKey_ = key;
    }
    const bool turned = text.angle != 0;
    int x = text.offsetX, y = text.baseline;
    if (!turned) {
      x += text.origin.x();
      y += text.origin.y();
    }
    const TextMetrics& metrics = text.metrics;
    if (text.opaque && metrics.width > 0) {
      out_ += "<rect";
      Turn(text, turned);
      Fill(RGB(text.background.red(), text.background.green(), text.background.blue()));
      Number(" x=\"", x);
      Number("\" y=\"", y - metrics.ascent);
      Number("\" width=\"", metrics.width);
      Number("\" height=\"", metrics.ascent + metrics.descent);
      out_ += "\"/>\n";
    }
    out_ += "<text";
    Turn(text, turned);
    Number(" x=\"", x);
    Number("\" y=\"", y);
    out_ += "\">";
    Escaped(text.text.toUtf8());
    out_ += "</text>\n";
    Written();
  }

  // Only the blits paint: their bitmaps are caught and written as images.
  void Paint(const PaintOperation& operation) override {
    if (failed_) return;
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
  enum class Block { None, Path, Text };
  struct TextKey {
    QString family;
    int pixelSize = 0, weight = 0;
    bool italic = false;
    QRgb color = 0;
    bool operator==(const TextKey&) const = default;
  };

  void WriteImage(const QRectF& target, const QImage& image, const QTransform& transform) {
    if (failed_ || image.isNull() || target.isEmpty()) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return;
    EndBlock();
    char opening[320];
    const QTransform moved = transform * QTransform::fromTranslate(-0.5, -0.5);
    std::snprintf(
        opening, sizeof opening,
        "<image transform=\"matrix(%g %g %g %g %g %g)\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"",
        moved.m11(), moved.m12(), moved.m21(), moved.m22(), moved.dx(), moved.dy(), target.x(), target.y(),
        target.width(), target.height());
    out_ += opening;
    out_ +=
        " preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" xlink:href=\"data:image/png;base64,";
    const QByteArray base64 = png.toBase64();
    out_.append(base64.constData(), static_cast<std::size_t>(base64.size()));
    out_ += "\"/>\n";
    Written();
  }

  // A turned text's own transform: about its reference point.
  void Turn(const PlacedText& text, bool turned) {
    if (!turned) return;
    Number(" transform=\"translate(", text.origin.x());
    Number(" ", text.origin.y());
    char angle[32];
    std::snprintf(angle, sizeof angle, ") rotate(%g)\"", -text.angle);
    out_ += angle;
  }

  void EndBlock() {
    if (block_ == Block::Path) {
      out_ += "\"/>\n";
    } else if (block_ == Block::Text) {
      out_ += "</g>\n";
    }
    block_ = Block::None;
  }

  void Fill(COLORREF color) {
    out_ += " fill=\"";
    Color(color);
    out_ += '"';
  }

  void Stroke(const Pen& pen) {
    out_ += " stroke=\"";
    Color(pen.color);
    out_ += '"';
    if (pen.width != 1) {
      Number(" stroke-width=\"", pen.width);
      out_ += '"';
    }
  }

  void Color(COLORREF color) {
    static const char kHex[] = "0123456789abcdef";
    const int parts[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    out_ += '#';
    for (int part : parts) {
      out_ += kHex[part >> 4];
      out_ += kHex[part & 15];
    }
  }

  void Number(int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }
  void Number(const char* before, int value) {
    out_ += before;
    Number(value);
  }
  // halves / 2: a whole number, or one and a half.
  void Half(const char* before, int halves) {
    out_ += before;
    const bool odd = halves % 2 != 0;
    if (odd && halves < 0) out_ += '-';
    Number(odd && halves < 0 ? -halves / 2 : halves / 2);
    if (odd) out_ += ".5";
  }
  void Point(char command, int x, int y) {
    out_ += command;
    Number(x);
    out_ += ' ';
    Number(y);
  }

  // Text for XML: the characters that mark it up escaped, and the two that
  // XML has no place for (U+FFFE, U+FFFF) the replacement character.
  void Escaped(const QByteArray& utf8) {
    for (qsizetype i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      if (c == '&') {
        out_ += "&amp;";
      } else if (c == '<') {
        out_ += "&lt;";
      } else if (c == '>') {
        out_ += "&gt;";
      } else if (c == '"') {
        out_ += "&quot;";
      } else if (c == '\xEF' && i + 2 < utf8.size() && utf8[i + 1] == '\xBF' &&
                 (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) {
        out_ += "\xEF\xBF\xBD";
        i += 2;
      } else {
        out_ += c;
      }
    }
  }

  void Written() {
    if (out_.size() >= kBlock) Flush();
  }

  void Flush() {
    if (file_ != nullptr && !failed_ && !out_.empty() &&
        std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
      failed_ = true;
    }
    out_.clear();
  }

  int width_, height_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool finished_ = false;
  std::string out_;
  Block block_ = Block::None;
  Pen pathPen_{};
  int pathEndX_ = 0, pathEndY_ = 0;
  TextKey textKey_;
};

}  // namespace

}  // namespace gdi

HDC CreateSvgDC(LPCSTR svgPath, int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::SvgDriver>(svgPath, width, height));
}
