// The SVG driver: a drawing written through Qt's SVG generator, complete
// when the device context is deleted.
//
// Qt's generator keeps the whole body of a document in memory, as UTF-16
// text, until its painter ends: about 1.5 KB for every call drawn, hundreds
// of megabytes for a large graph. So the drawing goes through it in slices
// of kSlice calls, each a document of its own in memory, and the file takes
// from each slice the part between the opening that every document shares
// and the closing of its outer group, as soon as the slice is done. Every
// call makes groups that carry the whole painter state (pen, brush, font and
// transform), and the next slice's painter starts in the state that the last
// one ended in, so the file is byte for byte the one document that a single
// generator writes: groups follow each other with a blank line between
// them, and the document ends by closing the outer group.
#include <QBuffer>
#include <QSvgGenerator>
#include <cstdio>
#include <optional>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Calls drawn per slice: a slice's body takes about 100 KB.
constexpr int kSlice = 64;

// What a slice's painter takes over from the one before it.
struct PainterState {
  QPen pen;
  QBrush brush;
  QFont font;
  QTransform transform;
  QBrush background;
  Qt::BGMode backgroundMode = Qt::TransparentMode;
  QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
  QPoint brushOrigin;
  QPainter::RenderHints hints;
  qreal opacity = 1.0;

  void Keep(const QPainter& painter) {
    pen = painter.pen();
    brush = painter.brush();
    font = painter.font();
    transform = painter.transform();
    background = painter.background();
    backgroundMode = painter.backgroundMode();
    composition = painter.compositionMode();
    brushOrigin = painter.brushOrigin();
    hints = painter.renderHints();
    opacity = painter.opacity();
  }
  void Restore(QPainter& painter) const {
    painter.setRenderHints(hints, true);
    painter.setRenderHints(~hints, false);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setFont(font);
    painter.setTransform(transform);
    painter.setBackground(background);
    painter.setBackgroundMode(backgroundMode);
    painter.setCompositionMode(composition);
    painter.setBrushOrigin(brushOrigin);
    painter.setOpacity(opacity);
  }
};

class SvgDriver : public PaintingDriver {
 public:
  SvgDriver(const char* path, int width, int height, int slice)
      : width_(width), height_(height), slice_(slice) {
    file_ = path != nullptr && path[0] != '\0' ? std::fopen(path, "wb") : nullptr;
    failed_ = file_ == nullptr;
    // The opening and the closing that every document of this size has:
    // those of a document with nothing drawn.
    const QByteArray empty = EmptyDocument();
    const QByteArray closing = "</g>\n</svg>\n";
    if (!empty.endsWith(closing)) {
      failed_ = true;
      return;
    }
    opening_ = empty.left(empty.size() - closing.size());
    closing_ = closing;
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
    if (file_ == nullptr) return !failed_;
    EndSlice();
    if (!openingWritten_) Write(opening_);
    Write(closing_);
    failed_ = std::fclose(file_) != 0 || failed_;
    file_ = nullptr;
    return !failed_;
  }

 protected:
  void Paint(const PaintOperation& operation) override {
    if (failed_) return;
    if (!slicePainter_) BeginSlice();
    if (!slicePainter_->isActive()) return;
    operation(*slicePainter_);
    if (slice_ > 0 && ++drawn_ >= slice_) EndSlice();
  }

 private:
  // A document of this driver's size with nothing drawn, in memory.
  QByteArray EmptyDocument() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    Prepare(&generator, &buffer);
    QPainter painter;
    if (painter.begin(&generator)) painter.end();
    return buffer.data();
  }

  void Prepare(QSvgGenerator* generator, QBuffer* buffer) const {
    generator->setOutputDevice(buffer);
    generator->setSize(QSize(width_, height_));
    generator->setViewBox(QRect(0, 0, width_, height_));
    generator->setResolution(96);
  }

  void BeginSlice() {
    sliceBuffer_.emplace();
    sliceBuffer_->open(QIODevice::WriteOnly);
    sliceGenerator_.emplace();
    Prepare(&*sliceGenerator_, &*sliceBuffer_);
    slicePainter_.emplace();
    if (slicePainter_->begin(&*sliceGenerator_)) {
      PreparePainter(*slicePainter_);
      if (state_) state_->Restore(*slicePainter_);
    }
    drawn_ = 0;
  }

  void EndSlice() {
    if (!slicePainter_) return;
    if (slicePainter_->isActive()) {
      if (!state_) state_.emplace();
      state_->Keep(*slicePainter_);
      slicePainter_->end();
    }
    const QByteArray& document = sliceBuffer_->data();
    slicePainter_.reset();
    sliceGenerator_.reset();
    if (!document.startsWith(opening_) || !document.endsWith(closing_)) {
      failed_ = true;
    } else {
      const qsizetype length = document.size() - opening_.size() - closing_.size();
      if (!openingWritten_) Write(opening_);
      openingWritten_ = true;
      if (length > 0) {
        if (bodyWritten_) Write("\n");
        Write(document.mid(opening_.size(), length));
        bodyWritten_ = true;
      }
    }
    sliceBuffer_.reset();
  }

  void Write(const QByteArray& bytes) {
    if (file_ == nullptr || failed_) return;
    if (std::fwrite(bytes.constData(), 1, bytes.size(), file_) != static_cast<std::size_t>(bytes.size())) {
      failed_ = true;
    }
  }

  int width_, height_;
  int slice_;  // calls per slice, 0 for the whole drawing in one
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  QByteArray opening_, closing_;
  bool openingWritten_ = false;
  bool bodyWritten_ = false;
  std::optional<QBuffer> sliceBuffer_;
  std::optional<QSvgGenerator> sliceGenerator_;
  std::optional<QPainter> slicePainter_;
  std::optional<PainterState> state_;
  int drawn_ = 0;
};

}  // namespace

HDC CreateSvgDCInSlices(const char* svgPath, int width, int height, int callsPerSlice) {
  return NewDC(std::make_unique<SvgDriver>(svgPath, width, height, callsPerSlice));
}

}  // namespace gdi

HDC CreateSvgDC(LPCSTR svgPath, int width, int height) {
  return gdi::CreateSvgDCInSlices(svgPath, width, height, gdi::kSlice);
}
