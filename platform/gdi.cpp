// GDI on Qt: one device-context state in front of several drivers.
//
// Every call takes the same way: find the device context, update its state
// (mapping, selected objects, colours, alignment, current position), map the
// logical coordinates to device coordinates once, and hand the drawing to the
// driver. The drivers are a raster image (a window's client image, an image
// of our own, the bitmap of a memory device context), Qt's SVG generator, a
// paged device (a PDF file or a printer) and the recording device context,
// which only writes the log of the calls.
//
// Device coordinates follow the GDI's convention: the device point (X, Y) is
// the centre of the pixel in column X and row Y. A one-pixel line runs
// through pixel centres and leaves out its last pixel; a polygon or ellipse
// fills the pixels whose centres lie inside it, with the outline drawn by the
// pen on top. Qt puts pixel centres at half coordinates, so lines, polygons
// and ellipses are drawn shifted by half a pixel; blits and text are not.
// Drawing is aliased throughout, text too.
#include "platform/gdi.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi_internal.h"

// ---- Objects ------------------------------------------------------------

struct GdiObject {
  enum class Kind { Pen, Brush, Font, Bitmap };
  Kind kind = Kind::Pen;
  bool stock = false;
  // Device contexts (and their saved states) that hold the object; an
  // object deleted while held goes when the last of them lets it go.
  int holders = 0;
  bool deletePending = false;
  LOGPEN pen{};
  LOGBRUSH brush{};
  LOGFONT font{};
  QImage image;
  int bitsPixel = 32;
};

namespace {

std::unordered_set<GdiObject*>& LiveObjects() {
  static std::unordered_set<GdiObject*> objects;
  return objects;
}

bool IsLive(HGDIOBJ object) { return object != nullptr && LiveObjects().count(object) != 0; }

GdiObject* NewObject(GdiObject::Kind kind) {
  auto* object = new GdiObject;
  object->kind = kind;
  LiveObjects().insert(object);
  return object;
}

void FreeObject(GdiObject* object) {
  LiveObjects().erase(object);
  delete object;
}

void Hold(GdiObject* object) {
  if (object != nullptr) ++object->holders;
}

void Release(GdiObject* object) {
  if (object == nullptr) return;
  --object->holders;
  if (object->holders <= 0 && object->deletePending && !object->stock) FreeObject(object);
}

LOGFONT MakeLogFont(int height, int weight, const char* face, BYTE pitchAndFamily) {
  LOGFONT font{};
  font.lfHeight = static_cast<std::int16_t>(height);
  font.lfWeight = static_cast<std::int16_t>(weight);
  font.lfPitchAndFamily = pitchAndFamily;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", face);
  return font;
}

// The stock objects of a fresh Windows: brushes, pens, fonts, and the 1 x 1
// bitmap that a new memory device context holds.
struct StockObjects {
  std::map<int, GdiObject*> byIndex;
  GdiObject* defaultBitmap = nullptr;

  StockObjects() {
    auto brush = [&](int index, UINT style, COLORREF color) {
      GdiObject* object = NewObject(GdiObject::Kind::Brush);
      object->stock = true;
      object->brush = {style, color, 0};
      byIndex[index] = object;
    };
    auto pen = [&](int index, UINT style, COLORREF color) {
      GdiObject* object = NewObject(GdiObject::Kind::Pen);
      object->stock = true;
      object->pen = {style, {0, 0}, color};
      byIndex[index] = object;
    };
    auto font = [&](int index, const LOGFONT& logFont) {
      GdiObject* object = NewObject(GdiObject::Kind::Font);
      object->stock = true;
      object->font = logFont;
      byIndex[index] = object;
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    // The system font of Windows 3.1 is a bold proportional face of 16
    // pixels; the fixed fonts are its monospaced relatives.
    font(SYSTEM_FONT, MakeLogFont(16, FW_BOLD, "System", FF_SWISS));
    font(DEVICE_DEFAULT_FONT, MakeLogFont(16, FW_BOLD, "System", FF_SWISS));
    font(ANSI_VAR_FONT, MakeLogFont(12, FW_NORMAL, "MS Sans Serif", FF_SWISS));
    font(ANSI_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Courier", FF_MODERN));
    font(OEM_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Terminal", FF_MODERN));
    font(SYSTEM_FIXED_FONT, MakeLogFont(16, FW_NORMAL, "Fixedsys", FF_MODERN));
    defaultBitmap = NewObject(GdiObject::Kind::Bitmap);
    defaultBitmap->stock = true;
    defaultBitmap->image = QImage(1, 1, QImage::Format_RGB32);
    defaultBitmap->image.fill(Qt::white);
    defaultBitmap->bitsPixel = 1;
  }
};

StockObjects& Stock() {
  static StockObjects* stock = new StockObjects;
  return *stock;
}

GdiObject* StockObject(int index) {
  auto& table = Stock().byIndex;
  auto found = table.find(index);
  return found == table.end() ? nullptr : found->second;
}

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }
QRgb ToQRgb(COLORREF color) { return qRgb(GetRValue(color), GetGValue(color), GetBValue(color)); }

std::int16_t Clamp16(long long value) {
  return static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767));
}

// ---- Fonts: faces through fontconfig, heights as the GDI means them -------

// The family that fontconfig gives for a face name, so that "Times New Roman"
// becomes its metric twin "Liberation Serif". A face the machine does not
// know gets fontconfig's best match, as the GDI's font mapper would.
QString ResolveFace(const LOGFONT& font) {
  static std::map<std::string, QString> cache;
  std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
  if (face.empty()) {
    switch (font.lfPitchAndFamily & 0xF0) {
      case FF_ROMAN:
        face = "serif";
        break;
      case FF_MODERN:
        face = "monospace";
        break;
      default:
        face = "sans-serif";
        break;
    }
  }
  auto found = cache.find(face);
  if (found != cache.end()) return found->second;
  QString family = QString::fromStdString(face);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr) {
      family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  cache[face] = family;
  return family;
}

QFont BaseFont(const LOGFONT& logFont) {
  QFont font(ResolveFace(logFont));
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
  static std::map<QString, double> cache;
  QString key = base.key();
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  QFont probe(base);
  probe.setPixelSize(1000);
  QFontMetricsF metrics(probe);
  double ratio = (metrics.ascent() + metrics.descent()) / 1000.0;
  if (!(ratio > 0.1)) ratio = 1.0;
  cache[key] = ratio;
  return ratio;
}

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

// Windows ANSI text (code page 1252) as Unicode.
QString AnsiToUnicode(const char* text, int length) {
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

// ---- The recording log's words --------------------------------------------

std::string Hex(COLORREF color) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
  return buffer;
}

std::string Quoted(const char* text, std::size_t length) {
  std::string result = "\"";
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      result += "\\\\";
    } else if (byte == '"') {
      result += "\\\"";
    } else if (byte < 0x20 || byte > 0x7E) {
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      result += buffer;
    } else {
      result += static_cast<char>(byte);
    }
  }
  return result + "\"";
}

}  // namespace

