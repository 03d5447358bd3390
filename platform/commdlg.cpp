// COMMDLG: the font, open-file and print dialogs on Qt's standard dialogs,
// and the extended error code that tells a cancel from a failure.
//
// Under the automation each dialog takes the script's next step instead of
// opening (a font, a path, a print answer); pictool answers the print dialog
// from its command line. Otherwise Qt's own dialogs run modally, as the
// common dialogs of Windows did.
#include "platform/commdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation_internal.h"
#include "platform/dos.h"
#include "platform/name_order.h"
#include "platform/font_mapper.h"
#include "platform/gdi_internal.h"
#include "platform/kernel.h"
#include "platform/user_internal.h"

namespace {

DWORD LastError = 0;

BOOL Cancelled() {
  LastError = 0;
  return FALSE;
}

BOOL Failed(DWORD code) {
  LastError = code;
  return FALSE;
}

QWidget* OwnerWidget(HWND owner) { return owner != nullptr ? WidgetOfWindow(owner) : nullptr; }

void CopyText(char* dest, size_t room, const std::string& text) {
  if (dest == nullptr || room == 0) return;
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// ---- Font -------------------------------------------------------------
//
// The dialog opens on the font that the LOGFONT describes as the GDI would
// draw it: the family that the font mapper finds for its face, its weight,
// and the point size of the characters that its height gives (a positive
// lfHeight is a cell height, a negative one the character height itself).
// OK without a change leaves the LOGFONT exactly as it was, face name
// included, although the dialog shows the family that stands in for it.
// A changed choice is written as Windows' dialog writes it: the character
// height of the point size at the screen's resolution as a negative
// lfHeight, no width, no escapement, the weight, the effects, and the face
// (the LOGFONT's own face name when the family stayed the one it maps to).

using automation::FontChoice;

// The resolution at which the screen's device contexts measure, their
// LOGPIXELSY: point sizes become pixel heights at it.
constexpr int kScreenDpi = 96;

// A face name as UTF-8, cut to the LOGFONT's 31 bytes without splitting a
// character (lstrcpyn), the rest of the field zero.
void CopyFaceName(char* dest, const std::string& face) {
  std::memset(dest, 0, LF_FACESIZE);
  lstrcpyn(dest, face.c_str(), LF_FACESIZE);
}

std::string FaceOf(const LOGFONT& lf) {
  return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

// What the dialog shows when it opens.
FontChoice InitialChoice(const CHOOSEFONT& request) {
  FontChoice choice;
  if ((request.Flags & CF_INITTOLOGFONTSTRUCT) == 0) {
    choice.family = MapFontFace(QString()).toStdString();
    return choice;
  }
  const LOGFONT& lf = *request.lpLogFont;
  choice.family = MapFontFace(QString::fromUtf8(FaceOf(lf).c_str()), lf.lfPitchAndFamily).toStdString();
  choice.weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  choice.italic = lf.lfItalic != 0;
  choice.underline = lf.lfUnderline != 0;
  choice.strikeOut = lf.lfStrikeOut != 0;
  const int pixels = gdi::RealizeFont(lf, 1.0, 1.0, kScreenDpi).pixelSize();
  choice.pointSize = std::max(1, static_cast<int>(std::lround(pixels * 72.0 / kScreenDpi)));
  return choice;
}

void WriteChoice(const FontChoice& chosen, const FontChoice& shown, CHOOSEFONT* request) {
  request->iPointSize = chosen.pointSize * 10;
  if (chosen == shown) return;
  LOGFONT* lf = request->lpLogFont;
  const bool sameFamily = chosen.family == shown.family && (request->Flags & CF_INITTOLOGFONTSTRUCT) != 0;
  const std::string face = sameFamily ? FaceOf(*lf) : chosen.family;
  if (face != FaceOf(*lf)) lf->lfPitchAndFamily = 0;
  lf->lfHeight = static_cast<std::int16_t>(-std::clamp(MulDiv(chosen.pointSize, kScreenDpi, 72), 1, 32767));
  lf->lfWidth = 0;
  lf->lfEscapement = 0;
  lf->lfOrientation = 0;
  lf->lfWeight = static_cast<std::int16_t>(chosen.weight);
  lf->lfItalic = chosen.italic ? 1 : 0;
  lf->lfUnderline = chosen.underline ? 1 : 0;
  lf->lfStrikeOut = chosen.strikeOut ? 1 : 0;
  CopyFaceName(lf->lfFaceName, face);
}

QFont FontOfChoice(const FontChoice& choice) {
  QFont font(QString::fromStdString(choice.family));
  font.setPointSize(choice.pointSize);
  font.setWeight(static_cast<QFont::Weight>(choice.weight));
  font.setItalic(choice.italic);
  font.setUnderline(choice.underline);
  font.setStrikeOut(choice.strikeOut);
  return font;
}

FontChoice ChoiceOfFont(const QFont& font) {
  FontChoice choice;
  choice.family = font.family().toStdString();
  choice.weight = font.weight();
  choice.italic = font.italic();
  choice.underline = font.underline();
  choice.strikeOut = font.strikeOut();
  int points = font.pointSize();
  if (points <= 0 && font.pixelSize() > 0)
    points = static_cast<int>(std::lround(font.pixelSize() * 72.0 / kScreenDpi));
  choice.pointSize = std::max(1, points);
  return choice;
}

// ---- Open file --------------------------------------------------------

struct FilterPair {
  QString description;
  std::vector<std::string> patterns;  // DOS patterns, such as "*.PIC"
};

// lpstrFilter: pairs of zero-terminated strings, a description and a list
// of patterns separated by semicolons, ended by an empty string.
std::vector<FilterPair> ParseFilter(const char* filter) {
  std::vector<FilterPair> pairs;
  if (filter == nullptr) return pairs;
  const char* p = filter;
  while (*p != '\0') {
    FilterPair pair;
    pair.description = QString::fromLatin1(p);
    p += std::strlen(p) + 1;
    std::string list = p;
    p += list.size() + 1;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string pattern = list.substr(start, end - start);
      pattern.erase(0, pattern.find_first_not_of(' '));
      while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
      if (!pattern.empty()) pair.patterns.push_back(pattern);
      start = end + 1;
    }
    pairs.push_back(pair);
    if (list.empty()) break;
  }
  return pairs;
}

// Shows directories and the files that the long-name search lists and that
// fit one of the patterns of the chosen filter, by its rules: without regard
// to case, "*.*" for every name.
class DosFilterModel : public QSortFilterProxyModel {
 public:
  void SetPatterns(const std::vector<std::string>& patterns) {
    patterns_ = patterns;
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr) return true;
    QModelIndex index = files->index(row, 0, parent);
    if (files->isDir(index)) return true;
    QByteArray name = files->fileName(index).toLocal8Bit();
    if (!DosLongNameListed(name.constData())) return false;
    for (const std::string& pattern : patterns_) {
      if (DosLongNameMatches(pattern.c_str(), name.constData())) return true;
    }
    return false;
  }

  // Folders first, then the names in the order of the Select list
  // (platform/name_order.h), so that the two lists of the program agree.
  // The other columns (size, type, date) sort by their values, folders
  // still first.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr) return QSortFilterProxyModel::lessThan(left, right);
    const bool leftFolder = files->isDir(left);
    const bool rightFolder = files->isDir(right);
    if (leftFolder != rightFolder) return leftFolder;
    const QByteArray leftName = files->fileName(left).toLocal8Bit();
    const QByteArray rightName = files->fileName(right).toLocal8Bit();
    if (left.column() != 0) {
      if (QSortFilterProxyModel::lessThan(left, right)) return true;
      if (QSortFilterProxyModel::lessThan(right, left)) return false;
    }
    return CompareNamesNaturally(leftName.constData(), rightName.constData()) < 0;
  }

