// The Print command: the selection several graphs to a page, each page with
// the disk's label and one dated line per graph.
//
// The page is a grid of cells, as many as the graphs-per-page choice; each
// cell is the largest box of the PIC world's shape (3200 : 2300) that fits
// 85 % of a column's width and of a row's height, and the cells follow each
// other at 90 % of the page divided by the columns and rows. The text lines
// stand at the bottom of the page, drawn when the page is set up, before its
// graphs.
#include "print/print_job.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/messages.h"
#include "app/panel_choices.h"
#include "app/records.h"
#include "bitmap/bitmap.h"
#include "graph/graph_draw.h"
#include "graph/renderer.h"

PrintJobState PrintJob;
void (*PrintJobEnded)(HDC printer) = nullptr;
void (*PrintCellDrawn)(int selection, bool drawn) = nullptr;

namespace {

// The layout is computed in extended precision (64-bit mantissa) with the
// constants as a double or single holds them, and truncated toward zero where
// it becomes a device coordinate. The stored 0.85 lies just below 0.85, so a
// page 2400 wide gives cells 2039 wide, not 2040: the printed pages of earlier
// releases keep their exact layout.
using Extended = long double;
constexpr double kCellShare = 0.85;
constexpr float kWorldWidth = 3200.0f;
constexpr float kWorldHeight = 2300.0f;
constexpr double kPitchShare = 0.9;
constexpr double kTextStretch = 1.02;

constexpr UINT kPrintDialogSize = 52;  // the record's size as the dialog knows it
const char kJobName[] = "KORVELT JOB";

std::int16_t Truncate(Extended value) { return static_cast<std::int16_t>(static_cast<long>(value)); }

bool Landscape() { return App.Orientation == PANEL_LANDSCAPE; }

void ComputeCellSize() {
  PrintLayoutRecord& layout = PrintJob.PrintLayout;
  layout.CellWidth = Truncate(static_cast<Extended>(layout.PageWidth) * kCellShare / layout.GridColumns);
  layout.CellHeight = Truncate(static_cast<Extended>(layout.CellWidth) * kWorldHeight / kWorldWidth);
  const Extended rowShare = static_cast<Extended>(layout.PageHeight) * kCellShare / layout.GridRows;
  if (layout.CellHeight > rowShare) {
    layout.CellHeight = Truncate(rowShare);
    layout.CellWidth = Truncate(static_cast<Extended>(layout.CellHeight) * kWorldWidth / kWorldHeight);
  }
}

// The date and time of a file's last write as its header line shows them
// (" 13/08/1995  12:00:00"), or "" for a file that cannot be opened
// (deleted, or on a disk taken out): its line is then its name alone.
std::string FileDateText(const char* fileName) {
  FILE* file = DosFileOpen(fileName, "r");
  if (file == nullptr) return "";
  unsigned date = 0;
  unsigned time = 0;
  const unsigned failed = _dos_getftime(fileno(file), &date, &time);
  std::fclose(file);
  if (failed != 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, " %02u/%02u/%02u  %02u:%02u:%02u", date & 0x1F, (date >> 5) & 0x0F,
                (date >> 9) + 1980, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return text;
}

HFONT CreateHeaderFont() {
  // The header lines take the graph font's face and weight at a height of
  // their own, upright.
  LOGFONT font = App.GraphFont;
  font.lfHeight = PrintJob.PrintLayout.HeaderFontHeight;
  font.lfWidth = 0;
  font.lfEscapement = 0;
  HFONT headerFont = CreateFontIndirect(&font);
  return headerFont;
}

// The width of a text line in the header font, in the page's units.
int HeaderTextWidth(HDC hdc, const std::string& text) {
  HFONT headerFont = CreateHeaderFont();
  HGDIOBJ previous = SelectObject(hdc, headerFont);
  const int width = LOWORD(GetTextExtent(hdc, text.data(), static_cast<int>(text.size())));
  SelectObject(hdc, previous);
  DeleteObject(headerFont);
  return width;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The longest start of text that, followed by an ellipsis and tail, is at
// most room wide, cut between characters; the ellipsis in the text's own
// encoding (UTF-8, or the ANSI code page of graphs made on Windows).
std::string CutToWidth(HDC hdc, const std::string& text, const std::string& tail, int room) {
  const std::string ellipsis = IsUtf8(text + tail) ? "\xE2\x80\xA6" : "\x85";
  std::size_t fits = 0;  // a length known to fit, or 0
  std::size_t low = 1, high = text.size();
  while (low <= high) {
    const std::size_t middle = (low + high) / 2;
    const std::size_t cut = static_cast<std::size_t>(TextCutLength(text.c_str(), static_cast<int>(middle)));
    if (cut > 0 && HeaderTextWidth(hdc, text.substr(0, cut) + ellipsis + tail) <= room) {
      fits = cut;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (fits == 0) return HeaderTextWidth(hdc, ellipsis + tail) <= room ? ellipsis + tail : "";
  return text.substr(0, fits) + ellipsis + tail;
}

// A header line that fits room: whole when it does; else its name cut,
// keeping the date and time; else, where even they do not fit, the line
// cut from its end.
std::string FitHeaderLine(HDC hdc, const std::string& name, const std::string& date, int room) {
  if (HeaderTextWidth(hdc, name + date) <= room) return name + date;
  if (!date.empty() && HeaderTextWidth(hdc, "\x85" + date) <= room) {
    std::string cut = CutToWidth(hdc, name, date, room);
    if (!cut.empty()) return cut;
  }
  return CutToWidth(hdc, name + date, "", room);
}

}  // namespace

void DrawHeaderText(HDC hdc, int x, int y, const char* text) {
  HFONT headerFont = CreateHeaderFont();
  HGDIOBJ previous = SelectObject(hdc, headerFont);
  TextOut(hdc, x, PrintJob.PrintLayout.PageHeight - y, text, static_cast<int>(std::strlen(text)));
  SelectObject(hdc, previous);
  DeleteObject(headerFont);
}

void StartPrintPage() {
  HDC hdc = PrintJob.PrintDialogData.hDC;
  PrintLayoutRecord& layout = PrintJob.PrintLayout;
  SetMapMode(hdc, MM_ANISOTROPIC);
  layout.PageWidth = static_cast<std::int16_t>(GetDeviceCaps(hdc, HORZRES));
  layout.PageHeight = static_cast<std::int16_t>(GetDeviceCaps(hdc, VERTRES));
  App.TargetWidth = Drawing.MapWidth = layout.PageWidth;
  App.TargetHeight = Drawing.MapHeight = layout.PageHeight;

  if (Landscape()) {
    layout.CellX = layout.PageHeight / 10;
    layout.CellY = layout.PageWidth / 25;
    layout.HeaderFontHeight = layout.PageWidth / 100;
  } else {
    layout.CellX = layout.PageWidth / 10;
    layout.CellY = layout.PageHeight / 25;
    layout.HeaderFontHeight = layout.PageHeight / 100;
  }
  layout.GridColumn = 0;
  layout.GridRow = 0;

  // The text lines are drawn a little flatter than the page: their vertical
  // coordinate is scaled by PageHeight / (PageHeight x 1.02).
  SetWindowExt(hdc, layout.PageWidth, Truncate(static_cast<Extended>(layout.PageHeight) * kTextStretch));
  SetViewportExt(hdc, layout.PageWidth, layout.PageHeight);
  SetViewportOrg(hdc, 0, 0);

  // Each line has the share of its column: from the right edge of the
  // column before (the page's left edge for the first), a gap of half a line
  // height apart, to the right edge of its own, where it is right-aligned.
  // A line wider than its share is cut with an ellipsis, so that no line
  // runs into another, nor beyond the page. The disk line stands at the left
  // edge of the bottom line; the first line beside it starts after it.
  const int pitch = (layout.PageWidth - layout.CellX) / layout.GridColumns;
  const int gap = layout.HeaderFontHeight / 2;
  char label[32];
  std::snprintf(label, sizeof label, "Disk:%.13s", App.VolumeLabel);
  const std::string diskLine = FitHeaderLine(hdc, label, "", pitch - gap);
  SetTextAlign(hdc, TA_BASELINE);
  DrawHeaderText(hdc, 0, 0, diskLine.c_str());
  const int diskEnd = HeaderTextWidth(hdc, diskLine);

  // The lines of the top row of graphs stand highest, each right-aligned under
  // the right edge of its column's share of the page; the lines of the bottom
  // row share the disk line's baseline.
  const int perPage = layout.GridColumns * layout.GridRows;
  int row = layout.GridRows - 1;
  int column = 0;
  for (int s = layout.PageFirst; s < layout.PageFirst + perPage && s < App.SelectedCount; ++s) {
    const char* fileName = SelectedFile(s);
    ++column;
    const int right = column * pitch;
    int left = (column - 1) * pitch + (column > 1 ? gap : 0);
    if (column == 1 && row == 0) left = diskEnd + gap;
    const std::string line = FitHeaderLine(hdc, fileName, FileDateText(fileName), right - left);
    SetTextAlign(hdc, TA_BASELINE | TA_RIGHT);
    DrawHeaderText(hdc, right, row * layout.HeaderFontHeight, line.c_str());
    if (column == layout.GridColumns) {
      column = 0;
      --row;
    }
  }
  layout.PageFirst += perPage;
}

namespace {

// The pages of the selection on a job under way, from a page of their own:
// the grid, each page's set-up with its text lines, one graph a cell and
// the NEWFRAME of every page. After a last page that the graphs filled, the
// layout's row stands at the grid's last (the caller sets up the page that
// follows); else the last page is sent.
void PrintSelectedPages(HWND mainWindow, HDC hdc) {
  PrintLayoutRecord& layout = PrintJob.PrintLayout;
  const PageGridSize grid = PageGrid(App.PanelChoice, Landscape());
  layout.GridColumns = grid.columns;
  layout.GridRows = grid.rows;
  layout.PageFirst = 0;
  StartPrintPage();
  ForgetBitmapReports();

  for (int i = 0; i < App.SelectedCount; ++i) {
    ComputeCellSize();
    App.TargetWidth = Drawing.MapWidth = layout.CellWidth;
    App.TargetHeight = Drawing.MapHeight = layout.CellHeight;
    SetWindowExt(hdc, layout.PageWidth, layout.PageHeight);
    SetViewportExt(hdc, layout.PageWidth, layout.PageHeight);
    SetViewportOrg(hdc, layout.CellX, layout.CellY);
    SetROP2(hdc, R2_COPYPEN);

    // The first selected file decides whether the whole selection is graphs
    // or bitmaps. A bitmap is stretched over its cell on the printer.
    const char* fileName = SelectedFile(i);
    bool drawn = false;
    if (IsBitmapName(CurrentFile())) {
      // A bitmap that could not be read is no longer held after its message.
      drawn = DrawBitmapFile(mainWindow, hdc, fileName, 0, 0, layout.CellWidth, layout.CellHeight) != 0 &&
              LoadedBitmap.Block != nullptr;
    } else {
      drawn = RenderPic(hdc, fileName) == 1;
    }
    if (PrintCellDrawn != nullptr) PrintCellDrawn(i, drawn);

    layout.CellX = static_cast<std::int16_t>(
        layout.CellX + Truncate(static_cast<Extended>(layout.PageWidth) * kPitchShare / layout.GridColumns));
    ++layout.GridColumn;
    if (layout.GridColumn >= layout.GridColumns) {
      layout.CellX = Landscape() ? layout.PageHeight / 10 : layout.PageWidth / 10;
      layout.CellY =
          Truncate(layout.CellY + static_cast<Extended>(layout.PageHeight) * kPitchShare / layout.GridRows);
      layout.GridColumn = 0;
      ++layout.GridRow;
    }
    if (layout.GridRow >= layout.GridRows) {
      Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
      if (i + 1 < App.SelectedCount) StartPrintPage();
    }
  }
  if (App.GraphsPerPage != 0 && App.SelectedCount % App.GraphsPerPage != 0) {
    Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  }
}

}  // namespace

void PrintSelection(HWND mainWindow, bool (*nextSelection)()) {
  std::memset(&PrintJob.PrintDialogData, 0, sizeof PrintJob.PrintDialogData);
  PrintJob.PrintDialogData.lStructSize = kPrintDialogSize;
  PrintJob.PrintDialogData.hwndOwner = mainWindow;
  PrintJob.PrintDialogData.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;

  // The program leaves the printer's orientation to the user's choice in the
  // dialog's Setup, and reminds him of it every time.
  if (Landscape()) {
    MessageBox(mainWindow, "Choose SETUP in dialogbox\nSelect LANDSCAPE orientation", "Selection ", MB_OK);
  }
  // A job printed to a PDF file is proposed under the job's name.
  SetPrintDocumentName(kJobName);
  if (!PrintDlg(&PrintJob.PrintDialogData)) return;
  HDC hdc = PrintJob.PrintDialogData.hDC;

  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // The dialog has spoilt the splash picture. Without a main window (pictool)
  // there is none to redraw.
  if (mainWindow != nullptr) SendMessage(mainWindow, WM_PAINTSPLASH, 0, 0);

  Escape(hdc, STARTDOC, static_cast<int>(std::strlen(kJobName)), kJobName, nullptr);
  bool more = false;
  do {
    PrintSelectedPages(mainWindow, hdc);
    more = nextSelection != nullptr && nextSelection();
    // The set-up that follows a last full page draws its disk line on a
    // page that the job never sends; a selection that follows begins its
    // own page instead.
    if (PrintJob.PrintLayout.GridRow >= PrintJob.PrintLayout.GridRows && !more) StartPrintPage();
  } while (more);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);

  if (PrintJobEnded != nullptr) PrintJobEnded(hdc);
  if (PrintJob.PrintDialogData.hDevMode != nullptr) GlobalFree(PrintJob.PrintDialogData.hDevMode);
  if (PrintJob.PrintDialogData.hDevNames != nullptr) GlobalFree(PrintJob.PrintDialogData.hDevNames);
  DeleteDC(hdc);
  PrintJob.PrintDialogData.hDC = nullptr;
}

void PrintCommand(HWND mainWindow) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (App.FilesChosen != 0) {
    PrintSelection(mainWindow);
  } else {
    MessageBox(mainWindow, "No File(s) Selected", "Printer ", MB_ICONERROR);
  }
  SetCursor(previous);
}
