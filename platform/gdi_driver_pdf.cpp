// The PDF driver: a PDF file of pages at 300 dots per inch, its page size
// the caller's, kept and sent out as a printer's pages are.
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>

#include "platform/gdi_internal.h"

namespace gdi {

namespace {

class PdfDriver : public PagedDriver {
 public:
  PdfDriver(const char* path, int width, int height, int margin)
      : file_(QString::fromLocal8Bit(path)),
        opened_(file_.open(QIODevice::WriteOnly | QIODevice::Truncate)),
        writer_(&file_) {
    if (width <= 0 || height <= 0) {
      width = 2480;  // A4 at 300 dots per inch
      height = 3508;
    }
    width_ = width;
    height_ = height;
    if (margin < 0) margin = 0;
    writer_.setResolution(kDpi);
    const double points = 72.0 / kDpi;
    writer_.setPageSize(QPageSize(QSizeF((width + 2 * margin) * points, (height + 2 * margin) * points),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer_.setPageMargins(QMarginsF(margin * points, margin * points, margin * points, margin * points),
                           QPageLayout::Point);
    writer_.setCreator("Korvelt");
  }
  ~PdfDriver() override { Close(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 protected:
  QPagedPaintDevice* Device() override { return &writer_; }
  void SetTitle(const std::string& name) override { writer_.setTitle(QString::fromStdString(name)); }
  bool DeviceReady() override { return opened_; }
  // Every write of the writer, and the last of them at the close, checked.
  bool DeviceWritten() override {
    if (!opened_) return false;
    const bool flushed = file_.flush();
    file_.close();
    return flushed && file_.error() == QFileDevice::NoError;
  }

 private:
  QFile file_;
  bool opened_;
  QPdfWriter writer_;
  int width_, height_;
};

}  // namespace

}  // namespace gdi

HDC CreatePdfDC(LPCSTR pdfPath, int width, int height, int margin) {
  return gdi::NewDC(std::make_unique<gdi::PdfDriver>(pdfPath, width, height, margin));
}
