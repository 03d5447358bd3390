// The raster image driver: a window's client image, an image of our own
// (pictool, the tests), or the bitmap selected into a memory device context;
// and the writing of an image device context as PNG.
#include <sys/mman.h>

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    Owners& owners = PainterOwners();
    std::lock_guard<std::mutex> lock(owners.mutex);
    auto found = owners.drivers.find(image_);
    if (found != owners.drivers.end() && found->second == this) owners.drivers.erase(found);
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
  // Which driver has a painter open on each image; one table for all
  // threads, each of which draws on images of its own.
  struct Owners {
    std::mutex mutex;
    std::map<QImage*, ImageDriver*> drivers;
  };
  static Owners& PainterOwners() {
    static Owners owners;
    return owners;
  }

  QPainter* Painter() {
    if (image_ == nullptr || image_->isNull()) return nullptr;
    if (painter_ && painter_->isActive()) return painter_.get();
    if (image_->format() == QImage::Format_Indexed8 || image_->format() == QImage::Format_Mono ||
        image_->format() == QImage::Format_MonoLSB) {
      *image_ = image_->convertToFormat(QImage::Format_RGB32);
    }
    ImageDriver* other = nullptr;
    {
      Owners& owners = PainterOwners();
      std::lock_guard<std::mutex> lock(owners.mutex);
      auto found = owners.drivers.find(image_);
      if (found != owners.drivers.end() && found->second != this) other = found->second;
    }
    if (other != nullptr) other->Suspend();
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(image_)) {
      painter_.reset();
      return nullptr;
    }
    PreparePainter(*painter_);
    painterBits_ = image_->bits();
    Owners& owners = PainterOwners();
    std::lock_guard<std::mutex> lock(owners.mutex);
    owners.drivers[image_] = this;
    return painter_.get();
  }

  QImage* image_;
  double ratio_;
  std::unique_ptr<QPainter> painter_;
  const uchar* painterBits_ = nullptr;
};

// The pixels of an image of our own, asked of the kernel in one go and in
// huge pages where it has them. A drawing writes all of them at once (its
// white ground); taken 4 KB at a time, as the writes reach them, the pages
// of a 1600 x 1150 image cost several milliseconds of faults, most of the
// start-up of a small graph's pictool render. The pixels of an image let go
// are kept for the next image of their size: pictool's batch render makes
// one image after another on every thread, and fresh pages for each (given
// back after) would cost the kernel more than the drawing does.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Mapping {
  void* start;
  std::size_t size;
};

class PixelPool {
 public:
  static PixelPool& Instance() {
    static PixelPool* pool = new PixelPool;  // lives to the end, for images let go at exit
    return *pool;
  }

  void* Take(std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->size != size) continue;
      void* start = it->start;
      kept_.erase(it);
      return start;
    }
    return nullptr;
  }

  void Give(const Mapping& mapping) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kept_.size() < kKept) {
        kept_.push_back(mapping);
        return;
      }
    }
    munmap(mapping.start, mapping.size);
  }

 private:
  static constexpr std::size_t kKept = 64;
  std::mutex mutex_;
  std::vector<Mapping> kept_;
};

void GiveBack(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  PixelPool::Instance().Give(*mapping);
  delete mapping;
}

// Whole huge pages from a huge page's boundary: mapped with a huge page to
// spare, and what lies before and after them given back.
void* MapPixels(std::size_t kept, std::size_t size) {
  const std::size_t mapped = kept + kHugePage;
  void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(area, aligned - start);
  const std::uintptr_t end = aligned + kept;
  if (end < start + mapped) munmap(reinterpret_cast<void*>(end), start + mapped - end);
  void* pixels = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(pixels, kept, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(pixels, size, MADV_POPULATE_WRITE);  // a kernel without it faults them in as they are written
#endif
  return pixels;
}

QImage NewOwnImage(int width, int height) {
  const qsizetype stride = static_cast<qsizetype>(width) * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * height;
  if (size < kHugePage) return QImage(width, height, QImage::Format_RGB32);
  const std::size_t kept = (size + kHugePage - 1) & ~(kHugePage - 1);
  void* pixels = PixelPool::Instance().Take(kept);
  if (pixels == nullptr) pixels = MapPixels(kept, size);
  if (pixels == nullptr) return QImage(width, height, QImage::Format_RGB32);
  return QImage(static_cast<uchar*>(pixels), width, height, stride, QImage::Format_RGB32, GiveBack,
                new Mapping{pixels, kept});
}

class OwnImageDriver : public ImageDriver {
 public:
  OwnImageDriver(int width, int height)
      : ImageDriver(nullptr), own_(NewOwnImage(std::max(1, width), std::max(1, height))) {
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
