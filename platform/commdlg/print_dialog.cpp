// COMMDLG's print dialog (PrintDlg) on Qt's print dialog: the printer's
// device context and the DEVMODE and DEVNAMES blocks that describe it.
#include "platform/commdlg/commdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/commdlg/commdlg_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

using namespace commdlg_internal;

namespace {

constexpr int kPrinterDpi = 300;
// The PDF printer's page: A4 at 300 dots per inch.
constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;
// What a printer's paper keeps around its printable area: a sixth of an
// inch on every side, the margin of common laser printers. The PDF printer
// keeps it too, so that nothing is printed at the sheet's very edge.
constexpr int kPrinterMargin = 50;

#pragma pack(push, 1)
// The printer's settings as Windows 3.1 handed them back (DEVMODE).
struct DeviceMode {
  char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  std::int16_t dmOrientation;
  std::int16_t dmPaperSize;
  std::int16_t dmPaperLength;
  std::int16_t dmPaperWidth;
  std::int16_t dmScale;
  std::int16_t dmCopies;
  std::int16_t dmDefaultSource;
  std::int16_t dmPrintQuality;
  std::int16_t dmColor;
  std::int16_t dmDuplex;
};
// Driver, device and port names (DEVNAMES): offsets, then the strings.
struct DeviceNames {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
  char strings[1];
};
#pragma pack(pop)

constexpr std::int16_t DMORIENT_PORTRAIT = 1;
constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
constexpr std::int16_t DMPAPER_A4 = 9;
constexpr DWORD DM_ORIENTATION = 0x0001;
constexpr DWORD DM_PAPERSIZE = 0x0002;
constexpr DWORD DM_COPIES = 0x0100;
constexpr DWORD DM_PRINTQUALITY = 0x0400;

// A block of at least size bytes: the one given when it is large enough,
// else a new one (the old one freed).
HGLOBAL BlockOfSize(HGLOBAL given, DWORD size) {
  if (given != nullptr) {
    if (GlobalSize(given) >= size) return given;
    GlobalFree(given);
  }
  return GlobalAlloc(GHND, size);
}

void FillDeviceBlocks(PRINTDLG* request, const std::string& device, const std::string& port, bool landscape,
                      int copies) {
  request->hDevMode = BlockOfSize(request->hDevMode, sizeof(DeviceMode));
  if (auto* mode = static_cast<DeviceMode*>(GlobalLock(request->hDevMode))) {
    std::memset(mode, 0, sizeof *mode);
    CopyText(mode->dmDeviceName, sizeof mode->dmDeviceName, device);
    mode->dmSpecVersion = 0x30A;
    mode->dmSize = sizeof(DeviceMode);
    mode->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY;
    mode->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode->dmPaperSize = DMPAPER_A4;
    mode->dmCopies = static_cast<std::int16_t>(std::max(copies, 1));
    mode->dmPrintQuality = kPrinterDpi;
    GlobalUnlock(request->hDevMode);
  }
  const std::string driver = "CUPS";
  DWORD size = static_cast<DWORD>(8 + driver.size() + 1 + device.size() + 1 + port.size() + 1);
  request->hDevNames = BlockOfSize(request->hDevNames, size);
  if (auto* names = static_cast<DeviceNames*>(GlobalLock(request->hDevNames))) {
    char* base = reinterpret_cast<char*>(names);
    WORD offset = 8;
    names->wDriverOffset = offset;
    std::memcpy(base + offset, driver.c_str(), driver.size() + 1);
    offset = static_cast<WORD>(offset + driver.size() + 1);
    names->wDeviceOffset = offset;
    std::memcpy(base + offset, device.c_str(), device.size() + 1);
    offset = static_cast<WORD>(offset + device.size() + 1);
    names->wOutputOffset = offset;
    std::memcpy(base + offset, port.c_str(), port.size() + 1);
    names->wDefault = 0;
    GlobalUnlock(request->hDevNames);
  }
}

// A printer for a CUPS queue ("" for the default) at 300 dots per inch, or
// nullptr when there is no such printer. Qt gives a printer asked for by a
// name it does not know the default printer instead, so the name that the
// printer ends up with must be the one asked for.
std::unique_ptr<QPrinter> PrinterFor(const std::string& queue, bool landscape) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  const QString name = QString::fromLocal8Bit(queue.c_str());
  if (!name.isEmpty()) printer->setPrinterName(name);
  printer->setResolution(kPrinterDpi);
  printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!printer->isValid() || printer->outputFormat() != QPrinter::NativeFormat ||
      printer->printerName().isEmpty())
    return nullptr;
  if (!name.isEmpty() && printer->printerName() != name) return nullptr;
  return printer;
}