// ---- Drivers ----------------------------------------------------------------

namespace {

using PaintOperation = std::function<void(QPainter&)>;

class Driver {
 public:
  virtual ~Driver() = default;
  // Carries out (or keeps, for a paged device) one drawing operation. The
  // painter's transform is the driver's own base on entry and must be so
  // again on exit.
  virtual void Paint(const PaintOperation&) {}
  // A raster image that one-pixel lines may write straight into.
  virtual QImage* RasterImage() { return nullptr; }
  virtual QImage* Image() { return nullptr; }
  virtual bool Recording() const { return false; }
  virtual void Record(const std::string&) {}
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int Dpi() const { return 96; }
  virtual int Escape(int, const std::string&) { return 0; }
  // Lets go of the device before the image behind it is used elsewhere.
  virtual void Suspend() {}
};

void PreparePainter(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// A raster image: a window's client image, an image of our own, or the
// bitmap selected into a memory device context. The painter stays open
// between calls; only one painter may work on an image at a time, so one
// that another device context needs is closed first.
class ImageDriver : public Driver {
 public:
  explicit ImageDriver(QImage* image) : image_(image) {}
  ~ImageDriver() override { Suspend(); }

  void Retarget(QImage* image) {
    Suspend();
    image_ = image;
  }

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
    Retarget(&own_);
  }
  ~OwnImageDriver() override { Suspend(); }

 private:
  QImage own_;
};

class SvgDriver : public Driver {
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
  void Paint(const PaintOperation& operation) override {
    if (painter_.isActive()) operation(painter_);
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 private:
  QSvgGenerator generator_;
  QPainter painter_;
  int width_, height_;
};

// A PDF file or a printer, at 300 dots per inch. As with the spooler of
// Windows 3.1, the drawing of a page is kept until NEWFRAME sends the page
// out; what is drawn after the last NEWFRAME of a job is dropped by ENDDOC,
// unless the job has sent no page at all (a PDF file needs one). Drawing
// without any STARTDOC (pictool render) is one page, sent out when the
// device context is deleted.
class PagedDriver : public Driver {
 public:
  static constexpr int kDpi = 300;

  ~PagedDriver() override = default;

  void Paint(const PaintOperation& operation) override { page_.push_back(operation); }
  int Dpi() const override { return kDpi; }

  int Escape(int escape, const std::string& name) override {
    switch (escape) {
      case STARTDOC:
        if (!begun_) {
          SetTitle(name);
          jobStarted_ = true;
        }
        return 1;
      case NEWFRAME:
        SendPage();
        return 1;
      case ENDDOC:
        if (pagesSent_ == 0) SendPage();
        page_.clear();
        EndJob();
        return 1;
      default:
        return 0;
    }
  }

 protected:
  // Called by the subclasses' destructors, while the device still lives.
  void Close() {
    if (!ended_ && (!page_.empty() || (!jobStarted_ && pagesSent_ == 0))) SendPage();
    EndJob();
  }
  virtual QPagedPaintDevice* Device() = 0;
  virtual void SetTitle(const std::string& name) = 0;
  virtual double DeviceScale() { return 1.0; }

 private:
  void SendPage() {
    if (ended_) return;
    QPagedPaintDevice* device = Device();
    if (!begun_) {
      if (!painter_.begin(device)) {
        ended_ = true;
        page_.clear();
        return;
      }
      begun_ = true;
      PreparePainter(painter_);
    } else {
      device->newPage();
    }
    double scale = DeviceScale();
    painter_.setTransform(QTransform::fromScale(scale, scale));
    for (const PaintOperation& operation : page_) operation(painter_);
    page_.clear();
    ++pagesSent_;
  }
  void EndJob() {
    if (begun_ && painter_.isActive()) painter_.end();
    ended_ = true;
  }

