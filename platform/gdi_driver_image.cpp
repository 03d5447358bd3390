// The raster image driver: a window's client image, an image of our own
// (pictool, the tests), or the bitmap selected into a memory device context;
// and the writing of an image device context as PNG.
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/gdi_internal.h"

namespace gdi {

namespace {

// A raster image: a window's client image, an image of our own, or the
// bitmap selected into a memory device context. The painter stays open
// between calls; only one painter may work on an image at a time, so one
// that another device context needs is closed first.
class ImageDriver : public PaintingDriver {
 public:
  explicit ImageDriver(QImage* image) : image_(image) {}
  ~ImageDriver() override { Suspend(); }

  void SelectBitmap(QImage* image) override {
    Suspend();
    image_ = image;
  }
  QImage* Image() override { return image_; }
  int Width() const override { return image_ == nullptr ? 0 : image_->width(); }
  int Height() const override { return image_ == nullptr ? 0 : image_->height(); }

  void Suspend() override {
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    auto& owners = PainterOwners();
    auto found = owners.find(image_);
    if (found != owners.end() && found->second == this) owners.erase(found);
  }

 protected:
  void Paint(const PaintOperation& operation) override {
    QPainter* painter = Painter();
    if (painter != nullptr) operation(*painter);
  }
  QImage* RasterImage() override {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    QImage::Format format = image_->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
      return nullptr;
    }
    // Should the image have been shared meanwhile, writing to it makes it
    // a copy of its own, which the open painter no longer draws on.
    if (painter_ && image_->bits() != painterBits_) Suspend();
    return image_;
  }

 private:
  static std::map<QImage*, ImageDriver*>& PainterOwners() {
    static std::map<QImage*, ImageDriver*> owners;
    return owners;
  }

  QPainter* Painter() {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    if (painter_ && painter_->isActive()) return painter_.get();
    if (image_->format() == QImage::Format_Indexed8 || image_->format() == QImage::Format_Mono ||
        image_->format() == QImage::Format_MonoLSB) {
      *image_ = image_->convertToFormat(QImage::Format_RGB32);
    }
    auto& owners = PainterOwners();
    auto found = owners.find(image_);
    if (found != owners.end() && found->second != this) found->second->Suspend();
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(image_)) {
      painter_.reset();
      return nullptr;
    }
    PreparePainter(*painter_);
    painterBits_ = image_->bits();
    owners[image_] = this;
    return painter_.get();
  }

  QImage* image_;
  std::unique_ptr<QPainter> painter_;
  const uchar* painterBits_ = nullptr;
};

class OwnImageDriver : public ImageDriver {
 public:
  OwnImageDriver(int width, int height)
      : ImageDriver(nullptr), own_(std::max(1, width), std::max(1, height), QImage::Format_RGB32) {
    own_.fill(Qt::white);
    SelectBitmap(&own_);
  }
  ~OwnImageDriver() override { Suspend(); }

 private:
  QImage own_;
};

}  // namespace

}  // namespace gdi

HDC CreateImageDC(int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::OwnImageDriver>(width, height));
}

HDC CreateImageTargetDC(QImage* image) { return gdi::NewDC(std::make_unique<gdi::ImageDriver>(image)); }

HDC CreateCompatibleDC(HDC) { return gdi::NewDC(std::make_unique<gdi::ImageDriver>(nullptr), true); }

COLORREF GetImagePixel(HDC hdc, int x, int y) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFFFFFFFF;
  QRgb pixel = image->pixel(x, y);
  return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

BOOL SaveImageDC(HDC hdc, LPCSTR pngPath) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr || pngPath == nullptr) return FALSE;
  std::string png;
  if (!gdi::EncodePalettePng(*image, &png)) {
    return image->save(QString::fromLocal8Bit(pngPath), "PNG") ? TRUE : FALSE;
  }
  std::FILE* file = std::fopen(pngPath, "wb");
  if (file == nullptr) return FALSE;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  written = std::fflush(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  return written ? TRUE : FALSE;
}
