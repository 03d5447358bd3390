// The printer driver: the pages of a print job on a Qt printer, at 300
// device units to the inch whatever the printer's own resolution.
#include <QPageLayout>
#include <QPrinter>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

class PrinterDriver : public PagedDriver {
 public:
  explicit PrinterDriver(QPrinter* printer) : printer_(printer) {
    printer_->setResolution(kDpi);
    // Text goes to a printer as the outlines of its glyphs. CUPS turns the
    // job into PostScript for many printers (Ghostscript, the default on
    // Debian), and there the glyphs of the fonts that Qt embeds came out as
    // other characters ("RETURN8" for "RETURNS"); outlines print as they
    // show. A PDF file keeps its fonts, and its text can be searched.
    if (printer_->outputFormat() == QPrinter::NativeFormat) printer_->setFontEmbeddingEnabled(false);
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

}  // namespace

}  // namespace gdi

HDC CreatePrinterDC(QPrinter* printer) {
  if (printer == nullptr) return nullptr;
  return gdi::NewDC(std::make_unique<gdi::PrinterDriver>(printer));
}