  std::vector<PaintOperation> page_;
  QPainter painter_;
  bool begun_ = false;
  bool ended_ = false;
  bool jobStarted_ = false;
  int pagesSent_ = 0;
};

class PdfDriver : public PagedDriver {
 public:
  PdfDriver(const char* path, int width, int height) : writer_(QString::fromLocal8Bit(path)) {
    if (width <= 0 || height <= 0) {
      width = 2480;  // A4 at 300 dots per inch
      height = 3508;
    }
    width_ = width;
    height_ = height;
    writer_.setResolution(kDpi);
    writer_.setPageSize(QPageSize(QSizeF(width * 72.0 / kDpi, height * 72.0 / kDpi), QPageSize::Point,
                                  QString(), QPageSize::ExactMatch));
    writer_.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer_.setCreator("Korvelt");
  }
  ~PdfDriver() override { Close(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 protected:
  QPagedPaintDevice* Device() override { return &writer_; }
  void SetTitle(const std::string& name) override { writer_.setTitle(QString::fromStdString(name)); }

 private:
  QPdfWriter writer_;
  int width_, height_;
};

class PrinterDriver : public PagedDriver {
 public:
  explicit PrinterDriver(QPrinter* printer) : printer_(printer) {
    printer_->setResolution(kDpi);
    QRect paint = printer_->pageLayout().paintRectPixels(kDpi);
    width_ = paint.width();
    height_ = paint.height();
  }
  ~PrinterDriver() override { Close(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 protected:
  QPagedPaintDevice* Device() override { return printer_.get(); }
  void SetTitle(const std::string& name) override { printer_->setDocName(QString::fromStdString(name)); }
  // A printer that keeps a resolution of its own still gets 300 device
  // units to the inch.
  double DeviceScale() override {
    int resolution = printer_->resolution();
    return resolution > 0 ? static_cast<double>(resolution) / kDpi : 1.0;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  int width_ = 0, height_ = 0;
};

class RecordingDriver : public Driver {
 public:
  RecordingDriver(int width, int height) : width_(width), height_(height) {}
  bool Recording() const override { return true; }
  void Record(const std::string& line) override {
    log_ += line;
    log_ += '\n';
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Escape(int escape, const std::string&) override {
    return escape == STARTDOC || escape == NEWFRAME || escape == ENDDOC ? 1 : 0;
  }
  std::string log_;

 private:
  int width_, height_;
};

}  // namespace

// ---- Device contexts ----------------------------------------------------

namespace {

struct DcState {
  int mapMode = MM_TEXT;
  int windowOrgX = 0, windowOrgY = 0, windowExtX = 1, windowExtY = 1;
  int viewportOrgX = 0, viewportOrgY = 0, viewportExtX = 1, viewportExtY = 1;
  int rop2 = R2_COPYPEN;
  UINT textAlign = TA_LEFT | TA_TOP;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int positionX = 0, positionY = 0;  // logical
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  GdiObject* bitmap = nullptr;  // memory device contexts only
};

}  // namespace

struct DeviceContext {
  DcState state;
  std::vector<DcState> saved;
  std::unique_ptr<Driver> driver;
  bool memory = false;
};

namespace {

std::unordered_set<DeviceContext*>& LiveDCs() {
  static std::unordered_set<DeviceContext*> dcs;
  return dcs;
}

DeviceContext* Dc(HDC hdc) { return hdc != nullptr && LiveDCs().count(hdc) != 0 ? hdc : nullptr; }

void HoldState(const DcState& state) {
  Hold(state.pen);
  Hold(state.brush);
  Hold(state.font);
  Hold(state.bitmap);
}

void ReleaseState(const DcState& state) {
  Release(state.pen);
  Release(state.brush);
  Release(state.font);
  Release(state.bitmap);
}

HDC NewDC(std::unique_ptr<Driver> driver, bool memory = false) {
  auto* dc = new DeviceContext;
  dc->driver = std::move(driver);
  dc->memory = memory;
  dc->state.pen = StockObject(BLACK_PEN);
  dc->state.brush = StockObject(WHITE_BRUSH);
  dc->state.font = StockObject(SYSTEM_FONT);
  if (memory) dc->state.bitmap = Stock().defaultBitmap;
  HoldState(dc->state);
  LiveDCs().insert(dc);
  return dc;
}

void Log(DeviceContext* dc, const std::string& line) {
  if (dc->driver->Recording()) dc->driver->Record(line);
}

std::string PenWords(const DcState& state) {
  const LOGPEN& pen = state.pen->pen;
  return "pen " + std::to_string(pen.lopnWidth.x) + " " + Hex(pen.lopnColor);
}

std::string BrushWords(const DcState& state) {
  const LOGBRUSH& brush = state.brush->brush;
  return "brush " + (brush.lbStyle == BS_NULL ? std::string("NULL") : Hex(brush.lbColor));
}

// Logical to device units, once for every driver. The result is clamped to
// the 16-bit range of device coordinates rather than wrapped round it.
int MapX(const DcState& s, int x) {
  if (s.mapMode == MM_TEXT || s.windowExtX == 0)
    return Clamp16(static_cast<long long>(x) - s.windowOrgX + s.viewportOrgX);
  double scaled = static_cast<double>(x - s.windowOrgX) * s.viewportExtX / s.windowExtX;
  return Clamp16(std::llround(scaled) + s.viewportOrgX);
}

int MapY(const DcState& s, int y) {
  if (s.mapMode == MM_TEXT || s.windowExtY == 0)
    return Clamp16(static_cast<long long>(y) - s.windowOrgY + s.viewportOrgY);
  double scaled = static_cast<double>(y - s.windowOrgY) * s.viewportExtY / s.windowExtY;
  return Clamp16(std::llround(scaled) + s.viewportOrgY);
}

double ScaleX(const DcState& s) {
  return s.mapMode == MM_TEXT || s.windowExtX == 0 ? 1.0 : static_cast<double>(s.viewportExtX) / s.windowExtX;
}

double ScaleY(const DcState& s) {
  return s.mapMode == MM_TEXT || s.windowExtY == 0 ? 1.0 : static_cast<double>(s.viewportExtY) / s.windowExtY;
}

DWORD Pack(int x, int y) {
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// ---- Raster operations --------------------------------------------------

// The sixteen binary raster operations of pen P on destination D: the code
// less one is the truth table, bit 3 for P and D, bit 2 for P and not D,
// bit 1 for not P and D, bit 0 for neither.
QRgb ApplyRop2(int rop, QRgb pen, QRgb dest) {
  unsigned table = static_cast<unsigned>(rop - 1) & 0xF;
  unsigned p = pen & 0xFFFFFF, d = dest & 0xFFFFFF, result = 0;
  if (table & 8) result |= p & d;
  if (table & 4) result |= p & ~d;
  if (table & 2) result |= ~p & d;
  if (table & 1) result |= ~p & ~d;
  return 0xFF000000u | (result & 0xFFFFFF);
}

// The composition mode of a painter that gives the raster operation; false
// for R2_NOP, which draws nothing.
bool SetComposition(QPainter& painter, int rop) {
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (rop) {
    case R2_BLACK:
      mode = QPainter::RasterOp_ClearDestination;
      break;
    case 2:
      mode = QPainter::RasterOp_NotSourceAndNotDestination;
      break;
    case 3:
      mode = QPainter::RasterOp_NotSourceAndDestination;
      break;
    case 4:
      mode = QPainter::RasterOp_NotSource;
      break;
    case 5:
      mode = QPainter::RasterOp_SourceAndNotDestination;
      break;
    case R2_NOT:
      mode = QPainter::RasterOp_NotDestination;
      break;
    case R2_XORPEN:
      mode = QPainter::RasterOp_SourceXorDestination;
      break;
    case 8:
      mode = QPainter::RasterOp_NotSourceOrNotDestination;
      break;
    case 9:
      mode = QPainter::RasterOp_SourceAndDestination;
      break;
    case 10:
      mode = QPainter::RasterOp_NotSourceXorDestination;
      break;
    case 11:
      return false;
    case 12:
      mode = QPainter::RasterOp_NotSourceOrDestination;
      break;
    case 14:
      mode = QPainter::RasterOp_SourceOrNotDestination;
      break;
    case 15:
      mode = QPainter::RasterOp_SourceOrDestination;
      break;
    case R2_WHITE:
      mode = QPainter::RasterOp_SetDestination;
      break;
    default:
      break;
  }
  painter.setCompositionMode(mode);
  return true;
}

// ---- Drawing on the driver ------------------------------------------------

// Qt's pixel centres lie at half coordinates, the GDI's at whole ones.
// Fills are moved a little less than half a pixel: Qt leaves out a pixel
// whose centre lies exactly on a left or top edge, the GDI takes it in.
const QTransform kPixelCentres = QTransform::fromTranslate(0.5, 0.5);
const QTransform kFillCentres = QTransform::fromTranslate(0.5 - 1.0 / 64, 0.5 - 1.0 / 64);

struct PenInfo {
  bool visible;
  int width;  // device units, at least 1
  COLORREF color;
};

PenInfo PenOf(const DcState& state) {
  const LOGPEN& pen = state.pen->pen;
  return {pen.lopnStyle != PS_NULL, std::max<int>(1, pen.lopnWidth.x), pen.lopnColor};
}

bool BrushVisible(const DcState& state) { return state.brush->brush.lbStyle != BS_NULL; }

QPen QtPen(const PenInfo& pen) {
  QPen qpen(ToQColor(pen.color));
  qpen.setWidth(pen.width);
  qpen.setCapStyle(Qt::RoundCap);
  qpen.setJoinStyle(Qt::RoundJoin);
  return qpen;
}

// A one-pixel line straight into the image, as the GDI steps it: every
// pixel from the first point up to, not including, the last.
void RasterLine(QImage& image, int x0, int y0, int x1, int y1, QRgb color, int rop) {
  if (rop == 11) return;
  const int width = image.width(), height = image.height();
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Lines wholly off one side of the image change nothing.
  if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) ||
      (y0 >= height && y1 >= height)) {
    return;
  }
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  int error = dx - dy, x = x0, y = y0;
  while (x != x1 || y != y1) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      QRgb* pixel = reinterpret_cast<QRgb*>(bits + y * stride) + x;
      *pixel = rop == R2_COPYPEN ? (0xFF000000u | color) : ApplyRop2(rop, color, *pixel);
    }
    int twice = 2 * error;
    if (twice > -dy) {
      error -= dy;
      x += sx;
    }
    if (twice < dx) {
      error += dx;
      y += sy;
    }
  }
}

// A line of a wide pen straight into the image: the pixels whose centres
// lie within half the pen's width of the segment, so that its ends and the
// joins of a path come out round, as the GDI's wide pens draw them. The
// centres are taken a sixty-fourth of a pixel down and to the right, so that
// a pen of width w covers w rows or columns, not w + 1.
int FloorToInt(double value) {
  int truncated = static_cast<int>(value);
  return truncated - (value < truncated);
}

int CeilToInt(double value) {
  int truncated = static_cast<int>(value);
  return truncated + (value > truncated);
}

void RasterWideLine(QImage& image, int x0, int y0, int x1, int y1, int width, QRgb color) {
  constexpr double kBias = 1.0 / 64;
  const double radius = width / 2.0;
  const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
  // Along the major axis m, across it n; from a to b with m growing.
  double am = steep ? y0 : x0, an = steep ? x0 : y0, bm = steep ? y1 : x1, bn = steep ? x1 : y1;
  if (bm < am) {
    std::swap(am, bm);
    std::swap(an, bn);
  }
  const double length = std::hypot(bm - am, bn - an);
  if (length == 0) return;
  const double um = (bm - am) / length, un = (bn - an) / length;
  const int majorLimit = steep ? image.height() : image.width();
  const int minorLimit = steep ? image.width() : image.height();
  int first = std::max(0, FloorToInt(am - radius) - 1);
  int last = std::min(majorLimit - 1, CeilToInt(bm + radius) + 1);
  if (first > last || std::max(an, bn) + radius < 0 || std::min(an, bn) - radius > minorLimit) return;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const QRgb pixel = 0xFF000000u | color;
  // Away from the ends the line is a band of constant width across the
  // major axis, whose edges move by the slope at every step.
  const double slope = un / um, halfBand = radius / um;
  const double bandFrom = am + radius + 1, bandTo = bm - radius - 1;
  for (int m = first; m <= last; ++m) {
    const double t = m + kBias;
    double low, high;
    if (t > bandFrom && t < bandTo) {
      double centre = an + (t - am) * slope;
      low = centre - halfBand;
      high = centre + halfBand;
    } else {
      low = 1e18;
      high = -1e18;
      auto unite = [&](double from, double to) {
        if (from > to) return;
        low = std::min(low, from);
        high = std::max(high, to);
      };
      for (auto [cm, cn] : {std::pair{am, an}, std::pair{bm, bn}}) {
        double d = t - cm;
        if (std::fabs(d) <= radius) {
          double h = std::sqrt(radius * radius - d * d);
          unite(cn - h, cn + h);
        }
      }
      const double along = (t - am) * um;
      const double centre = an + (t - am) * slope;
      double from = centre - halfBand, to = centre + halfBand;
      if (un > 1e-12) {
        from = std::max(from, an - along / un);
        to = std::min(to, an + (length - along) / un);
      } else if (un < -1e-12) {
        from = std::max(from, an + (length - along) / un);
        to = std::min(to, an - along / un);
      } else if (along < 0 || along > length) {
        from = 1, to = 0;
      }
      unite(from, to);
      if (low > high) continue;
    }
    int n0 = std::max(0, CeilToInt(low - kBias));
    int n1 = std::min(minorLimit - 1, FloorToInt(high - kBias));
    if (steep) {
      QRgb* row = reinterpret_cast<QRgb*>(bits + m * stride);
      for (int n = n0; n <= n1; ++n) row[n] = pixel;
    } else {
      uchar* column = bits + m * sizeof(QRgb);
      for (int n = n0; n <= n1; ++n) *reinterpret_cast<QRgb*>(column + n * stride) = pixel;
    }
  }
}

// The outline of an open or closed path of device points with the pen.
void DrawOutline(DeviceContext* dc, const std::vector<QPoint>& points, bool closed) {
  const DcState& state = dc->state;
  PenInfo pen = PenOf(state);
  if (!pen.visible || points.size() < 2) return;
  int rop = state.rop2;
  if (pen.width > 1 && rop == R2_COPYPEN) {
    if (QImage* image = dc->driver->RasterImage()) {
      QRgb color = ToQRgb(pen.color);
      std::size_t segments = closed ? points.size() : points.size() - 1;
      for (std::size_t i = 0; i < segments; ++i) {
        const QPoint& from = points[i];
        const QPoint& to = points[(i + 1) % points.size()];
        RasterWideLine(*image, from.x(), from.y(), to.x(), to.y(), pen.width, color);
      }
      return;
    }
  }
  if (pen.width == 1) {
    if (QImage* image = dc->driver->RasterImage()) {
      QRgb color = ToQRgb(pen.color);
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        RasterLine(*image, points[i].x(), points[i].y(), points[i + 1].x(), points[i + 1].y(), color, rop);
      }
      if (closed) {
        RasterLine(*image, points.back().x(), points.back().y(), points.front().x(), points.front().y(),
                   color, rop);
      }
      return;
    }
  }
  QPolygon polygon(static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) polygon[static_cast<int>(i)] = points[i];
  dc->driver->Paint([polygon, pen, rop, closed](QPainter& painter) {
    if (!SetComposition(painter, rop)) return;
    QTransform base = painter.transform();
    painter.setTransform(kPixelCentres * base);
    painter.setPen(QtPen(pen));
    painter.setBrush(Qt::NoBrush);
    if (closed) {
      painter.drawPolygon(polygon);
    } else {
      painter.drawPolyline(polygon);
    }
    painter.setTransform(base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  });
}

// A horizontal run of pixels from x0 to x1 inclusive, straight into the
// image.
void RasterSpan(QImage& image, int y, int x0, int x1, QRgb color, int rop) {
  if (rop == 11 || y < 0 || y >= image.height() || x1 < x0) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image.width() - 1);
  QRgb* row = reinterpret_cast<QRgb*>(image.bits() + y * image.bytesPerLine());
  for (int x = x0; x <= x1; ++x)
    row[x] = rop == R2_COPYPEN ? (0xFF000000u | color) : ApplyRop2(rop, color, row[x]);
}

// An ellipse with a one-pixel pen, straight into the image, so that the
// fill stays inside the outline. Its box holds the pixels from (left, top)
// up to, not including, (right, bottom); a pixel belongs to the ellipse when
// its centre lies inside the ellipse through the outer edges of the box's
// outer pixels. Each row's outline reaches over to the next row's, so that
// the outline has no gaps where the ellipse runs flat.
void RasterEllipse(QImage& image, int left, int top, int right, int bottom, const QRgb* brush, QRgb pen,
                   int rop) {
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  const int rows = bottom - top;
  std::vector<int> lefts(rows), rights(rows);
  for (int i = 0; i < rows; ++i) {
    double dy = (top + i - cy) / ry;
    double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    int l = static_cast<int>(std::ceil(cx - half)), r = static_cast<int>(std::floor(cx + half));
    if (l > r) {
      l = static_cast<int>(std::floor(cx));
      r = static_cast<int>(std::ceil(cx));
    }
    lefts[i] = l;
    rights[i] = r;
  }
  for (int i = 0; i < rows; ++i) {
    int y = top + i;
    int l = lefts[i], r = rights[i];
    if (i == 0 || i == rows - 1) {
      RasterSpan(image, y, l, r, pen, rop);
      continue;
    }
    int leftEnd = std::max(l, std::min(lefts[i - 1], lefts[i + 1]) - 1);
    int rightStart = std::min(r, std::max(rights[i - 1], rights[i + 1]) + 1);
    leftEnd = std::min(leftEnd, r);
    rightStart = std::max(rightStart, leftEnd + 1);
    RasterSpan(image, y, l, leftEnd, pen, rop);
    if (brush != nullptr) RasterSpan(image, y, leftEnd + 1, rightStart - 1, *brush, rop);
    RasterSpan(image, y, rightStart, r, pen, rop);
  }
}

void FillPath(DeviceContext* dc, const QPainterPath& path) {
  const DcState& state = dc->state;
  if (!BrushVisible(state)) return;
  QColor color = ToQColor(state.brush->brush.lbColor);
  int rop = state.rop2;
  dc->driver->Paint([path, color, rop](QPainter& painter) {
    if (!SetComposition(painter, rop)) return;
    QTransform base = painter.transform();
    painter.setTransform(kFillCentres * base);
    painter.fillPath(path, color);
    painter.setTransform(base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  });
}

// Text as TextOut draws it: the reference point at (x, y) in device units,
// the cell placed by the alignment, the whole turned by the escapement
// around the reference point, on an opaque background box when the mode
// says so.
struct TextMetrics {
  int ascent, descent, width;
};

TextMetrics MeasureText(const QFont& font, const QString& text) {
  QFontMetrics metrics(font);
  return {metrics.ascent(), metrics.descent(), metrics.horizontalAdvance(text)};
}

}  // namespace

// ---- Device contexts: creation ------------------------------------------

HDC CreateImageDC(int width, int height) { return NewDC(std::make_unique<OwnImageDriver>(width, height)); }

HDC CreateImageTargetDC(QImage* image) { return NewDC(std::make_unique<ImageDriver>(image)); }

HDC CreateSvgDC(LPCSTR svgPath, int width, int height) {
  return NewDC(std::make_unique<SvgDriver>(svgPath, width, height));
}

HDC CreatePdfDC(LPCSTR pdfPath, int width, int height) {
  return NewDC(std::make_unique<PdfDriver>(pdfPath, width, height));
}

HDC CreatePrinterDC(QPrinter* printer) {
  if (printer == nullptr) return nullptr;
  return NewDC(std::make_unique<PrinterDriver>(printer));
}

HDC CreateRecordingDC(int width, int height) {
  return NewDC(std::make_unique<RecordingDriver>(width, height));
}

const std::string& RecordingLog(HDC hdc) {
  static const std::string empty;
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || !dc->driver->Recording()) return empty;
  return static_cast<RecordingDriver*>(dc->driver.get())->log_;
}

void ClearRecordingLog(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  if (dc != nullptr && dc->driver->Recording()) static_cast<RecordingDriver*>(dc->driver.get())->log_.clear();
}

HDC CreateCompatibleDC(HDC) {
  HDC dc = NewDC(std::make_unique<ImageDriver>(nullptr), true);
  static_cast<ImageDriver*>(dc->driver.get())->Retarget(&dc->state.bitmap->image);
  return dc;
}

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return FALSE;
  LiveDCs().erase(dc);
  dc->driver.reset();
  for (const DcState& saved : dc->saved) ReleaseState(saved);
  ReleaseState(dc->state);
  delete dc;
  return TRUE;
}

int SaveDC(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  dc->saved.push_back(dc->state);
  HoldState(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || dc->saved.empty()) return FALSE;
  int level = saved < 0 ? static_cast<int>(dc->saved.size()) + saved + 1 : saved;
  if (level < 1 || level > static_cast<int>(dc->saved.size())) return FALSE;
  DcState restored = dc->saved[level - 1];
  GdiObject* oldBitmap = dc->state.bitmap;
  ReleaseState(dc->state);
  dc->state = restored;  // the hold of the saved copy passes to the state
  for (std::size_t i = level; i < dc->saved.size(); ++i) ReleaseState(dc->saved[i]);
  dc->saved.resize(level - 1);
  if (dc->memory && dc->state.bitmap != oldBitmap) {
    static_cast<ImageDriver*>(dc->driver.get())->Retarget(&dc->state.bitmap->image);
  }
  return TRUE;
}

QImage* ImageOfDC(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return nullptr;
  dc->driver->Suspend();
  return dc->driver->Image();
}

COLORREF GetImagePixel(HDC hdc, int x, int y) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFFFFFFFF;
  QRgb pixel = image->pixel(x, y);
  return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

namespace {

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

BOOL SaveImageDC(HDC hdc, LPCSTR pngPath) {
  QImage* image = ImageOfDC(hdc);
  if (image == nullptr) return FALSE;
  QImage palette = PaletteImage(*image);
  const QImage& written = palette.isNull() ? *image : palette;
  return written.save(QString::fromLocal8Bit(pngPath), "PNG") ? TRUE : FALSE;
}

// ---- Mapping and attributes ---------------------------------------------

int SetMapMode(HDC hdc, int mode) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "setmapmode " + std::to_string(mode));
  int previous = dc->state.mapMode;
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return previous;
  dc->state.mapMode = mode;
  if (mode == MM_TEXT) {
    dc->state.windowExtX = dc->state.windowExtY = 1;
    dc->state.viewportExtX = dc->state.viewportExtY = 1;
  }
  return previous;
}

int GetMapMode(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  return dc == nullptr ? 0 : dc->state.mapMode;
}

// The extents only change in MM_ANISOTROPIC; an extent of 0 is refused.
DWORD SetWindowExt(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "setwindowext " + std::to_string(x) + " " + std::to_string(y));
  DWORD previous = Pack(dc->state.windowExtX, dc->state.windowExtY);
  if (dc->state.mapMode == MM_ANISOTROPIC && x != 0 && y != 0) {
    dc->state.windowExtX = x;
    dc->state.windowExtY = y;
  }
  return previous;
}

