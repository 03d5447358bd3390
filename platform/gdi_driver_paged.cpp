// The keeping of pages that the PDF and the printer drivers share: the
// drawing of a page waits until NEWFRAME sends it out, as the spooler of
// Windows 3.1 keeps it.
#include <QPagedPaintDevice>

#include "platform/gdi_internal.h"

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
      if (pagesSent_ == 0) SendPage();
      page_.clear();
      EndJob();
      return 1;
    default:
      return 0;
  }
}

void PagedDriver::Close() {
  if (!ended_ && (!page_.empty() || (!jobStarted_ && pagesSent_ == 0))) SendPage();
  EndJob();
}

void PagedDriver::SendPage() {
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

void PagedDriver::EndJob() {
  if (begun_ && painter_.isActive()) painter_.end();
  ended_ = true;
}

}  // namespace gdi
