// The raster image driver: a window's client image, an image of our own
// (pictool, the tests), or the bitmap selected into a memory device context;
// and the writing of an image device context as PNG.
#include <sys/mman.h>

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"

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
  bool GlyphsDrawn() const override { return true; }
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

// A window's own pixels, which the window system may move while the device
// context lives (a resize makes the backing store anew): before each call
// the driver asks whether they moved, and lets go of its painter on the old
// ones before it takes the new, so that it never draws where they were.
class SurfaceDriver : public ImageDriver {
 public:
  SurfaceDriver(std::shared_ptr<PixelSurface> surface, double pixelRatio)
      : ImageDriver(&pixels_, pixelRatio), surface_(std::move(surface)) {}
  ~SurfaceDriver() override { Suspend(); }

  QImage* Image() override {
    Follow();
    return ImageDriver::Image();
  }
  int Width() const override {
    Follow();
    return ImageDriver::Width();
  }
  int Height() const override {
    Follow();
    return ImageDriver::Height();
  }
  void SelectBitmap(QImage*) override {}  // a window's device context has no bitmap to select

 protected:
  void Paint(const PaintOperation& operation) override {
    Follow();
    ImageDriver::Paint(operation);
  }
  QImage* RasterImage() override {
    Follow();
    return ImageDriver::RasterImage();
  }

 private:
  void Follow() const {
    const unsigned generation = surface_->Generation();
    if (known_ && generation == generation_) return;
    auto* self = const_cast<SurfaceDriver*>(this);
    self->Suspend();
    const SurfacePixels pixels = surface_->Pixels();
    // Pixels() may itself have moved them (a backing store brought to the
    // window's size), so the generation is read after it.
    generation_ = surface_->Generation();
    known_ = true;
    if (pixels.bits == nullptr || pixels.width <= 0 || pixels.height <= 0) {
      self->pixels_ = QImage();
    } else {
      self->pixels_ = QImage(pixels.bits, pixels.width, pixels.height, pixels.bytesPerLine, pixels.format);
    }
  }

  QImage pixels_;  // over the surface's pixels, owning none of them
  std::shared_ptr<PixelSurface> surface_;
  mutable unsigned generation_ = 0;
  mutable bool known_ = false;
};

// The pixels of an image of our own, asked of the kernel in one go and in
// huge pages where it has them: a drawing writes all of them at once (its
// white ground), and taken 4 KB at a time, as the writes reach them, the
// pages of a 1600 x 1150 image cost several milliseconds of faults. A
// batch render gains by them too (some 6 % at that size on 15 threads),
// though the kernel may clear a whole huge page at a first fault: each
// thread takes its pixels once and draws every later picture on them (the
// pool below). They are not made present beforehand: that holds the
// address space's lock as long as the kernel clears them, and the threads
// of a batch render that start meanwhile (their stacks, their heaps) wait
// on it. The pixels of an
// image let go are kept for the next image of their size: pictool's batch
// render makes one image after another on every thread, and fresh pages for
// each (given back after) would cost the kernel more than the drawing does.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Mapping {
  void* start;
  std::size_t size;
  // How many bytes from the start are known to be white (0xFF), the ground
  // of a new image: such an image needs no fill.
  std::size_t white = 0;
};

class PixelPool {
 public:
  static PixelPool& Instance() {
    static PixelPool* pool = new PixelPool;  // lives to the end, for images let go at exit
    return *pool;
  }

  bool Take(std::size_t size, Mapping* taken) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->size != size) continue;
      *taken = *it;
      kept_.erase(it);
      return true;
    }
    return false;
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
void* MapPixels(std::size_t kept) {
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
  return pixels;
}

// A new white image; *mapping is the record of its pixels when they come
// from the pool or the kernel, else nullptr (a small image).
QImage NewOwnImage(int width, int height, Mapping** mapping) {
  *mapping = nullptr;
  const qsizetype stride = static_cast<qsizetype>(width) * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * height;
  QImage image;
  if (size >= kHugePage) {
    const std::size_t kept = (size + kHugePage - 1) & ~(kHugePage - 1);
    Mapping taken;
    if (!PixelPool::Instance().Take(kept, &taken)) taken = {MapPixels(kept), kept, 0};
    if (taken.start != nullptr) {
      *mapping = new Mapping(taken);
      image = QImage(static_cast<uchar*>(taken.start), width, height, stride, QImage::Format_RGB32, GiveBack,
                     *mapping);
    }
  }
  if (*mapping == nullptr) image = QImage(width, height, QImage::Format_RGB32);
  if (*mapping == nullptr || (*mapping)->white < size) {
    // White is every byte 0xFF in this format: one memset writes it at
    // twice the speed of QImage::fill, half a millisecond of a picture of
    // the default size.
    if (!image.isNull()) std::memset(image.bits(), 0xFF, static_cast<std::size_t>(image.sizeInBytes()));
    if (*mapping != nullptr) (*mapping)->white = size;
  }
  return image;
}