// The print dialog answered without a user: the automation's step or
// pictool's options. The device context is made only when the request asks
// for it: a printer's would print a blank page, and a PDF file's would
// overwrite the file, when it is deleted unused.
BOOL AnswerPrintDlg(PRINTDLG* request, const automation::PrintAnswer& answer) {
  using Device = automation::PrintAnswer::Device;
  int width = answer.pageWidth, height = answer.pageHeight;
  bool defaultPage = width <= 0 || height <= 0;
  // The page is the printable area of an A4 sheet, inside the margin that
  // a printer cannot reach, unless the answer gives its own.
  if (defaultPage) {
    width = (answer.landscape ? kA4Height : kA4Width) - 2 * kPrinterMargin;
    height = (answer.landscape ? kA4Width : kA4Height) - 2 * kPrinterMargin;
  }
  const bool wantDc = (request->Flags & PD_RETURNDC) != 0;
  HDC hdc = nullptr;
  std::string device, port;
  switch (answer.device) {
    case Device::Recording:
      if (wantDc) hdc = CreateRecordingDC(width, height);
      device = "Recording";
      port = "NUL:";
      break;
    case Device::Pdf:
      if (answer.path.empty()) return Failed(PDERR_PRINTERNOTFOUND);
      if (wantDc) hdc = CreatePdfDC(answer.path.c_str(), width, height, kPrinterMargin);
      device = "PDF";
      port = answer.path;
      break;
    case Device::Printer: {
      std::unique_ptr<QPrinter> printer = PrinterFor(answer.printerName, answer.landscape);
      if (printer == nullptr)
        return Failed(answer.printerName.empty() ? PDERR_NODEFAULTPRN : PDERR_PRINTERNOTFOUND);
      device = printer->printerName().toLocal8Bit().toStdString();
      port = device;
      if (wantDc) hdc = CreatePrinterDC(printer.release());
      break;
    }
  }
  if (wantDc && hdc == nullptr) return Failed(PDERR_CREATEICFAILURE);
  FillDeviceBlocks(request, device, port, answer.landscape, 1);
  request->nCopies = 1;
  request->hDC = hdc;
  LastError = 0;
  return TRUE;
}

QString& PrintDocumentName() {
  static QString name;
  return name;
}

// The PDF file that the dialog proposes: the document's name in the current
// directory, where the program keeps its files, with any slash of the name
// made a dash so that the name stays one file name.
QString DefaultPdfFile() {
  QString name = PrintDocumentName();
  if (name.isEmpty()) name = QCoreApplication::applicationName();
  if (name.isEmpty()) name = QStringLiteral("print");
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  return QDir::current().absoluteFilePath(name + QStringLiteral(".pdf"));
}

