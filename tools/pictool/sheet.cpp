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
//
// The graphs of a diskette image or archive are read into a private folder
// first, with their dates, and take part from there: each folder of the
// image a selection of its own, from a page of its own, with the image's
// label on its disk line.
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
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/panel_choices.h"
#include "base/atomic_file.h"
#include "base/private_folder.h"
#include "base/temporary_files.h"
#include "bitmap/bitmap.h"
#include "files/files.h"
#include "platform/user/script.h"
#include "platform/windows.h"
#include "print/print_job.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

namespace {

constexpr int kLabelLength = 11;  // a DOS volume label holds 11 characters

std::string JobLog;
bool JobRan = false;
// Whether the file of each cell was drawn, by its index in the job (the
// selection's index, after the files of the selections before it).
std::vector<bool> CellsDrawn;
std::size_t CellsBefore = 0;

void KeepJobLog(HDC printer) {
  JobRan = true;
  JobLog = RecordingLog(printer);
}

void NoteCell(int selection, bool drawn) {
  if (selection >= 0 && CellsBefore + static_cast<std::size_t>(selection) < CellsDrawn.size())
    CellsDrawn[CellsBefore + static_cast<std::size_t>(selection)] = drawn;
}

// Tells of every file of the job that was not drawn, after the whole job:
// a graph as render tells of it, a bitmap after the reader's own message,
// which does not name it. True when every file was drawn.
bool ReportCellsNotDrawn(const std::vector<std::string>& files, bool bitmaps, std::size_t first) {
  bool all = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (first + i < CellsDrawn.size() && CellsDrawn[first + i]) continue;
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
// for each file of the job. The folder is known to the signal handler as a
// whole (base/private_folder.h), so that an interrupted job leaves nothing
// behind however many files it links; a link goes as a link, never what
// it leads to.
class JobFolder {
 public:
  JobFolder() {
    if (!folder_.Make("pictool-job")) error_ = errno;
  }

  bool IsValid() const { return folder_.IsMade(); }
  int Error() const { return error_; }
  const std::string& Path() const { return folder_.Path(); }

  // A link named name in the folder that leads to target.
  bool Place(const std::string& target, const std::string& name) {
    const std::string link = folder_.Path() + "/" + name;
    TemporaryCreation creation;
    return creation.MayCreate() && ::symlink(target.c_str(), link.c_str()) == 0;
  }

 private:
  PrivateFolder folder_;
  int error_ = 0;
};

// One selection of the job: files that take part in it under the names of
// one directory, with the label of their disk. Each begins a page of its
// own.
struct SheetGroup {
  std::string label;               // the disk line's label
  std::vector<std::string> files;  // the host files, linked into the group's directory
  std::vector<std::string> shown;  // the files as the command line names them
  std::vector<std::string> bases;  // the names they take part under, before the job's rules
  std::vector<std::string> names;  // the names they take part under in the job
  std::string directory;           // where the job finds them
};

std::vector<SheetGroup> Groups;
std::size_t NextGroup = 0;

// A label as the program reads one off a disk: its 11 characters, trailing
// spaces included.
std::string DiskLabel(const std::string& label) {
  if (label.empty()) return "";
  std::string field = label.substr(0, kLabelLength);
  field.resize(kLabelLength, ' ');
  return field;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Starts a new group when the file belongs elsewhere than the last one.
SheetGroup& GroupFor(std::vector<SheetGroup>* groups, const std::string& key, std::string* lastKey,
                     const std::string& label) {
  if (groups->empty() || key != *lastKey) {
    groups->push_back(SheetGroup{label, {}, {}, {}, {}, {}});
    *lastKey = key;
  }
  return groups->back();
}

// The groups of the command's files: a run of files of no image with the
// label the command gives; each folder of an image with its label, its
// graphs as Select lists them (platform/kernel/name_order.h). False
// when an image or a file in one could not be read (what could be read is
// still in the groups).
bool SheetGroups(const std::vector<std::string>& args, const std::string& plainLabel,
                 std::vector<SheetGroup>* groups) {
  bool all = true;
  std::string lastKey;
  for (const std::string& arg : args) {
    std::string imagePath, inside;
    const bool member = SplitImageMember(arg, &imagePath, &inside);
    if (!member && !IsImageArgument(arg)) {
      GroupFor(groups, "", &lastKey, plainLabel).files.push_back(arg);
      groups->back().shown.push_back(arg);
      groups->back().bases.push_back(BaseName(arg));
      continue;
    }
    if (!member) imagePath = arg;
    DiskImage image;
    if (!image.Open(imagePath)) {
      PictoolMessage("pictool: %s: %s\n", imagePath.c_str(), image.Error().c_str());
      all = false;
      continue;
    }
    std::vector<std::size_t> wanted;
    if (member) {
      const long index = image.Find(inside);
      if (index < 0 || image.Entries()[static_cast<std::size_t>(index)].folder) {
        PictoolMessage("pictool: %s: %s\n", arg.c_str(),
                       index < 0 ? "no such file in the image" : "is a folder");
        all = false;
        continue;
      }
      wanted.push_back(static_cast<std::size_t>(index));
    } else {
      for (std::size_t i = 0; i < image.Entries().size(); ++i) {
        if (!image.Entries()[i].folder && IsGraphName(image.Entries()[i].path)) wanted.push_back(i);
      }
      // Folder by folder in the order of the disk, each sorted by name.
      std::vector<std::string> folders;
      for (std::size_t i : wanted) {
        const std::string folder = FolderOf(image.Entries()[i].path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
      }
      std::stable_sort(wanted.begin(), wanted.end(), [&](std::size_t a, std::size_t b) {
        const std::string& pa = image.Entries()[a].path;
        const std::string& pb = image.Entries()[b].path;
        const auto fa = std::find(folders.begin(), folders.end(), FolderOf(pa));
        const auto fb = std::find(folders.begin(), folders.end(), FolderOf(pb));
        if (fa != fb) return fa < fb;
        return CompareNamesNaturally(AsciiUpper(BaseName(pa)).c_str(), AsciiUpper(BaseName(pb)).c_str()) < 0;
      });
    }
    std::vector<std::string> names;
    if (!ReadImageFiles(imagePath, image, wanted, &names)) all = false;
    for (const std::string& name : names) {
      std::string ignored, path;
      SplitImageMember(name, &ignored, &path);
      GroupFor(groups, imagePath + "::" + FolderOf(path), &lastKey, DiskLabel(image.Label()))
          .files.push_back(StagedCopy(name));
      groups->back().shown.push_back(name);
      groups->back().bases.push_back(BaseName(path));
    }
  }
  return all;
}

// Links the files of a group into a job folder of its own (made into
// folders, each known to the signal handler with its links), under the
// names that they take part under.
bool PlaceGroup(SheetGroup* group, std::vector<std::unique_ptr<JobFolder>>* folders) {
  QSet<QString> taken;
  for (const std::string& base : group->bases)
    group->names.push_back(JobName(base, &taken).toUtf8().toStdString());
  // The files read out of one folder of an image stand in a folder of
  // their own under their own 8.3 names already: the job finds them there.
  const std::string folder = FolderOf(group->files.front());
  bool inPlace = !folder.empty();
  for (std::size_t i = 0; i < group->files.size() && inPlace; ++i) {
    inPlace = FolderOf(group->files[i]) == folder && BaseName(group->files[i]) == group->names[i] &&
              StagedCopy(group->shown[i]) == group->files[i];
  }
  if (inPlace) {
    group->directory = folder;
    return true;
  }
  folders->push_back(std::make_unique<JobFolder>());
  JobFolder& job = *folders->back();
  if (!job.IsValid()) {
    PictoolMessage("pictool: cannot make a directory for the job: %s\n", std::strerror(job.Error()));
    return false;
  }
  group->directory = job.Path();
  for (std::size_t i = 0; i < group->files.size(); ++i) {
    const std::string& file = group->files[i];
    char* real = ::realpath(file.c_str(), nullptr);
    const bool placed = real != nullptr && job.Place(real, group->names[i]);
    std::free(real);
    if (!placed) {
      PictoolMessage("pictool: cannot place %s in the job's directory\n", file.c_str());
      return false;
    }
  }
  return true;
}

// Puts the job's next group in place as the selection: its names, its
// label on the disk line, its directory as the current one.
bool LoadNextGroup() {
  if (NextGroup >= Groups.size()) return false;
  if (NextGroup > 0) CellsBefore += Groups[NextGroup - 1].names.size();
  const SheetGroup& group = Groups[NextGroup++];
  App.FileTable.clear();
  App.Selection.clear();
  for (std::size_t i = 0; i < group.names.size(); ++i) {
    SetFileTableEntry(static_cast<int>(i), group.names[i]);
    App.Selection.push_back(static_cast<int>(i));
  }
  App.SelectedCount = static_cast<int>(group.names.size());
  std::snprintf(App.VolumeLabel, sizeof App.VolumeLabel, "%s", group.label.c_str());
  QDir::setCurrent(QString::fromStdString(group.directory));
  return true;
}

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
  // whatever their encoding. A file inside an image is looked for when the
  // image is read. A file that cannot be read is the command's failure, as
  // render's, not a wrong command line; each one is named before anything
  // is written.
  bool readable = true;
  for (const std::string& file : files) {
    std::string image, inside;
    if (!SplitImageMember(file, &image, &inside)) readable = CheckPictoolInput(file) && readable;
  }
  if (!readable) return PICTOOL_FAILED;
  // The files are printed in the order in which Select lists them, by their
  // names (platform/kernel/name_order.h); files of one name, in any case, keep the
  // order given, and so the names the job gives them.
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return CompareNamesNaturally(AsciiUpper(BaseName(a)).c_str(), AsciiUpper(BaseName(b)).c_str()) < 0;
  });
  // The sheet is written into a new file that replaces OUT only when the
  // job has ended and the file is whole.
  AtomicFile output;
  if (!trace && (RefuseImageOutput(out) || IsPictoolInput(out, files) ||
                 !OpenPictoolOutput(&output, out, AtomicNaming::User)))
    return PICTOOL_FAILED;

  if (!StartPictoolGui()) {
    PictoolMessage("pictool: %s: cannot be printed: %s\n", (trace ? files.front() : out).c_str(),
                   std::strerror(errno));
    return PICTOOL_FAILED;
  }

  std::string plainLabel;
  if (options.haveLabel) {
    plainLabel = options.label;
  } else {
    unsigned drive = 0;
    _dos_getdrive(&drive);
    App.VolumeLabel[0] = '\0';
    ReadVolumeLabel(static_cast<int>(drive), App.VolumeLabel);
    plainLabel = App.VolumeLabel;
  }
  Groups.clear();
  const bool allRead = SheetGroups(files, plainLabel, &Groups);
  if (Groups.empty()) {
    if (allRead) PictoolMessage("pictool: no graph to print\n");
    return PICTOOL_FAILED;
  }

  // Every group is placed before the job, so that a failure leaves no
  // sheet half printed.
  std::vector<std::unique_ptr<JobFolder>> jobFolders;
  for (SheetGroup& group : Groups) {
    if (!PlaceGroup(&group, &jobFolders)) return PICTOOL_FAILED;
  }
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
  std::size_t cells = 0;
  for (const SheetGroup& group : Groups) cells += group.names.size();
  CellsDrawn.assign(cells, false);
  CellsBefore = 0;
  NextGroup = 0;
  {
    JobDirectory current(QFile::decodeName(Groups.front().directory.c_str()));
    LoadNextGroup();
    PrintJobEnded = KeepJobLog;
    PrintCellDrawn = NoteCell;
    // Each group after the first is put in place when the one before it
    // has its pages.
    PrintSelection(nullptr, LoadNextGroup);
    PrintJobEnded = nullptr;
    PrintCellDrawn = nullptr;
  }

  if (!JobRan) return PICTOOL_FAILED;
  // The sheet holds what could be drawn; a file that could not be is a
  // failure all the same, as render fails on it.
  bool allDrawn = true;
  std::size_t first = 0;
  for (const SheetGroup& group : Groups) {
    if (!ReportCellsNotDrawn(group.shown, IsBitmapName(group.names.front().c_str()), first)) allDrawn = false;
    first += group.names.size();
  }
  if (trace) {
    std::fwrite(JobLog.data(), 1, JobLog.size(), stdout);
    std::fflush(stdout);
    return allRead && allDrawn ? PICTOOL_OK : PICTOOL_FAILED;
  }
  if (!CommitPictoolOutput(&output, out, PictoolPicture::Pdf)) return PICTOOL_FAILED;
  return allRead && allDrawn ? PICTOOL_OK : PICTOOL_FAILED;
}