 private:
  std::vector<std::string> patterns_;
};

bool HasExtension(const std::string& name) { return name.find('.') != std::string::npos; }

std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? (path.size() >= 2 && path[1] == ':' ? path.substr(2) : path)
                                    : path.substr(slash + 1);
}

std::string WithDefaultExtension(std::string path, const char* defaultExtension) {
  if (defaultExtension == nullptr || defaultExtension[0] == '\0') return path;
  std::string name = LastComponent(path);
  if (!name.empty() && !HasExtension(name)) path += std::string(".") + defaultExtension;
  return path;
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Why the dialog would refuse a chosen file, in the words of Windows' own
// dialog; "" when it takes it. A long name is taken whole; a name that a
// DOS path cannot carry is not valid.
std::string RefusalOf(const std::string& hostPath, DWORD flags) {
  QFileInfo info(QString::fromLocal8Bit(hostPath.c_str()));
  std::string name = hostPath.substr(hostPath.rfind('/') + 1);
  if (!DosCanNameHostFile(name.c_str())) return name + "\nThis filename is not valid.";
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 && !QFileInfo(info.path()).isDir()) {
    return name + "\nPath does not exist.\nPlease verify the correct path was given.";
  }
  if ((flags & OFN_FILEMUSTEXIST) != 0 && !info.isFile()) {
    return name + "\nFile not found.\nPlease verify the correct filename was given.";
  }
  if (info.isDir()) return name + "\nThis filename is not valid.";
  return "";
}

