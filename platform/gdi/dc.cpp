// Device contexts: the one state of every device context and its life
// (creation, deletion), the attributes that the drawing
// calls use (raster operation, text alignment and colours, background,
// stretch mode), the device's capabilities, the recording log, and the
// printing escapes. The mapping has a file of its own, mapping.cpp.
//
// As in Windows 3.1, a printer's device context starts every page afresh:
// once NEWFRAME has sent a page out, the attributes are those of a new
// device context again (stock pen, brush and font, black text on an opaque
// white background, MM_TEXT with unit extents, R2_COPYPEN, the current
// position at the origin). A program therefore sets up each page itself,
// and nothing of one page leaks onto the next.
#include <cstring>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// The device contexts that this thread made and that live (gdi_internal.h).
std::unordered_set<DeviceContext*>& LiveDCs() {
  thread_local std::unordered_set<DeviceContext*> dcs;
  return dcs;
}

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

}  // namespace

thread_local constinit DeviceContext* lastDC = nullptr;

DeviceContext* FindKnownDC(HDC hdc) {
  if (hdc == nullptr) return nullptr;
  if (hdc != lastDC) {
    if (LiveDCs().count(hdc) == 0) return nullptr;
    lastDC = hdc;
  }
  return hdc;
}

namespace {

DcState FreshState() {
  DcState state;
  state.pen = StockObject(BLACK_PEN);
  state.brush = StockObject(WHITE_BRUSH);
  state.font = StockObject(SYSTEM_FONT);
  return state;
}

// The attributes of a new device context, the objects that were selected
// let go of. The drivers are not told: a reset is no call of the program's.
void ResetAttributes(DeviceContext* dc) {
  DcState fresh = FreshState();
  HoldState(fresh);
  ReleaseState(dc->state);
  dc->state = fresh;
}

}  // namespace

HDC NewDC(std::unique_ptr<Driver> driver, bool memory) {
  auto* dc = new DeviceContext;
  dc->driver = std::move(driver);
  dc->memory = memory;
  dc->state = FreshState();
  if (memory) {
    dc->state.bitmap = DefaultBitmap();
    dc->driver->SelectBitmap(&dc->state.bitmap->image);
  }
  HoldState(dc->state);
  LiveDCs().insert(dc);
  return dc;
}

}  // namespace gdi

using gdi::DcState;
using gdi::FindDC;

// ---- Life ---------------------------------------------------------------

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return FALSE;
  const bool finished = dc->driver->Finish();
  gdi::LiveDCs().erase(dc);
  if (gdi::lastDC == dc) gdi::lastDC = nullptr;
  dc->driver.reset();
  gdi::ReleaseState(dc->state);
  delete dc;
  return finished ? TRUE : FALSE;
}

QImage* ImageOfDC(HDC hdc) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return nullptr;
  dc->driver->Suspend();
  return dc->driver->Image();
}

const std::string& RecordingLog(HDC hdc) {
  static const std::string empty;
  DeviceContext* dc = FindDC(hdc);
  const std::string* log = dc == nullptr ? nullptr : dc->driver->RecordingLog();
  return log == nullptr ? empty : *log;
}

void ClearRecordingLog(HDC hdc) {
  DeviceContext* dc = FindDC(hdc);
  std::string* log = dc == nullptr ? nullptr : dc->driver->RecordingLog();
  if (log != nullptr) log->clear();
}

// ---- Attributes -----------------------------------------------------------

int SetROP2(HDC hdc, int rop) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetROP2(rop);
  int previous = dc->state.rop2;
  if (rop >= R2_BLACK && rop <= R2_WHITE) dc->state.rop2 = rop;
  return previous;
}

UINT SetTextAlign(HDC hdc, UINT align) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetTextAlign(align);
  UINT previous = dc->state.textAlign;
  dc->state.textAlign = align;
  return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetTextColor(color);
  COLORREF previous = dc->state.textColor;
  dc->state.textColor = color & 0xFFFFFF;
  return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  COLORREF previous = dc->state.bkColor;
  dc->state.bkColor = color & 0xFFFFFF;
  return previous;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  int previous = dc->state.bkMode;
  if (mode == TRANSPARENT || mode == OPAQUE) dc->state.bkMode = mode;
  return previous;
}

int SetStretchBltMode(HDC hdc, int mode) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  dc->driver->SetStretchBltMode(mode);
  int previous = dc->state.stretchMode;
  dc->state.stretchMode = mode;
  return previous;
}

int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  const gdi::Driver& driver = *dc->driver;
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

// ---- Printing -----------------------------------------------------------

int Escape(HDC hdc, int escape, int count, LPCSTR input, void*) {
  DeviceContext* dc = FindDC(hdc);
  if (dc == nullptr) return 0;
  std::string name;
  switch (escape) {
    case STARTDOC:
      if (input != nullptr && count > 0) name.assign(input, strnlen(input, count));
      break;
    case NEWFRAME:
    case ENDDOC:
      break;
    default:
      return 0;
  }
  int result = dc->driver->Escape(escape, name);
  if (escape == NEWFRAME && result > 0) gdi::ResetAttributes(dc);
  return result;
}