DWORD SetViewportExt(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "setviewportext " + std::to_string(x) + " " + std::to_string(y));
  DWORD previous = Pack(dc->state.viewportExtX, dc->state.viewportExtY);
  if (dc->state.mapMode == MM_ANISOTROPIC && x != 0 && y != 0) {
    dc->state.viewportExtX = x;
    dc->state.viewportExtY = y;
  }
  return previous;
}

DWORD SetWindowOrg(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  DWORD previous = Pack(dc->state.windowOrgX, dc->state.windowOrgY);
  dc->state.windowOrgX = x;
  dc->state.windowOrgY = y;
  return previous;
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "setviewportorg " + std::to_string(x) + " " + std::to_string(y));
  DWORD previous = Pack(dc->state.viewportOrgX, dc->state.viewportOrgY);
  dc->state.viewportOrgX = x;
  dc->state.viewportOrgY = y;
  return previous;
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || (points == nullptr && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x = static_cast<std::int16_t>(MapX(dc->state, points[i].x));
    points[i].y = static_cast<std::int16_t>(MapY(dc->state, points[i].y));
  }
  return TRUE;
}

int SetROP2(HDC hdc, int rop) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "setrop2 " + std::to_string(rop));
  int previous = dc->state.rop2;
  if (rop >= R2_BLACK && rop <= R2_WHITE) dc->state.rop2 = rop;
  return previous;
}

