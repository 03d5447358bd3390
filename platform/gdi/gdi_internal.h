// The GDI's insides: the device-context record, the driver interface behind
// it, and what the rest of the layer needs of them (device contexts on a
// window's image and on a printer, the images behind bitmaps).
//
// Every GDI call takes the same way: find the device context, check and
// update its state (mapping, selected objects, colours, alignment, current
// position), and hand the call to the driver with the values the caller
// gave. The drivers that draw (drivers/image, svg, pdf, printer) map
// those values to device units through the state, once and by the same rules
// for all of them, and paint; the recording driver writes its line of the
// log and draws nothing. No code outside the drivers asks which driver it
// talks to.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

class QFont;
class QPagedPaintDevice;
class QPainterPath;
class QPrinter;

// ---- For the rest of the layer ---------------------------------------------

// A device context that draws into image, such as a window's client image
// (BeginPaint, GetDC). The image stays the caller's. pixelRatio is the
// image's pixels to a unit of the device as the program knows it: a window on
// a screen scaled by 2 has an image of twice its size, and the program draws
// on it in the window's own units, as it would at 1.
HDC CreateImageTargetDC(QImage* image, double pixelRatio = 1.0);

// Where the pixels of a surface that moves lie now: a window's backing
// store, which the window system makes anew when the window is resized.
struct SurfacePixels {
  uchar* bits = nullptr;
  int width = 0, height = 0;
  qsizetype bytesPerLine = 0;
  QImage::Format format = QImage::Format_RGB32;
};

// A surface whose pixels may move between two drawing calls: each call asks
// for Generation() first, and for Pixels() anew when it has changed.
class PixelSurface {
 public:
  virtual ~PixelSurface() = default;
  virtual unsigned Generation() const = 0;
  virtual SurfacePixels Pixels() = 0;
};

// A device context that draws straight on surface (a window's own pixels,
// which Qt shows), pixelRatio of its pixels to a unit as the image target's.
// No pixels (a window gone) draw nothing.
HDC CreateSurfaceDC(std::shared_ptr<PixelSurface> surface, double pixelRatio);

// A printer device context at 300 dots per inch on printer, which it takes
// over and deletes with itself. The page's orientation is the printer's.
HDC CreatePrinterDC(QPrinter* printer);

// The image behind a device context made on one, or nullptr. Pixels
// written through it count as drawn when SaveImageDC or a drawing call
// comes after they are; an image of CreateImageDC written through an
// older pointer after its SaveImageDC would go back to the pool of images
// with those pixels taken for white.
QImage* ImageOfDC(HDC hdc);

// A bitmap object holding image.
HBITMAP CreateBitmapFromImage(const QImage& image);

// What StretchDIBits does once its bitmap is decoded: maps the destination
// rectangle (x, y, w, h, logical units) through the device context, logs
// "stretchdibits X Y W H SX SY SW SH" on a recording device context, and
// draws the source rectangle of image stretched onto it (the stretch mode of
// the device context applies; negative sizes mirror). The source rectangle
// is StretchDIBits' own, in bitmap coordinates with the origin at the bottom
// left and y growing upward; image holds the bitmap top row first.
void GdiStretchImage(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     const QImage& image);

// A PDF device context (CreatePdfDC) whose pages, where they are drawn as
// they come, go to Qt's writer callsPerPiece calls at a time (0: all at
// once); the pages are the same whatever the piece (drivers/pdf.cpp).
namespace gdi {
constexpr std::size_t kPdfPiece = 50000;
HDC CreatePdfDCInPieces(const char* pdfPath, int width, int height, std::size_t callsPerPiece, int margin = 0);
}  // namespace gdi

// ---- Objects (objects.cpp) -------------------------------------------------

