// The PDF driver: a PDF file of pages at 300 dots per inch, its page size
// the caller's, kept and sent out as a printer's pages are.
#include <QPageSize>
#include <QPdfWriter>

#include "platform/gdi_internal.h"

namespace gdi {

namespace {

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

}  // namespace

}  // namespace gdi

HDC CreatePdfDC(LPCSTR pdfPath, int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::PdfDriver>(pdfPath, width, height));
}