UINT SetTextAlign(HDC hdc, UINT align) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "settextalign " + std::to_string(align));
  UINT previous = dc->state.textAlign;
  dc->state.textAlign = align;
  return previous;
}

UINT GetTextAlign(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  return dc == nullptr ? 0 : dc->state.textAlign;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "settextcolor " + Hex(color));
  COLORREF previous = dc->state.textColor;
  dc->state.textColor = color & 0xFFFFFF;
  return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  COLORREF previous = dc->state.bkColor;
  dc->state.bkColor = color & 0xFFFFFF;
  return previous;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  int previous = dc->state.bkMode;
  if (mode == TRANSPARENT || mode == OPAQUE) dc->state.bkMode = mode;
  return previous;
}

int SetStretchBltMode(HDC hdc, int mode) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "setstretchbltmode " + std::to_string(mode));
  int previous = dc->state.stretchMode;
  dc->state.stretchMode = mode;
  return previous;
}

int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  const Driver& driver = *dc->driver;
  switch (index) {
    case HORZRES:
      return driver.Width();
    case VERTRES:
      return driver.Height();
    case HORZSIZE:
      return static_cast<int>(driver.Width() * 25.4 / driver.Dpi());
    case VERTSIZE:
      return static_cast<int>(driver.Height() * 25.4 / driver.Dpi());
    case BITSPIXEL:
      return 24;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return driver.Dpi();
    default:
      return 0;
  }
}