struct GdiObject {
  enum class Kind { Pen, Brush, Font, Bitmap };
  Kind kind = Kind::Pen;
  bool stock = false;
  // Made and not deleted: an object deleted is kept for the next one that
  // its thread makes (objects.cpp), in a list of such objects.
  bool live = false;
  GdiObject* nextFree = nullptr;
  // Device contexts that hold the object; an
  // object deleted while held goes when the last of them lets it go. Not
  // counted for stock objects, which never go.
  int holders = 0;
  bool deletePending = false;
  LOGPEN pen{};
  LOGBRUSH brush{};
  LOGFONT font{};
  QImage image;
  int bitsPixel = 32;
};

namespace gdi {

// The object that this thread made or found live last, and where the
// stock objects lie once the thread has met one: a graph's calls ask for
// the same few objects again and again, so they are known without a
// lookup.
extern thread_local constinit GdiObject* lastObject;
extern thread_local constinit std::uintptr_t stockFirst;
extern thread_local constinit std::size_t stockBytes;
bool IsKnownAndLive(HGDIOBJ object);
inline bool IsLive(HGDIOBJ object) {
  if (object != nullptr && object == lastObject) return object->live;
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(object) - stockFirst;
  if (offset < stockBytes && offset % sizeof(GdiObject) == 0) return true;
  return IsKnownAndLive(object);
}
void FreeObject(GdiObject* object);
// Stock objects are never deleted, and every thread holds them: their
// holders are not counted.
inline void Hold(GdiObject* object) {
  if (object != nullptr && !object->stock) ++object->holders;
}
inline void Release(GdiObject* object) {
  if (object == nullptr || object->stock) return;
  --object->holders;
  if (object->holders <= 0 && object->deletePending) FreeObject(object);
}
// A stock object by its GetStockObject index, or nullptr.
GdiObject* StockObject(int index);
// The 1 x 1 bitmap that a new memory device context holds.
GdiObject* DefaultBitmap();

// ---- The device-context state (dc.cpp, mapping.cpp) ------------------------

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

// ---- The driver interface --------------------------------------------------

// The device behind a device context. The calls that change the state are
// told to the driver as the caller made them, before the state takes them
// (it may refuse them after); the drawing calls come with the caller's
// logical values and the state they are drawn with, the current position
// still the one before the call.
class Driver {
 public:
  virtual ~Driver() = default;

  // The device: its size in device units and its resolution.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int Dpi() const { return 96; }
  // The pixels of the device to one of its device units: above 1 on a
  // screen whose pixels are finer than the units the program draws in.
  // The mapping and everything the program reads stay in device units; the
  // drivers that draw put them onto the pixels.
  virtual double PixelRatio() const { return 1.0; }
  // The image behind the device, for blits from it and for ImageOfDC;
  // nullptr for a device without one.
  virtual QImage* Image() { return nullptr; }
  // Lets go of the device before the image behind it is used elsewhere.
  virtual void Suspend() {}
  // A memory device context draws on the bitmap selected into it.
  virtual void SelectBitmap(QImage*) {}
  // The log of the recording device; nullptr for every other.
  virtual std::string* RecordingLog() { return nullptr; }
  // Completes what the device writes (the file of an SVG or PDF device
  // context), before the device context goes; false when it could not be
  // written whole.
  virtual bool Finish() { return true; }

  // The calls that change the state, as the caller made them; they draw
  // nothing.
  virtual void SetMapMode(int) {}
  virtual void SetWindowExt(int, int) {}
  virtual void SetViewportExt(int, int) {}
  virtual void SetViewportOrg(int, int) {}
  virtual void SetROP2(int) {}
  virtual void SetTextAlign(UINT) {}
  virtual void SetTextColor(COLORREF) {}
  virtual void SetStretchBltMode(int) {}
  virtual void MoveTo(int, int) {}

