// The keeping of pages that the PDF and the printer drivers share: the
// drawing of a page waits until NEWFRAME sends it out, as the spooler of
// Windows 3.1 keeps it, unless the page grows past kKeptCalls calls: from
// then on it is drawn on the device as it comes.
#include <QPagedPaintDevice>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

int PagedDriver::Escape(int escape, const std::string& name) {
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
      // A job needs a page, and a page that went out as it was drawn is
      // sent by now.
      if (pagesSent_ == 0 || streaming_) SendPage();
      page_.clear();
      EndJob();
      return 1;
    default:
      return 0;
  }
}

void PagedDriver::Paint(const PaintOperation& operation) {
  if (ended_) return;
  if (streaming_) {
    operation(painter_);
    // A device that keeps its page in memory goes on to a page that
    // continues this one.
    const std::size_t piece = CallsPerPiece();
    if (piece > 0 && ++piece_ >= piece) {
      Device()->newPage();
      PageBegun(true);
      piece_ = 0;
    }
    return;
  }
  page_.push_back(operation);
  if (page_.size() > kKeptCalls && StartPage()) {
    for (const PaintOperation& kept : page_) kept(painter_);
    page_.clear();
    streaming_ = true;
    piece_ = 0;
  }
}

void PagedDriver::Close() {
  if (!ended_ && (streaming_ || !page_.empty() || (!jobStarted_ && pagesSent_ == 0))) SendPage();
  EndJob();
}

bool PagedDriver::Finish() {
  Close();
  return !failed_;
}

// Begins the device's next page, with the painter in the driver's base
// transform; false when the device cannot be painted.
bool PagedDriver::StartPage() {
  if (ended_) return false;
  QPagedPaintDevice* device = Device();
  if (!begun_) {
    if (!DeviceReady() || !painter_.begin(device)) {
      ended_ = true;
      failed_ = true;
      page_.clear();
      return false;
    }
    begun_ = true;
    PreparePainter(painter_);
  } else {
    device->newPage();
  }
  PageBegun(false);
  double scale = DeviceScale();
  painter_.setTransform(QTransform::fromScale(scale, scale));
  return true;
}

void PagedDriver::SendPage() {
  if (streaming_) {
    streaming_ = false;
    ++pagesSent_;
    return;
  }
  if (!StartPage()) return;
  for (const PaintOperation& operation : page_) operation(painter_);
  page_.clear();
  ++pagesSent_;
}

void PagedDriver::EndJob() {
  if (begun_ && painter_.isActive()) failed_ = !painter_.end() || failed_;
  if (begun_ && !ended_) failed_ = !DeviceWritten() || failed_;
  ended_ = true;
}

}  // namespace gdi