// The dialog's answer: the file as a DOS path in lpstrFile, with the
// offsets of its name and extension, and its directory made current.
BOOL FinishOpen(OPENFILENAME* request, const std::string& hostPath) {
  std::string dosPath = HostToDosPath(hostPath);
  if (request->lpstrFile == nullptr || dosPath.size() + 1 > request->nMaxFile) {
    return Failed(FNERR_BUFFERTOOSMALL);
  }
  CopyText(request->lpstrFile, request->nMaxFile, dosPath);
  std::string name = LastComponent(dosPath);
  request->nFileOffset = static_cast<WORD>(dosPath.size() - name.size());
  size_t dot = name.rfind('.');
  request->nFileExtension =
      static_cast<WORD>(request->nFileOffset + (dot == std::string::npos ? name.size() : dot + 1));
  if (request->lpstrFileTitle != nullptr) CopyText(request->lpstrFileTitle, request->nMaxFileTitle, name);
  if ((request->Flags & OFN_NOCHANGEDIR) == 0) {
    std::string directory = ParentOf(hostPath);
    std::string dosDirectory = HostToDosPath(directory);
    if (dosDirectory.size() >= 2 && dosDirectory[1] == ':') {
      _chdir(dosDirectory.c_str());
      _chdrive(dosDirectory[0] - 'A' + 1);
    } else {
      _chdir(directory.c_str());
    }
  }
  LastError = 0;
  return TRUE;
}

// A typed name is taken relative to the directory the dialog shows.
std::string TypedToHost(const std::string& typed, const char* initialDirectory) {
  bool relative =
      !typed.empty() && typed[0] != '\\' && typed[0] != '/' && !(typed.size() >= 2 && typed[1] == ':');
  if (relative && initialDirectory != nullptr && initialDirectory[0] != '\0') {
    return DosToHostPath((std::string(initialDirectory) + "\\" + typed).c_str());
  }
  return DosToHostPath(typed.c_str());
}

// The detail view's size, type and date stand whole, however long their
// texts; the name takes what room is left. The dialog opens wide enough for
// a date and time and a name beside it.
void ShowColumnsWhole(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>("treeView");
  if (tree == nullptr) return;
  QHeaderView* header = tree->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column) {
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  QSize wide(dialog.fontMetrics().averageCharWidth() * 110, dialog.height());
  dialog.resize(wide.boundedTo(AvailableScreen().size()).expandedTo(dialog.size()));
}

class OpenDialog : public QFileDialog {
 public:
  OpenDialog(QWidget* parent, const QString& title, const OPENFILENAME* request)
      : QFileDialog(parent, title), request_(request) {}
  // Qt keeps the header's state in the settings that the file dialogs of
  // every Qt program share: there the columns go back to the user's sizing,
  // at the widths they had here.
  ~OpenDialog() override {
    if (auto* tree = findChild<QTreeView*>("treeView")) {
      QHeaderView* header = tree->header();
      for (int column = 0; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
      }
    }
  }

  // The host file that the user chose, the default extension added.
  std::string Chosen() const {
    QStringList files = selectedFiles();
    if (files.isEmpty()) return "";
    return WithDefaultExtension(files.first().toLocal8Bit().toStdString(), request_->lpstrDefExt);
  }

 protected:
  void accept() override {
    QStringList files = selectedFiles();
    if (files.isEmpty() || QFileInfo(files.first()).isDir()) {
      QFileDialog::accept();  // enters the directory
      // The folder's name has been used: what the user types next is a name
      // in that folder, not more of the folder's name.
      if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) edit->clear();
      return;
    }
    std::string refusal = RefusalOf(Chosen(), request_->Flags);
    if (!refusal.empty()) {
      QMessageBox::warning(this, windowTitle(), QString::fromLocal8Bit(refusal.c_str()));
      return;
    }
    QFileDialog::accept();
  }

 private:
  const OPENFILENAME* request_;
};

// ---- Print ------------------------------------------------------------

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
      if (file->text().isEmpty() || file->text().endsWith(QLatin1Char('/'))) file->setText(DefaultPdfFile());
    }
  }

  DWORD flags_;
};

}  // namespace

// ---- The calls ------------------------------------------------------------