  // From the current position to (x, y).
  virtual void LineTo(const DcState& state, int x, int y) = 0;
  // Polygon's points as given, count 0 or more; fewer than two draw nothing.
  virtual void Polygon(const DcState& state, const POINT* points, int count) = 0;
  virtual void Ellipse(const DcState& state, int left, int top, int right, int bottom) = 0;
  virtual void Rectangle(const DcState& state, int left, int top, int right, int bottom) = 0;
  // Text at the reference point (x, y), the current position already taken
  // in for TA_UPDATECP. Under TA_UPDATECP, gives the text's width in logical
  // units in *advance for the current position; false when the text cannot
  // be drawn.
  virtual bool TextOut(const DcState& state, int x, int y, const char* text, int length, int* advance) = 0;
  // StretchDIBits with its decoded bitmap: the source rectangle in bitmap
  // coordinates, bottom row first, of a picture of the size given; image
  // holds that picture, made smaller than it where it is drawn smaller.
  virtual void StretchDIBits(const DcState& state, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                             QSize picture, const QImage& image) = 0;
  // StretchBlt: the source between the corners (sx1, sy1) and (sx2, sy2) in
  // the image's own pixels, top row first.
  virtual void StretchBlt(const DcState& state, int x, int y, int w, int h, int sx1, int sy1, int sx2,
                          int sy2, const QImage& image) = 0;
  // STARTDOC (with the job's name), NEWFRAME or ENDDOC; the escape's result.
  virtual int Escape(int escape, const std::string& name) = 0;
};

}  // namespace gdi

// ---- The device-context record ---------------------------------------------

struct DeviceContext {
  gdi::DcState state;
  std::unique_ptr<gdi::Driver> driver;
  // A memory device context, which bitmaps may be selected into.
  bool memory = false;
};

namespace gdi {

// The live device context behind hdc, or nullptr. Device contexts and GDI
// objects belong to the thread that made them: each thread knows its own
// (and the stock objects, which all threads share), and draws with them
// without a lock. The program draws on one thread; pictool's batch render
// draws a graph on each of several at once. The device context of the last
// call on this thread is known without a lookup.
extern thread_local constinit DeviceContext* lastDC;
DeviceContext* FindKnownDC(HDC hdc);
inline DeviceContext* FindDC(HDC hdc) { return hdc != nullptr && hdc == lastDC ? hdc : FindKnownDC(hdc); }
// A device context in a fresh Windows device context's state on driver.
HDC NewDC(std::unique_ptr<Driver> driver, bool memory = false);

// ---- Mapping (mapping.cpp) -------------------------------------------------

// std::llround, halves away from zero, without a call into the maths
// library for every coordinate of a drawing: below 2^52 the whole part and
// the rest are both exact.
inline long long Rounded(double value) {
  if (!(std::fabs(value) < 4503599627370496.0)) return std::llround(value);
  long long whole = static_cast<long long>(value);
  const double rest = value - static_cast<double>(whole);
  if (rest >= 0.5) {
    ++whole;
  } else if (rest <= -0.5) {
    --whole;
  }
  return whole;
}

inline std::int16_t Clamp16(long long value) {
  return static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767));
}

// One coordinate from logical to device units: origin, extents and value
// along one axis.
inline int MapAxis(int mapMode, int value, int windowOrg, int windowExt, int viewportOrg, int viewportExt) {
  if (mapMode == MM_TEXT || windowExt == 0)
    return Clamp16(static_cast<long long>(value) - windowOrg + viewportOrg);
  const long long offset = static_cast<long long>(value) - windowOrg;
  // Equal extents (a graph's paint) scale by 1: where the product below
  // is exact in a double, so is the quotient, and it is the offset itself.
  if (windowExt == viewportExt && offset > -(1 << 22) && offset < (1 << 22))
    return Clamp16(offset + viewportOrg);
  double scaled = static_cast<double>(value - windowOrg) * viewportExt / windowExt;
  return Clamp16(Rounded(scaled) + viewportOrg);
}

