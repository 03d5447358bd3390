// The raster image driver: a window's client image, an image of our own
// (pictool, the tests), or the bitmap selected into a memory device context;
// and the writing of an image device context as PNG.
#include <QList>
#include <QPainter>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/gdi_internal.h"

namespace gdi {

namespace {

// A raster image: a window's client image, an image of our own, or the
// bitmap selected into a memory device context. The painter stays open
// between calls; only one painter may work on an image at a time, so one
// that another device context needs is closed first.
class ImageDriver : public PaintingDriver {
 public:
  explicit ImageDriver(QImage* image, double pixelRatio = 1.0) : image_(image), ratio_(pixelRatio) {}
  ~ImageDriver() override { Suspend(); }

  void SelectBitmap(QImage* image) override {
    Suspend();
    image_ = image;
  }
  QImage* Image() override { return image_; }
  // The program's device units: the image's pixels over the ratio.
  int Width() const override { return image_ == nullptr ? 0 : static_cast<int>(image_->width() / ratio_); }
  int Height() const override { return image_ == nullptr ? 0 : static_cast<int>(image_->height() / ratio_); }
  double PixelRatio() const override { return ratio_; }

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
  double ratio_;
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

// The same pixels as a palette image, or a null image when the picture has
// more than 256 colours. A drawing of a graph holds a handful of colours;
// as a palette image it hands the PNG encoder a third of the bytes, which
// makes writing it several times faster and the file smaller.
QImage PaletteImage(const QImage& image) {
  if (image.format() != QImage::Format_RGB32) return QImage();
  QImage indexed(image.size(), QImage::Format_Indexed8);
  if (indexed.isNull()) return QImage();
  QList<QRgb> colors;
  std::unordered_map<QRgb, int> indices;
  QRgb last = 0;
  int lastIndex = -1;
  const int width = image.width(), height = image.height();
  for (int y = 0; y < height; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const QRgb color = in[x] | 0xFF000000u;
      if (color != last || lastIndex < 0) {
        auto [found, added] = indices.try_emplace(color, static_cast<int>(colors.size()));
        if (added) {
          if (colors.size() == 256) return QImage();
          colors.push_back(color);
        }
        last = color;
        lastIndex = found->second;
      }
      out[x] = static_cast<uchar>(lastIndex);
    }
  }
  indexed.setColorTable(colors);
  return indexed;
}

}  // namespace

}  // namespace gdi

HDC CreateImageDC(int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::OwnImageDriver>(width, height));
}

HDC CreateImageTargetDC(QImage* image, double pixelRatio) {
  return gdi::NewDC(std::make_unique<gdi::ImageDriver>(image, pixelRatio > 0 ? pixelRatio : 1.0));
}

HDC CreateCompatibleDC(HDC) { return gdi::NewDC(std::make_unique<gdi::ImageDriver>(nullptr), true); }

COLORREF GetImagePixel(HDC hdc, int x, int y) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFFFFFFFF;
  QRgb pixel = image->pixel(x, y);
  return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

BOOL SaveImageDC(HDC hdc, LPCSTR pngPath) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr) return FALSE;
  QImage palette = gdi::PaletteImage(*image);
  const QImage& written = palette.isNull() ? *image : palette;
  return written.save(QString::fromLocal8Bit(pngPath), "PNG") ? TRUE : FALSE;
}
