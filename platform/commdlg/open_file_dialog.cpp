// COMMDLG's open-file dialog (GetOpenFileName) on Qt's file dialog, showing
// the disk as DOS names it.
#include "platform/commdlg/commdlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <cstring>
#include <string>
#include <vector>

#include "platform/commdlg/commdlg_internal.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/name_order.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

using namespace commdlg_internal;

namespace {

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
  // (platform/kernel/name_order.h), so that the two lists of the program
  // agree. The other columns (size, type, date) sort by their values,
  // folders still first.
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

}  // namespace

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