// Qt's print dialog as the program knows the print dialog of Windows 3.1:
// page range and selection can be chosen only when the request allows them
// (Qt's own options leave "Pages from" open), the button for the printer's
// properties is "Setup...", which the program's landscape advice names, and
// a PDF file is proposed in the current directory. Qt sets its widgets up
// anew when it shows the dialog and when the printer changes, so the dialog
// is dressed after each.
class PrintDialog : public QPrintDialog {
 public:
  PrintDialog(QPrinter* printer, QWidget* parent, DWORD flags)
      : QPrintDialog(printer, parent), flags_(flags) {
    setWindowTitle("Print");
    setOption(QAbstractPrintDialog::PrintSelection,
              (flags & PD_NOSELECTION) == 0 && (flags & PD_SELECTION) != 0);
    setOption(QAbstractPrintDialog::PrintPageRange, (flags & PD_NOPAGENUMS) == 0);
    if (auto* printers = findChild<QComboBox*>("printers")) {
      connect(printers, &QComboBox::currentIndexChanged, this, [this] { Dress(); });
    }
    // A file that the user typed or picked is theirs; any other is Qt's own
    // proposal (print.pdf in the home folder), which gives way to ours.
    if (auto* file = findChild<QLineEdit*>("filename")) {
      connect(file, &QLineEdit::textEdited, this, [this] { fileChosen_ = true; });
    }
    if (auto* browse = findChild<QAbstractButton*>("fileBrowser")) {
      connect(browse, &QAbstractButton::clicked, this, [this] { fileChosen_ = true; });
    }
  }

  void setVisible(bool visible) override {
    QPrintDialog::setVisible(visible);
    if (visible) Dress();
  }

 private:
  void Dress() {
    // A choice that is taken away must not stay chosen: "Print all" then is.
    bool choiceTakenAway = false;
    auto disable = [&](const char* name) {
      if (auto* widget = findChild<QWidget*>(name)) {
        widget->setEnabled(false);
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && button->isChecked())
          choiceTakenAway = true;
      }
    };
    if ((flags_ & PD_NOPAGENUMS) != 0) {
      for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"})
        disable(name);
    }
    if ((flags_ & PD_NOSELECTION) != 0 || (flags_ & PD_SELECTION) == 0) disable("printSelection");
    disable("printCurrentPage");
    if (choiceTakenAway) {
      if (auto* all = findChild<QAbstractButton*>("printAll")) all->setChecked(true);
    }
    if (auto* properties = findChild<QPushButton*>("properties")) properties->setText("&Setup...");
    if (auto* file = findChild<QLineEdit*>("filename")) {
      if (!fileChosen_ || file->text().isEmpty() || file->text().endsWith(QLatin1Char('/')))
        file->setText(DefaultPdfFile());
    }
  }

  DWORD flags_;
  bool fileChosen_ = false;
};

}  // namespace

BOOL PrintDlg(PRINTDLG* request) {
  if (request == nullptr) return Failed(CDERR_INITIALIZATION);
  request->hDC = nullptr;
  if (automation::Console()) return AnswerPrintDlg(request, automation::ConsolePrintAnswer());
  if (automation::Active()) {
    const automation::Script::Step* step = automation::TakeStep(automation::Script::Step::Kind::Print, "");
    if (step == nullptr || step->cancel) return Cancelled();
    return AnswerPrintDlg(request, step->print);
  }
  if (qApp == nullptr) return Failed(CDERR_INITIALIZATION);

  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setResolution(kPrinterDpi);
  PrintDialog dialog(printer.get(), OwnerWidget(request->hwndOwner), request->Flags);
  if (dialog.exec() != QDialog::Accepted) return Cancelled();

  // The orientation is the one the user picked in the dialog; the program
  // never sets it.
  bool landscape = printer->pageLayout().orientation() == QPageLayout::Landscape;
  bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
  std::string device = toFile ? "PDF" : printer->printerName().toLocal8Bit().toStdString();
  std::string port = toFile ? printer->outputFileName().toLocal8Bit().toStdString() : device;
  FillDeviceBlocks(request, device, port, landscape, printer->copyCount());
  request->nCopies = static_cast<WORD>(std::max(printer->copyCount(), 1));
  if ((request->Flags & PD_RETURNDC) != 0) {
    request->hDC = CreatePrinterDC(printer.release());
    if (request->hDC == nullptr) return Failed(PDERR_CREATEICFAILURE);
  }
  LastError = 0;
  return TRUE;
}

void SetPrintDocumentName(LPCSTR name) {
  PrintDocumentName() = QString::fromUtf8(name != nullptr ? name : "");
}