// ---- Objects ------------------------------------------------------------

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) return nullptr;
  GdiObject* object = NewObject(GdiObject::Kind::Pen);
  object->pen = *pen;
  object->pen.lopnColor &= 0xFFFFFF;
  return object;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  LOGPEN pen{static_cast<UINT>(style), {static_cast<std::int16_t>(width), 0}, color};
  return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return nullptr;
  GdiObject* object = NewObject(GdiObject::Kind::Brush);
  object->brush = *brush;
  object->brush.lbColor &= 0xFFFFFF;
  return object;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH brush{BS_SOLID, color, 0};
  return CreateBrushIndirect(&brush);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return nullptr;
  GdiObject* object = NewObject(GdiObject::Kind::Font);
  object->font = *font;
  object->font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return object;
}

HGDIOBJ GetStockObject(int object) { return StockObject(object); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || !IsLive(object) || object->deletePending) return nullptr;
  GdiObject** slot = nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Pen:
      slot = &dc->state.pen;
      break;
    case GdiObject::Kind::Brush:
      slot = &dc->state.brush;
      break;
    case GdiObject::Kind::Font:
      slot = &dc->state.font;
      break;
    case GdiObject::Kind::Bitmap:
      if (!dc->memory) return nullptr;
      slot = &dc->state.bitmap;
      break;
  }
  GdiObject* previous = *slot;
  if (previous == object) return previous;
  Hold(object);
  *slot = object;
  if (object->kind == GdiObject::Kind::Bitmap) {
    static_cast<ImageDriver*>(dc->driver.get())->Retarget(&object->image);
  }
  // The previous object goes back to the caller; a pending delete of it
  // waits until the caller is done with it.
  --previous->holders;
  if (previous->holders <= 0 && previous->deletePending && !previous->stock) {
    FreeObject(previous);
    return nullptr;
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!IsLive(object)) return FALSE;
  if (object->stock) return TRUE;
  if (object->holders > 0) {
    object->deletePending = true;
    return TRUE;
  }
  FreeObject(object);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  if (!IsLive(object)) return 0;
  const void* source = nullptr;
  int length = 0;
  BITMAP bitmap{};
  switch (object->kind) {
    case GdiObject::Kind::Pen:
      source = &object->pen;
      length = sizeof(LOGPEN);
      break;
    case GdiObject::Kind::Brush:
      source = &object->brush;
      length = sizeof(LOGBRUSH);
      break;
    case GdiObject::Kind::Font:
      source = &object->font;
      length = sizeof(LOGFONT);
      break;
    case GdiObject::Kind::Bitmap:
      bitmap.bmType = 0;
      bitmap.bmWidth = object->image.width();
      bitmap.bmHeight = object->image.height();
      bitmap.bmWidthBytes = (object->image.width() * object->bitsPixel + 15) / 16 * 2;
      bitmap.bmPlanes = 1;
      bitmap.bmBitsPixel = static_cast<BYTE>(object->bitsPixel);
      bitmap.bmBits = nullptr;
      source = &bitmap;
      length = sizeof(BITMAP);
      break;
  }
  if (buffer == nullptr) return length;
  int copied = std::clamp(size, 0, length);
  std::memcpy(buffer, source, copied);
  return copied;
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
  GdiObject* object = NewObject(GdiObject::Kind::Bitmap);
  object->image = image;
  object->bitsPixel = image.depth();
  return object;
}