BOOL ChooseFont(CHOOSEFONT* request) {
  if (request == nullptr || request->lpLogFont == nullptr) return Failed(CDERR_INITIALIZATION);
  if (automation::Active()) {
    const automation::Script::Step* step =
        automation::TakeStep(automation::Script::Step::Kind::ChooseFont, "");
    if (step == nullptr) return Cancelled();
    if (step->pick) {
      const FontChoice shown = InitialChoice(*request);
      FontChoice chosen = shown;
      if (!step->pick(chosen)) return Cancelled();
      WriteChoice(chosen, shown, request);
      LastError = 0;
      return TRUE;
    }
    // A step that names the LOGFONT itself.
    if (!step->choose) return Cancelled();
    LOGFONT font = *request->lpLogFont;
    if (!step->choose(font)) return Cancelled();
    *request->lpLogFont = font;
    request->iPointSize = MulDiv(std::abs(font.lfHeight), 720, kScreenDpi);
    LastError = 0;
    return TRUE;
  }
  if (automation::Console() || qApp == nullptr) return Cancelled();

  QFontDialog dialog(FontOfChoice(InitialChoice(*request)), OwnerWidget(request->hwndOwner));
  dialog.setWindowTitle("Font");
  // What the dialog made of the font it was given is what the user sees;
  // OK with that unchanged is no change.
  const FontChoice shown = ChoiceOfFont(dialog.currentFont());
  if (dialog.exec() != QDialog::Accepted) return Cancelled();
  WriteChoice(ChoiceOfFont(dialog.selectedFont()), shown, request);
  LastError = 0;
  return TRUE;
}

BOOL GetOpenFileName(OPENFILENAME* request) {
  if (request == nullptr || request->lpstrFile == nullptr || request->nMaxFile == 0) {
    return Failed(CDERR_INITIALIZATION);
  }
  const std::string title = request->lpstrTitle != nullptr ? request->lpstrTitle : "Open";

  if (automation::Active()) {
    const automation::Script::Step* step =
        automation::TakeStep(automation::Script::Step::Kind::OpenFile, title);
    if (step == nullptr || step->path.empty()) return Cancelled();
    std::string typed = WithDefaultExtension(step->path, request->lpstrDefExt);
    std::string host = TypedToHost(typed, request->lpstrInitialDir);
    std::string refusal =
        host.empty() ? typed + "\nThis filename is not valid." : RefusalOf(host, request->Flags);
    if (!refusal.empty()) {
      // The real dialog would say so and stay open; a script has no second
      // try, so the run records it and the dialog counts as cancelled.
      automation::NoteFailure("open dialog refused \"" + step->path + "\": " + refusal);
      return Cancelled();
    }
    return FinishOpen(request, host);
  }
  if (automation::Console() || qApp == nullptr) return Cancelled();

  OpenDialog dialog(OwnerWidget(request->hwndOwner), QString::fromLocal8Bit(title.c_str()), request);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // A link to a graph is picked as itself, under its own name in its own
  // folder, not as the file it leads to.
  dialog.setOption(QFileDialog::DontResolveSymlinks);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((request->Flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
  ShowColumnsWhole(dialog);

  // Qt is given every filter with the pattern "*" and shows only the
  // description; the proxy does the matching by DOS's rules, so the
  // patterns stand exactly as the program gave them.
  std::vector<FilterPair> filters = ParseFilter(request->lpstrFilter);
  auto* model = new DosFilterModel;
  dialog.setProxyModel(model);
  QStringList names;
  for (const FilterPair& pair : filters) names << pair.description + " (*)";
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    size_t index =
        request->nFilterIndex >= 1 && request->nFilterIndex <= filters.size() ? request->nFilterIndex - 1 : 0;
    dialog.selectNameFilter(names[static_cast<int>(index)]);
    model->SetPatterns(filters[index].patterns);
    // The dialog names the filter by the text it shows, the description.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& shown) {
      int at = -1;
      for (size_t i = 0; i < filters.size() && at < 0; ++i) {
        if (shown == names[static_cast<int>(i)] || shown == filters[i].description) at = static_cast<int>(i);
      }
      if (at >= 0) {
        model->SetPatterns(filters[static_cast<size_t>(at)].patterns);
        request->nFilterIndex = static_cast<DWORD>(at + 1);
      }
    });
  } else {
    model->SetPatterns({"*.*"});
  }

  std::string directory = request->lpstrInitialDir != nullptr && request->lpstrInitialDir[0] != '\0'
                              ? DosToHostPath(request->lpstrInitialDir)
                              : QDir::currentPath().toLocal8Bit().toStdString();
  dialog.setDirectory(QString::fromLocal8Bit(directory.c_str()));
  // The name field starts with the last path that the program left in its
  // buffer.
  if (request->lpstrFile[0] != '\0') {
    std::string last = DosToHostPath(request->lpstrFile);
    if (!last.empty()) dialog.selectFile(QString::fromLocal8Bit(last.c_str()));
  }

  if (dialog.exec() != QDialog::Accepted) return Cancelled();
  std::string chosen = dialog.Chosen();
  if (chosen.empty()) return Cancelled();
  return FinishOpen(request, chosen);
}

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

DWORD CommDlgExtendedError() { return LastError; }

void SetPrintDocumentName(LPCSTR name) {
  PrintDocumentName() = QString::fromUtf8(name != nullptr ? name : "");
}