// Logical to device units, once for every driver that draws. The result is
// clamped to the 16-bit range of device coordinates rather than wrapped
// round it.
inline int MapX(const DcState& s, int x) {
  return MapAxis(s.mapMode, x, s.windowOrgX, s.windowExtX, s.viewportOrgX, s.viewportExtX);
}
inline int MapY(const DcState& s, int y) {
  return MapAxis(s.mapMode, y, s.windowOrgY, s.windowExtY, s.viewportOrgY, s.viewportExtY);
}
// Device units per logical unit.
double ScaleX(const DcState& state);
double ScaleY(const DcState& state);

// The Win16 packing of a point into a DWORD: x in the low word, y in the high.
inline DWORD Pack(int x, int y) {
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// The pixels of a picture that are not white (0xFFFFFFFF), row by row,
// as the PNG encoder meets them: what is to be made white again for the
// picture's memory to serve as the ground of the next one.
struct DrawnPixels {
  struct Span {
    int y, x, end;
  };
  std::vector<Span> spans;
  bool complete = true;  // false: too many spans to keep, and none kept
};

// The PNG file of an RGB32 image as a palette image (png.cpp); false
// when the image holds more than 256 colours. drawn, when given, is filled
// with the image's pixels that are not white.
bool EncodePalettePng(const QImage& image, std::string* png, DrawnPixels* drawn = nullptr);

// A colour as Qt takes it (draw.cpp).
QColor ToQColor(COLORREF color);
QRgb ToQRgb(COLORREF color);

// ---- Text (text.cpp) -------------------------------------------------------

struct TextMetrics {
  int ascent, descent, width;
};

// The Qt font that draws logFont on a device whose horizontal and vertical
// scale from logical to device units is scaleX and scaleY and whose
// resolution is dpi.
QFont RealizeFont(const LOGFONT& logFont, double scaleX, double scaleY, int dpi);
// The program's text as Unicode: UTF-8 where it is UTF-8 beyond ASCII,
// else Windows ANSI text (code page 1252).
QString AnsiToUnicode(const char* text, int length);
// Logical units of length characters of font, for callers that measure text
// without a window system (the recording device context under pictool
// trace).
TextMetrics EstimatedText(const LOGFONT& font, int length);

// ---- The drivers that draw (draw.cpp, text.cpp, blit.cpp) ------------------

using PaintOperation = std::function<void(QPainter&)>;

// A text as TextOut places it on the device: at origin (pixels), turned by
// angle degrees anticlockwise about it, and within the turned text from
// (offsetX, baseline) on, the baseline's start.
struct PlacedText {
  // Made with its font: a QFont made empty asks the application for its
  // font, under a lock.
  explicit PlacedText(const QFont& font) : font(font) {}
  QFont font;
  QString text;  // the characters the device is given (DeviceText)
  // Where the device draws glyphs (GlyphsDrawn): the glyphs, or none where
  // Qt's own shaping is to draw the text.
  std::optional<QGlyphRun> glyphs;
  QPoint origin;
  int offsetX = 0, baseline = 0;
  double angle = 0;
  TextMetrics metrics{};
  bool opaque = false;  // the text's cell filled with background first
  QColor color, background;
};

// Aliased drawing, text and pixmaps too, as the GDI draws.
void PreparePainter(QPainter& painter);

// The drawing of every call through a QPainter on the device, and straight
// into the pixels where the device is a raster image that Qt's painter
// would not draw pixel for pixel as the GDI does.
class PaintingDriver : public Driver {
 public:
  void LineTo(const DcState& state, int x, int y) override;
  void Polygon(const DcState& state, const POINT* points, int count) override;
  void Ellipse(const DcState& state, int left, int top, int right, int bottom) override;
  void Rectangle(const DcState& state, int left, int top, int right, int bottom) override;
  bool TextOut(const DcState& state, int x, int y, const char* text, int length, int* advance) override;
  void StretchDIBits(const DcState& state, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     QSize picture, const QImage& image) override;
  void StretchBlt(const DcState& state, int x, int y, int w, int h, int sx1, int sy1, int sx2, int sy2,
                  const QImage& image) override;
  int Escape(int, const std::string&) override { return 0; }

 protected:
  // Carries out (or keeps, for a paged device) one drawing operation. The
  // painter's transform is the driver's own base on entry and must be so
  // again on exit.
  virtual void Paint(const PaintOperation& operation) = 0;
  // A raster image that lines and ellipses may write straight into.
  virtual QImage* RasterImage() { return nullptr; }
  // The characters that the device is given for a text, measured as the
  // text itself.
  virtual QString DeviceText(const QString& text) const { return text; }
  // Whether text may be drawn as glyphs placed one by one, as Qt's painter
  // would place them (a raster image), rather than given as text.
  virtual bool GlyphsDrawn() const { return false; }
  // Whether the device only measures text, to place the characters that it
  // writes as they are (an SVG file): Qt's painter draws none of it. Its
  // fonts are then measured at a new size from another size of the same
  // font, as Qt would measure them, without loading the face anew.
  virtual bool TextMeasuredOnly() const { return false; }
  // Draws a text that TextOut has placed; through Paint unless the device
  // writes text its own way.
  virtual void DrawText(const PlacedText& text);

  // Device units mapped from logical ones, then put onto the device's
  // pixels (PixelRatio).
  int PixelX(const DcState& state, int x) const;
  int PixelY(const DcState& state, int y) const;
  // The pixels of one device unit, whole: what the GDI's "one pixel less"
  // at the right and bottom of a shape becomes.
  int UnitPixels() const { return std::max(1, static_cast<int>(std::lround(PixelRatio()))); }

 private:
  void DrawOutline(const DcState& state, std::span<const QPoint> points, bool closed);
  void FillPath(const DcState& state, const QPainterPath& path);
  void BlitImage(const DcState& state, QRect destination, QRect source, const QImage& image, bool mirrorX,
                 bool mirrorY);
};

// A PDF file or a printer, at 300 dots per inch (drivers/paged.cpp). As
// with the spooler of Windows 3.1, the drawing of a page is kept until
// NEWFRAME sends the page out; what is drawn after the last NEWFRAME of a job
// is dropped by ENDDOC, unless the job has sent no page at all (a PDF file
// needs one). Drawing without any STARTDOC (pictool render) is one page,
// sent out when the device context is deleted. A page of more than
// kKeptCalls drawing calls goes out as it is drawn from there on, so that
// memory does not grow with the calls of a page; such a page can no longer
// be dropped (the program draws only its disk line after the last NEWFRAME).
class PagedDriver : public PaintingDriver {
 public:
  static constexpr int kDpi = 300;
  static constexpr std::size_t kKeptCalls = 256;

  int Dpi() const override { return kDpi; }
  int Escape(int escape, const std::string& name) override;
  bool Finish() override;

 protected:
  void Paint(const PaintOperation& operation) override;
  // Called by the subclasses' destructors, while the device still lives.
  void Close();
  virtual QPagedPaintDevice* Device() = 0;
  virtual void SetTitle(const std::string& name) = 0;
  virtual double DeviceScale() { return 1.0; }
  // Whether the device can take pages at all (a PDF file that could not be
  // made cannot), and whether everything sent to it has reached it, asked
  // after the painter has ended.
  virtual bool DeviceReady() { return true; }
  virtual bool DeviceWritten() { return true; }
  // The calls of a page that is drawn as it comes which the device takes
  // on one of its own pages before it goes on to another that continues it
  // (0: all on one); each page of the device is announced as it begins.
  virtual std::size_t CallsPerPiece() const { return 0; }
  virtual void PageBegun(bool /*continues*/) {}

 private:
  bool StartPage();
  void SendPage();
  void EndJob();

  std::vector<PaintOperation> page_;
  QPainter painter_;
  bool begun_ = false;
  bool ended_ = false;
  bool jobStarted_ = false;
  bool streaming_ = false;  // the page in progress is being drawn on the device
  std::size_t piece_ = 0;   // calls drawn on the device's page in progress
  bool failed_ = false;
  int pagesSent_ = 0;
};

}  // namespace gdi