// An image of our own. When it has been written as PNG and not touched
// since, the pixels that its drawing left not white, as the encoder met
// them, are made white again as it goes, and its pixels go back to the
// pool white: the next picture of its size then needs no fill, which would
// write every pixel again where the drawing wrote a few.
class OwnImageDriver : public ImageDriver {
 public:
  OwnImageDriver(int width, int height)
      : ImageDriver(nullptr), own_(NewOwnImage(std::max(1, width), std::max(1, height), &mapping_)) {
    SelectBitmap(&own_);
  }
  ~OwnImageDriver() override {
    Suspend();
    if (mapping_ == nullptr) return;
    // Another image that shares the pixels keeps them as they are.
    if (!drawnKnown_ || !own_.isDetached() || own_.constBits() != mapping_->start) {
      mapping_->white = 0;
      return;
    }
    for (const DrawnPixels::Span& span : drawn_.spans) {
      auto* row = reinterpret_cast<QRgb*>(own_.scanLine(span.y));
      std::fill(row + span.x, row + span.end, 0xFFFFFFFFu);
    }
  }

  QImage* Image() override {
    drawnKnown_ = false;
    return ImageDriver::Image();
  }
  void SelectBitmap(QImage* image) override {
    drawnKnown_ = false;
    ImageDriver::SelectBitmap(image);
  }

  // The record of the pixels not white that the encoder is to fill anew,
  // or nullptr when the pixels do not go back to the pool.
  DrawnPixels* DrawnRecord() { return mapping_ == nullptr ? nullptr : &drawn_; }
  // The encoder has filled the record, from the image as it is now.
  void DrawnRecorded() { drawnKnown_ = drawn_.complete; }

 protected:
  void Paint(const PaintOperation& operation) override {
    drawnKnown_ = false;
    ImageDriver::Paint(operation);
  }
  QImage* RasterImage() override {
    drawnKnown_ = false;
    return ImageDriver::RasterImage();
  }

 private:
  Mapping* mapping_ = nullptr;
  QImage own_;
  DrawnPixels drawn_;
  bool drawnKnown_ = false;
};

}  // namespace

}  // namespace gdi

HDC CreateImageDC(int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::OwnImageDriver>(width, height));
}

HDC CreateImageTargetDC(QImage* image, double pixelRatio) {
  return gdi::NewDC(std::make_unique<gdi::ImageDriver>(image, pixelRatio > 0 ? pixelRatio : 1.0));
}

HDC CreateSurfaceDC(std::shared_ptr<PixelSurface> surface, double pixelRatio) {
  if (surface == nullptr) return nullptr;
  return gdi::NewDC(
      std::make_unique<gdi::SurfaceDriver>(std::move(surface), pixelRatio > 0 ? pixelRatio : 1.0));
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
  auto* own = dynamic_cast<gdi::OwnImageDriver*>(gdi::FindDC(hdc)->driver.get());
  std::string png;
  if (!gdi::EncodePalettePng(*image, &png, own == nullptr ? nullptr : own->DrawnRecord())) {
    return image->save(QString::fromLocal8Bit(pngPath), "PNG") ? TRUE : FALSE;
  }
  if (own != nullptr) own->DrawnRecorded();
  std::FILE* file = std::fopen(pngPath, "wb");
  if (file == nullptr) return FALSE;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  written = std::fflush(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  return written ? TRUE : FALSE;
}

BOOL SaveImageDCToStream(HDC hdc, std::FILE* stream) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr || stream == nullptr) return FALSE;
  auto* own = dynamic_cast<gdi::OwnImageDriver*>(gdi::FindDC(hdc)->driver.get());
  std::string png;
  if (gdi::EncodePalettePng(*image, &png, own == nullptr ? nullptr : own->DrawnRecord())) {
    if (own != nullptr) own->DrawnRecorded();
  } else {
    // More colours than a palette holds: Qt's writer makes the file, in
    // memory first, as it would write it by name.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG")) return FALSE;
    png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), stream) == png.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream) ? TRUE : FALSE;
}
