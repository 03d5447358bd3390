// The SVG driver: a drawing written through Qt's SVG generator, complete
// when the device context is deleted.
#include <QSvgGenerator>

#include "platform/gdi_internal.h"

namespace gdi {

namespace {

class SvgDriver : public PaintingDriver {
 public:
  SvgDriver(const char* path, int width, int height) : width_(width), height_(height) {
    generator_.setFileName(QString::fromLocal8Bit(path));
    generator_.setSize(QSize(width, height));
    generator_.setViewBox(QRect(0, 0, width, height));
    generator_.setResolution(96);
    if (painter_.begin(&generator_)) PreparePainter(painter_);
  }
  ~SvgDriver() override {
    if (painter_.isActive()) painter_.end();
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 protected:
  void Paint(const PaintOperation& operation) override {
    if (painter_.isActive()) operation(painter_);
  }

 private:
  QSvgGenerator generator_;
  QPainter painter_;
  int width_, height_;
};

}  // namespace

}  // namespace gdi

HDC CreateSvgDC(LPCSTR svgPath, int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::SvgDriver>(svgPath, width, height));
}
