// pictool sheet: the Print command's job without a window, to a PDF file or,
// with --trace, on the recording device context with its log on standard
// output.
//
// The desktop program prints what the selection names: names in the current
// directory as Select lists them (8.3 names in upper case, every other name
// whole, as it stands on the disk). The files of the command line may lie
// anywhere, so the job runs in a directory of its own where each file
// appears under such a name: its own, when Select would list it and no
// earlier file of the job took it; otherwise a short alias as DOS makes them
// (DISK19~1.PIC), for two files of one name from two folders or a name that
// no DOS path can spell. The header lines show these names with the files'
// own dates and times.
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/panel_choices.h"
#include "bitmap/bitmap.h"
#include "files/files.h"
#include "pic/atomic_file.h"
#include "pic/temporary_files.h"
#include "platform/automation.h"
#include "platform/windows.h"
#include "print/print_job.h"
#include "tools/pictool/pictool.h"

namespace {

constexpr int kLabelLength = 11;  // a DOS volume label holds 11 characters

std::string JobLog;
bool JobRan = false;
// Whether the file of each cell was drawn, by its index in the selection.
std::vector<bool> CellsDrawn;

void KeepJobLog(HDC printer) {
  JobRan = true;
  JobLog = RecordingLog(printer);
}

void NoteCell(int selection, bool drawn) {
  if (selection >= 0 && static_cast<std::size_t>(selection) < CellsDrawn.size())
    CellsDrawn[selection] = drawn;
}

// Tells of every file of the job that was not drawn, after the whole job:
// a graph as render tells of it, a bitmap after the reader's own message,
// which does not name it. True when every file was drawn.
bool ReportCellsNotDrawn(const std::vector<std::string>& files, bool bitmaps) {
  bool all = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i < CellsDrawn.size() && CellsDrawn[i]) continue;
    all = false;
    // A graph that passes the check now changed while it was printed.
    if (bitmaps || CheckPicFile(files[i])) PictoolMessage("pictool: %s: cannot be drawn\n", files[i].c_str());
  }
  return all;
}

bool IsDosNameCharacter(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || QStringLiteral("!#$%&'()-@^_`{}~").contains(c);
}

QString DosCharacters(const QString& text) {
  QString kept;
  for (QChar c : text.toUpper()) {
    if (IsDosNameCharacter(c)) kept += c;
  }
  return kept;
}

// The 8.3 name under which a file takes part in the job, unique among taken:
// its own in upper case when it is an 8.3 name as the DOS search has it,
// else an alias.
QString ShortName(const std::string& hostName, QSet<QString>* taken) {
  const QString fileName = QString::fromLatin1(hostName.data(), static_cast<qsizetype>(hostName.size()));
  const int dot = fileName.lastIndexOf('.');
  const QString stem = dot > 0 ? fileName.left(dot) : fileName;
  const QString extension = dot > 0 ? fileName.mid(dot + 1) : QString();
  const QString cleanStem = DosCharacters(stem);
  const QString cleanExtension = DosCharacters(extension).left(3);
  const QString dottedExtension = cleanExtension.isEmpty() ? QString() : "." + cleanExtension;

  if (DosFitsName(hostName.c_str()) && !taken->contains(cleanStem + dottedExtension)) {
    taken->insert(cleanStem + dottedExtension);
    return cleanStem + dottedExtension;
  }
  const QString base = cleanStem.isEmpty() ? QStringLiteral("FILE") : cleanStem;
  for (int n = 1;; ++n) {
    const QString tail = "~" + QString::number(n);
    const QString name = base.left(8 - tail.size()) + tail + dottedExtension;
    if (!taken->contains(name)) {
      taken->insert(name);
      return name;
    }
  }
}

