// The PDF driver: a PDF file of pages at 300 dots per inch, its page size
// the caller's, kept and sent out as a printer's pages are. A page drawn as
// it comes goes to Qt's writer in pieces of kPiece calls, each on a page of
// the writer's, which are joined into one page once the writer is done
// (pdf_pages.h): the writer keeps a page in memory until it is done.
#include <sys/stat.h>

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/drivers/pdf_pages.h"

namespace gdi {

namespace {

class PdfDriver : public PagedDriver {
 public:
  PdfDriver(const char* path, int width, int height, int margin, std::size_t callsPerPiece)
      : path_(path != nullptr ? path : ""),
        piece_(callsPerPiece),
        file_(QString::fromLocal8Bit(path)),
        opened_(file_.open(QIODevice::WriteOnly | QIODevice::Truncate)),
        writer_(&file_) {
    if (width <= 0 || height <= 0) {
      width = 2480;  // A4 at 300 dots per inch
      height = 3508;
    }
    width_ = width;
    height_ = height;
    if (margin < 0) margin = 0;
    // The page drawn on is the printable area; the sheet is larger by the
    // margin on every side.
    writer_.setResolution(kDpi);
    const double points = 72.0 / kDpi;
    writer_.setPageSize(QPageSize(QSizeF((width + 2 * margin) * points, (height + 2 * margin) * points),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer_.setPageMargins(QMarginsF(margin * points, margin * points, margin * points, margin * points),
                           QPageLayout::Point);
    writer_.setCreator("Korvelt");
    // Only a file can take the update that joins the pieces: a pipe or a
    // device gets each page whole.
    if (!opened_ || file_.isSequential()) piece_ = 0;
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
    // The file that the writer wrote, which the join opens again by its name.
    struct stat written {};
    const bool known = ::fstat(file_.handle(), &written) == 0;
    file_.close();
    if (!flushed || file_.error() != QFileDevice::NoError) return false;
    const bool continued = std::find(continues_.begin(), continues_.end(), true) != continues_.end();
    return !continued ||
           (known && JoinContinuedPdfPages(path_.c_str(), written.st_dev, written.st_ino, continues_));
  }
  std::size_t CallsPerPiece() const override { return piece_; }
  void PageBegun(bool continues) override { continues_.push_back(continues); }

 private:
  std::string path_;
  std::size_t piece_;
  std::vector<bool> continues_;  // for each page of the writer's
  QFile file_;
  bool opened_;
  QPdfWriter writer_;
  int width_, height_;
};

}  // namespace

HDC CreatePdfDCInPieces(const char* pdfPath, int width, int height, std::size_t callsPerPiece, int margin) {
  return NewDC(std::make_unique<PdfDriver>(pdfPath, width, height, margin, callsPerPiece));
}

}  // namespace gdi

HDC CreatePdfDC(LPCSTR pdfPath, int width, int height, int margin) {
  return gdi::CreatePdfDCInPieces(pdfPath, width, height, gdi::kPdfPiece, margin);
}