const QImage* ImageOfBitmap(HBITMAP bitmap) {
  if (!IsLive(bitmap) || bitmap->kind != GdiObject::Kind::Bitmap) return nullptr;
  return &bitmap->image;
}

// ---- Drawing ------------------------------------------------------------

DWORD MoveTo(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  Log(dc, "moveto " + std::to_string(x) + " " + std::to_string(y));
  DWORD previous = Pack(dc->state.positionX, dc->state.positionY);
  dc->state.positionX = x;
  dc->state.positionY = y;
  return previous;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return FALSE;
  DcState& state = dc->state;
  Log(dc, "lineto " + std::to_string(x) + " " + std::to_string(y) + " " + PenWords(state));
  std::vector<QPoint> points = {QPoint(MapX(state, state.positionX), MapY(state, state.positionY)),
                                QPoint(MapX(state, x), MapY(state, y))};
  if (points[0] != points[1]) DrawOutline(dc, points, false);
  state.positionX = x;
  state.positionY = y;
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || (points == nullptr && count > 0) || count < 0) return FALSE;
  const DcState& state = dc->state;
  if (dc->driver->Recording()) {
    std::string line = "polygon " + std::to_string(count);
    for (int i = 0; i < count; ++i)
      line += " " + std::to_string(points[i].x) + " " + std::to_string(points[i].y);
    Log(dc, line + " " + PenWords(state) + " " + BrushWords(state));
  }
  // The GDI wants two points at least.
  if (count < 2) return FALSE;
  std::vector<QPoint> device(count);
  QPolygon polygon(count);
  for (int i = 0; i < count; ++i) {
    device[i] = QPoint(MapX(state, points[i].x), MapY(state, points[i].y));
    polygon[i] = device[i];
  }
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addPolygon(polygon);
  path.closeSubpath();
  FillPath(dc, path);
  DrawOutline(dc, device, true);
  return TRUE;
}

// The ellipse that fits the pixels from (left, top) up to, not including,
// (right, bottom), filled with the brush and outlined with the pen.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return FALSE;
  const DcState& state = dc->state;
  Log(dc, "ellipse " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
              std::to_string(bottom) + " " + PenWords(state) + " " + BrushWords(state));
  int x1 = MapX(state, left), y1 = MapY(state, top), x2 = MapX(state, right), y2 = MapY(state, bottom);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 - x1 < 2 || y2 - y1 < 2) return TRUE;
  PenInfo pen = PenOf(state);
  int rop = state.rop2;
  if (pen.visible && pen.width == 1) {
    if (QImage* image = dc->driver->RasterImage()) {
      QRgb brush = ToQRgb(state.brush->brush.lbColor);
      RasterEllipse(*image, x1, y1, x2, y2, BrushVisible(state) ? &brush : nullptr, ToQRgb(pen.color), rop);
      return TRUE;
    }
  }
  QRectF box(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
  QPainterPath path;
  path.addEllipse(box);
  FillPath(dc, path);
  if (!pen.visible) return TRUE;
  dc->driver->Paint([box, pen, rop](QPainter& painter) {
    if (!SetComposition(painter, rop)) return;
    QTransform base = painter.transform();
    painter.setTransform(kPixelCentres * base);
    QPen qpen = QtPen(pen);
    if (pen.width == 1) qpen.setCosmetic(true);
    painter.setPen(qpen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    painter.setTransform(base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  });
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return FALSE;
  const DcState& state = dc->state;
  int x1 = MapX(state, left), y1 = MapY(state, top), x2 = MapX(state, right), y2 = MapY(state, bottom);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  PenInfo pen = PenOf(state);
  // Without a pen the GDI's rectangle comes out one pixel smaller each way.
  int inset = pen.visible ? 0 : 1;
  if (x2 - x1 - inset > 0 && y2 - y1 - inset > 0) {
    QPainterPath path;
    path.addRect(QRectF(x1 - 0.5, y1 - 0.5, x2 - x1 - inset, y2 - y1 - inset));
    FillPath(dc, path);
  }
  if (x2 - x1 >= 2 && y2 - y1 >= 2) {
    DrawOutline(dc, {QPoint(x1, y1), QPoint(x2 - 1, y1), QPoint(x2 - 1, y2 - 1), QPoint(x1, y2 - 1)}, true);
  }
  return TRUE;
}

namespace {

QFont FontForDrawing(DeviceContext* dc) {
  return RealizeFont(dc->state.font->font, ScaleX(dc->state), ScaleY(dc->state), dc->driver->Dpi());
}

// Logical units of the current font, for callers that measure text without
// a window system (the recording device context under pictool trace).
TextMetrics EstimatedText(const LOGFONT& font, int length) {
  int height = font.lfHeight == 0 ? 16 : std::abs(font.lfHeight);
  int width = font.lfWidth != 0 ? std::abs(font.lfWidth) : height * 2 / 5;
  return {height * 4 / 5, height - height * 4 / 5, width * length};
}

}  // namespace

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || (text == nullptr && length > 0)) return FALSE;
  if (length < 0) length = 0;
  DcState& state = dc->state;
  if ((state.textAlign & TA_UPDATECP) != 0) {
    x = state.positionX;
    y = state.positionY;
  }
  if (dc->driver->Recording()) {
    const LOGFONT& font = state.font->font;
    Log(dc, "textout " + std::to_string(x) + " " + std::to_string(y) + " " + Quoted(text, length) + " font " +
                std::to_string(font.lfHeight) + " " + std::to_string(font.lfWidth) + " " +
                std::to_string(font.lfEscapement) + " " + std::to_string(font.lfWeight) + " " +
                Quoted(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
    if ((state.textAlign & TA_UPDATECP) != 0) {
      state.positionX += EstimatedText(font, length).width;
    }
    return TRUE;
  }
  if (qGuiApp == nullptr) return FALSE;
  QFont font = FontForDrawing(dc);
  QString unicode = AnsiToUnicode(text, length);
  TextMetrics metrics = MeasureText(font, unicode);
  int originX = MapX(state, x), originY = MapY(state, y);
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
  dc->driver->Paint([=](QPainter& painter) {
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
    painter.drawText(QPoint(offsetX, baseline), unicode);
    painter.setTransform(base);
  });
  if ((state.textAlign & TA_UPDATECP) != 0) {
    double scale = ScaleX(state);
    state.positionX += static_cast<int>(std::lround(metrics.width / (scale == 0 ? 1 : std::fabs(scale))));
  }
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int length) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr || (text == nullptr && length > 0)) return 0;
  if (length < 0) length = 0;
  TextMetrics metrics;
  if (qGuiApp == nullptr) {
    metrics = EstimatedText(dc->state.font->font, length);
    return Pack(metrics.width, metrics.ascent + metrics.descent);
  }
  metrics = MeasureText(FontForDrawing(dc), AnsiToUnicode(text, length));
  double scaleX = std::fabs(ScaleX(dc->state)), scaleY = std::fabs(ScaleY(dc->state));
  int width = static_cast<int>(std::lround(metrics.width / (scaleX == 0 ? 1 : scaleX)));
  int height = static_cast<int>(std::lround((metrics.ascent + metrics.descent) / (scaleY == 0 ? 1 : scaleY)));
  return Pack(width, height);
}