// The name under which a file takes part in the job, unique among taken
// without regard to case, as DOS finds names: its own name when Select
// would list it as it stands (in UTF-8, and short enough for the file
// table), else its short alias. Each byte of a name that is not UTF-8 counts
// as one character, so the bytes that are no DOS name characters drop out of
// the alias, whatever they encode.
QString JobName(const std::string& base, QSet<QString>* taken) {
  const QString whole = QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size()));
  const bool isUtf8 = whole.toUtf8().toStdString() == base;
  if (isUtf8 && base.size() < static_cast<std::size_t>(FILE_NAME_SIZE) && DosLongNameListed(base.c_str())) {
    const QString listed = DosFitsName(base.c_str()) ? whole.toUpper() : whole;
    if (!taken->contains(listed.toUpper())) {
      taken->insert(listed.toUpper());
      return listed;
    }
  }
  return ShortName(base, taken);
}

// The job's directory as the current one, for as long as the job runs. The
// start directory comes back also when the job ends in an exception (memory
// that ran out): the new sheet beside OUT is named from there.
class JobDirectory {
 public:
  explicit JobDirectory(const QString& path) : start_(QDir::currentPath()) { QDir::setCurrent(path); }
  ~JobDirectory() { QDir::setCurrent(start_); }
  JobDirectory(const JobDirectory&) = delete;
  JobDirectory& operator=(const JobDirectory&) = delete;

 private:
  QString start_;
};

// The job's own folder, under the folder for temporary files, with a link
// for each file of the job. The folder and its links are known to the
// signal handler (pic/temporary_files.h) while they exist, so that an
// interrupted job leaves nothing behind either.
class JobFolder {
 public:
  JobFolder() {
    std::string pattern = QFile::encodeName(QDir::tempPath()).toStdString() + "/pictool-job-XXXXXX";
    TemporaryCreation creation;
    if (!creation.MayCreate()) return;
    if (::mkdtemp(pattern.data()) == nullptr) {
      error_ = errno;
      return;
    }
    path_ = pattern;
    folderSlot_ = RegisterTemporary(path_.c_str(), TemporaryKind::Folder);
  }
  ~JobFolder() {
    for (std::size_t i = 0; i < links_.size(); ++i) {
      ::unlink(links_[i].c_str());
      ForgetTemporary(linkSlots_[i]);
    }
    if (!path_.empty()) {
      ::rmdir(path_.c_str());
      ForgetTemporary(folderSlot_);
    }
  }
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  bool IsValid() const { return !path_.empty(); }
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

  // A link named name in the folder that leads to target.
  bool Place(const std::string& target, const std::string& name) {
    const std::string link = path_ + "/" + name;
    TemporaryCreation creation;
    if (!creation.MayCreate() || ::symlink(target.c_str(), link.c_str()) != 0) return false;
    links_.push_back(link);
    linkSlots_.push_back(RegisterTemporary(link.c_str(), TemporaryKind::File));
    return true;
  }

 private:
  std::string path_;
  int error_ = EINTR;
  int folderSlot_ = -1;
  std::vector<std::string> links_;
  std::vector<int> linkSlots_;
};

}  // namespace