// ---- Bitmaps ------------------------------------------------------------

namespace {

// A picture made smaller as the stretch modes BLACKONWHITE and WHITEONBLACK
// do it: every pixel of the result combines all the source pixels that fall
// on it, with AND (dark lines survive on a light ground) or with OR (light
// lines survive on a dark ground).
QImage ShrinkCombining(const QImage& source, int width, int height, bool keepDark) {
  QImage from = source.convertToFormat(QImage::Format_RGB32);
  QImage result(width, height, QImage::Format_RGB32);
  const int sw = from.width(), sh = from.height();
  for (int y = 0; y < height; ++y) {
    int y0 = static_cast<int>(static_cast<long long>(y) * sh / height);
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / height));
    QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < width; ++x) {
      int x0 = static_cast<int>(static_cast<long long>(x) * sw / width);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / width));
      unsigned combined = keepDark ? 0xFFFFFFu : 0u;
      for (int sy = y0; sy < y1; ++sy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(from.constScanLine(sy));
        for (int sx = x0; sx < x1; ++sx) {
          combined = keepDark ? (combined & row[sx]) : (combined | row[sx]);
        }
      }
      out[x] = 0xFF000000u | (combined & 0xFFFFFFu);
    }
  }
  return result;
}

// Draws the source rectangle (in the image's own pixels, top row first) onto
// the device rectangle, either of them mirrored by the flags.
void BlitImage(DeviceContext* dc, QRect destination, QRect source, const QImage& image, bool mirrorX,
               bool mirrorY) {
  QRect bounded = source.intersected(image.rect());
  if (bounded.isEmpty() || destination.width() == 0 || destination.height() == 0) return;
  // Parts of the source rectangle outside the image draw nothing, so the
  // destination shrinks with it.
  double scaleX = static_cast<double>(destination.width()) / source.width();
  double scaleY = static_cast<double>(destination.height()) / source.height();
  double left = mirrorX ? source.right() + 1 - (bounded.right() + 1) : bounded.x() - source.x();
  double top = mirrorY ? source.bottom() + 1 - (bounded.bottom() + 1) : bounded.y() - source.y();
  QRectF target(destination.x() + left * scaleX, destination.y() + top * scaleY, bounded.width() * scaleX,
                bounded.height() * scaleY);
  QImage piece = image.copy(bounded);
  int mode = dc->state.stretchMode;
  int width = static_cast<int>(std::lround(target.width())),
      height = static_cast<int>(std::lround(target.height()));
  if ((mode == BLACKONWHITE || mode == WHITEONBLACK) && width > 0 && height > 0 &&
      (width < piece.width() || height < piece.height())) {
    piece = ShrinkCombining(piece, width, height, mode == BLACKONWHITE);
  }
  if (mirrorX || mirrorY) piece = piece.mirrored(mirrorX, mirrorY);
  dc->driver->Paint([target, piece](QPainter& painter) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Bitmaps go into PDF pages without loss: the JPEG that Qt would use
    // smears the colours at every pixel edge of a small bitmap.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(target, piece);
  });
}

// The pixels between two corners: from the first up to, not including, the
// second, whichever way it runs, as the GDI counts a rectangle of negative
// size from its start.
QRect Between(int x1, int y1, int x2, int y2) {
  int left = x2 < x1 ? x2 + 1 : x1, top = y2 < y1 ? y2 + 1 : y1;
  return QRect(left, top, std::abs(x2 - x1), std::abs(y2 - y1));
}

// source: corners in the image's pixels, top row first; a rectangle whose
// source and destination run opposite ways is drawn mirrored.
void StretchToDevice(DeviceContext* dc, int x, int y, int w, int h, int sx1, int sy1, int sx2, int sy2,
                     const QImage& image) {
  const DcState& state = dc->state;
  int x1 = MapX(state, x), y1 = MapY(state, y), x2 = MapX(state, x + w), y2 = MapY(state, y + h);
  bool mirrorX = (x2 < x1) != (sx2 < sx1);
  bool mirrorY = (y2 < y1) != (sy2 < sy1);
  BlitImage(dc, Between(x1, y1, x2, y2), Between(sx1, sy1, sx2, sy2), image, mirrorX, mirrorY);
}

}  // namespace

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  DeviceContext* to = Dc(dest);
  DeviceContext* from = Dc(source);
  if (to == nullptr || from == nullptr) return FALSE;
  if (rop != SRCCOPY) return FALSE;  // FIXME: only the copying raster operation is drawn
  from->driver->Suspend();
  QImage* image = from->driver->Image();
  if (image == nullptr) return FALSE;
  const DcState& fromState = from->state;
  int fx1 = MapX(fromState, sx), fy1 = MapY(fromState, sy);
  int fx2 = MapX(fromState, sx + sw), fy2 = MapY(fromState, sy + sh);
  QImage copy = *image;  // the source may be the destination
  StretchToDevice(to, x, y, width, height, fx1, fy1, fx2, fy2, copy);
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

void GdiStretchImage(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     const QImage& image) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return;
  Log(dc, "stretchdibits " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
              std::to_string(h) + " " + std::to_string(sx) + " " + std::to_string(sy) + " " +
              std::to_string(sw) + " " + std::to_string(sh));
  if (dc->driver->Recording() || image.isNull()) return;
  // Bitmap rows count from the bottom; the image's from the top.
  int top = image.height() - sy;
  StretchToDevice(dc, x, y, w, h, sx, top - sh, sx + sw, top, image);
}

// ---- Printing -----------------------------------------------------------

int Escape(HDC hdc, int escape, int count, LPCSTR input, void*) {
  DeviceContext* dc = Dc(hdc);
  if (dc == nullptr) return 0;
  std::string name;
  switch (escape) {
    case STARTDOC:
      if (input != nullptr && count > 0) name.assign(input, strnlen(input, count));
      Log(dc, "escape STARTDOC " + Quoted(name.data(), name.size()));
      break;
    case NEWFRAME:
      Log(dc, "escape NEWFRAME");
      break;
    case ENDDOC:
      Log(dc, "escape ENDDOC");
      break;
    default:
      return 0;
  }
  return dc->driver->Escape(escape, name);
}