int PictoolSheet(const std::vector<std::string>& args, const PictoolOptions& options, bool trace) {
  std::string out;
  std::vector<std::string> files(args.begin(), args.end());
  if (!trace) {
    if (files.empty()) return PictoolUsage("sheet needs OUT.pdf");
    out = files.front();
    files.erase(files.begin());
    if (out.size() < 4 || QString::fromLatin1(out.substr(out.size() - 4).c_str()).toLower() != ".pdf") {
      return PictoolUsage("sheet: OUT must end in .pdf");
    }
  }
  if (files.empty()) return PictoolUsage("sheet needs at least one FILE");
  if (options.haveLabel && options.label.size() > static_cast<std::size_t>(kLabelLength)) {
    return PictoolUsage("--label holds at most 11 characters");
  }
  // File names are bytes: they are looked at and linked as they stand,
  // whatever their encoding.
  for (const std::string& file : files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      return PictoolUsage("no such file " + file);
  }
  // The files are printed in the order in which Select lists them, by their
  // names (platform/name_order.h); files of one name, in any case, keep the
  // order given, and so the names the job gives them.
  auto baseName = [](const std::string& file) {
    const std::size_t slash = file.rfind('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  };
  std::stable_sort(files.begin(), files.end(), [&baseName](const std::string& a, const std::string& b) {
    return CompareNamesNaturally(baseName(a).c_str(), baseName(b).c_str()) < 0;
  });
  // The sheet is written into a new file that replaces OUT only when the
  // job has ended and the file is whole.
  AtomicFile output;
  if (!trace && (IsPictoolInput(out, files) || !OpenPictoolOutput(&output, out, AtomicNaming::User)))
    return PICTOOL_FAILED;

  if (!StartPictoolGui()) {
    PictoolMessage("pictool: %s: cannot be printed: %s\n", (trace ? files.front() : out).c_str(),
                   std::strerror(errno));
    return PICTOOL_FAILED;
  }

  if (options.haveLabel) {
    std::snprintf(App.VolumeLabel, sizeof App.VolumeLabel, "%s", options.label.c_str());
  } else {
    unsigned drive = 0;
    _dos_getdrive(&drive);
    App.VolumeLabel[0] = '\0';
    ReadVolumeLabel(static_cast<int>(drive), App.VolumeLabel);
  }

  JobFolder jobDirectory;
  if (!jobDirectory.IsValid()) {
    PictoolMessage("pictool: cannot make a directory for the job: %s\n", std::strerror(jobDirectory.Error()));
    return PICTOOL_FAILED;
  }
  QSet<QString> taken;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Each byte of the name as one character: the bytes that are no DOS
    // name characters drop out of the short name, whatever they encode.
    const std::string& file = files[i];
    const std::size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const QString name = JobName(base, &taken);
    char* real = ::realpath(file.c_str(), nullptr);
    const bool placed = real != nullptr && jobDirectory.Place(real, name.toUtf8().toStdString());
    std::free(real);
    if (!placed) {
      PictoolMessage("pictool: cannot place %s in the job's directory\n", file.c_str());
      return PICTOOL_FAILED;
    }
    SetFileTableEntry(static_cast<int>(i), name.toUtf8().toStdString());
    App.Selection.push_back(static_cast<int>(i));
  }
  App.SelectedCount = static_cast<int>(files.size());
  App.FilesChosen = 1;
  App.PanelChoice = static_cast<std::int16_t>(PANEL_PER_PAGE_BASE + options.perPage);
  App.GraphsPerPage = static_cast<std::int16_t>(options.perPage);
  App.Orientation = options.landscape ? PANEL_LANDSCAPE : PANEL_PORTRAIT;

  automation::PrintAnswer answer;
  if (trace) {
    answer.device = automation::PrintAnswer::Device::Recording;
  } else {
    answer.device = automation::PrintAnswer::Device::Pdf;
    answer.path = output.WriterPath();
  }
  answer.pageWidth = options.pageWidth;
  answer.pageHeight = options.pageHeight;
  answer.landscape = options.landscape;
  automation::UseConsole(answer);

  JobRan = false;
  JobLog.clear();
  CellsDrawn.assign(files.size(), false);
  {
    JobDirectory current(QFile::decodeName(jobDirectory.Path().c_str()));
    PrintJobEnded = KeepJobLog;
    PrintCellDrawn = NoteCell;
    PrintSelection(nullptr);
    PrintJobEnded = nullptr;
    PrintCellDrawn = nullptr;
  }

  if (!JobRan) return PICTOOL_FAILED;
  // The sheet holds what could be drawn; a file that could not be is a
  // failure all the same, as render fails on it.
  const bool allDrawn = ReportCellsNotDrawn(files, IsBitmapName(SelectedFile(0)));
  if (trace) {
    std::fwrite(JobLog.data(), 1, JobLog.size(), stdout);
    std::fflush(stdout);
    return allDrawn ? PICTOOL_OK : PICTOOL_FAILED;
  }
  if (!CommitPictoolOutput(&output, out, PictoolPicture::Pdf)) return PICTOOL_FAILED;
  return allDrawn ? PICTOOL_OK : PICTOOL_FAILED;
}
