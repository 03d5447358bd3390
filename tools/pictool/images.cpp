// Diskette images and archives on pictool's command line, and pictool list.
#include "tools/pictool/images.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "pic/pic_format.h"
#include "platform/kernel/kernel.h"
#include "tools/pictool/pictool.h"

namespace {

struct Stage {
  std::unique_ptr<QTemporaryDir> folder;
  int images = 0;                             // folders made in it, one an image read
  std::map<std::string, std::string> copies;  // IMAGE::PATH, its copy
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

// What a signal that ends pictool takes away: every file and folder made in
// the private folder, in the order made, as plain paths, for unlink and
// rmdir are what a signal handler may call. The list grows only before the
// graphs are drawn.
std::vector<std::string> Made;
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Before[3];

void RemoveMade() {
  for (auto made = Made.rbegin(); made != Made.rend(); ++made) {
    if (::unlink(made->c_str()) != 0) ::rmdir(made->c_str());
  }
}

// The private folder goes; then the signal is handled as it was before,
// by whatever else pictool does on it, or by ending the process.
void OnEndingSignal(int signal) {
  RemoveMade();
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) sigaction(signal, &Before[i], nullptr);
  }
  ::raise(signal);
}

void RemoveOnEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &Before[i]);
    // A signal that the user's shell made pictool ignore stays ignored.
    if (Before[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWithNoCase(const std::string& text, const char* ending) {
  const std::size_t length = std::strlen(ending);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// Makes the folders of path below the stage's folder (path is relative to
// it and came from the reader, which never gives a ".." part).
bool MakeParents(const std::string& root, const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = root + "/" + path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) == 0) {
      Made.push_back(folder);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

bool WriteCopy(const std::string& path, const std::string& data, const DiskEntry& entry) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  Made.push_back(path);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = ::write(descriptor, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const bool closed = ::close(descriptor) == 0;
  if (done != data.size() || !closed) return false;
  // The copy carries the file's own date, which the print job's header line
  // reads as the program reads a file's date on a disk.
  const std::time_t when = DosDateToHost(entry.dosDate, entry.dosTime);
  if (when >= 0) {
    struct utimbuf times {
      when, when
    };
    ::utime(path.c_str(), &times);
  }
  return true;
}

}  // namespace

bool SplitImageMember(const std::string& arg, std::string* image, std::string* inside) {
  if (IsRegularFile(arg)) return false;
  for (std::size_t at = arg.find("::"); at != std::string::npos; at = arg.find("::", at + 1)) {
    if (at == 0 || !IsRegularFile(arg.substr(0, at))) continue;
    *image = arg.substr(0, at);
    *inside = arg.substr(at + 2);
    return true;
  }
  return false;
}

bool IsImageArgument(const std::string& arg) {
  // A file that begins as a graph begins is a graph, whatever else its
  // bytes might look like.
  std::FILE* file = HostFileOpen(arg.c_str(), "rb");
  if (file != nullptr) {
    unsigned char start[PIC_HEADER_SIZE] = {};
    const bool graph = std::fread(start, 1, sizeof start, file) == sizeof start &&
                       std::memcmp(start, PicHeader, sizeof start) == 0;
    std::fclose(file);
    if (graph) return false;
  }
  return LooksLikeDiskImage(arg);
}

bool RefuseImageOutput(const std::string& output) {
  std::string image, inside;
  if (!SplitImageMember(output, &image, &inside)) return false;
  PictoolMessage("pictool: %s: an image is never written; name a file outside it\n", output.c_str());
  return true;
}

std::string HostFileOfInput(const std::string& input) {
  std::string image, inside;
  return SplitImageMember(input, &image, &inside) ? image : input;
}

bool ReadImageFiles(const std::string& imagePath, DiskImage& image, const std::vector<std::size_t>& indices,
                    std::vector<std::string>* names) {
  Stage& stage = TheStage();
  if (stage.folder == nullptr) {
    stage.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/pictool-XXXXXX");
    if (!stage.folder->isValid()) {
      PictoolMessage("pictool: cannot make a folder for the files of %s: %s\n", imagePath.c_str(),
                     stage.folder->errorString().toLocal8Bit().constData());
      stage.folder.reset();
      return false;
    }
    Made.push_back(QFile::encodeName(stage.folder->path()).toStdString());
    RemoveOnEndingSignals();
  }
  const std::string root =
      QFile::encodeName(stage.folder->path()).toStdString() + "/" + std::to_string(stage.images++);
  if (::mkdir(root.c_str(), 0700) != 0) {
    PictoolMessage("pictool: %s: cannot be read: %s\n", imagePath.c_str(), std::strerror(errno));
    return false;
  }
  Made.push_back(root);
  std::vector<bool> given(image.Entries().size(), false);
  std::string unwritten;
  auto put = [&](std::size_t index, const std::string& data) {
    const DiskEntry& entry = image.Entries()[index];
    const std::string copy = root + "/" + entry.path;
    if (!MakeParents(root, entry.path) || !WriteCopy(copy, data, entry)) {
      unwritten = std::strerror(errno);
      return false;
    }
    stage.copies[imagePath + "::" + entry.path] = copy;
    given[index] = true;
    return true;
  };
  bool all = image.ReadEach(indices, put);
  if (!unwritten.empty()) {
    PictoolMessage("pictool: %s: its files cannot be put in %s: %s\n", imagePath.c_str(), root.c_str(),
                   unwritten.c_str());
    return false;
  }
  if (!all) {
    // A damaged file does not keep the others from being read: each one
    // after it is read by itself, and each that fails is named.
    const std::string problem = image.Error();
    bool named = false;
    for (std::size_t index : indices) {
      if (given[index] || index >= given.size()) continue;
      std::string data;
      if (image.Read(index, &data) && put(index, data)) continue;
      if (!unwritten.empty()) break;
      PictoolMessage("pictool: %s::%s: %s\n", imagePath.c_str(), image.Entries()[index].path.c_str(),
                     image.Error().c_str());
      named = true;
    }
    if (!named) PictoolMessage("pictool: %s: %s\n", imagePath.c_str(), problem.c_str());
  }
  for (std::size_t index : indices) {
    if (index < given.size() && given[index])
      names->push_back(imagePath + "::" + image.Entries()[index].path);
  }
  return all;
}

bool ReadImageMembers(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    std::string imagePath, inside;
    if (!SplitImageMember(input, &imagePath, &inside) || !StagedCopy(input).empty()) continue;
    DiskImage image;
    if (!image.Open(imagePath)) {
      PictoolMessage("pictool: %s: %s\n", imagePath.c_str(), image.Error().c_str());
      return false;
    }
    const long index = image.Find(inside);
    if (index < 0 || image.Entries()[static_cast<std::size_t>(index)].folder) {
      PictoolMessage("pictool: %s: %s\n", input.c_str(),
                     index < 0 ? "no such file in the image" : "is a folder");
      return false;
    }
    std::vector<std::string> names;
    if (!ReadImageFiles(imagePath, image, {static_cast<std::size_t>(index)}, &names)) return false;
    // The name as typed reads the copy too (another case, '\\' for '/').
    TheStage().copies[input] = StagedCopy(names.front());
  }
  return true;
}

std::string StagedCopy(const std::string& name) {
  const Stage& stage = TheStage();
  auto found = stage.copies.find(name);
  return found == stage.copies.end() ? std::string() : found->second;
}

std::FILE* PictoolOpenFile(const char* name, const char* mode) {
  const std::string copy = name != nullptr ? StagedCopy(name) : std::string();
  if (copy.empty()) return HostFileOpen(name, mode);
  // An image is never written.
  if (mode == nullptr || mode[0] != 'r' || std::strchr(mode, '+') != nullptr) {
    errno = EROFS;
    return nullptr;
  }
  return HostFileOpen(copy.c_str(), mode);
}

void RemoveImageStage() {
  Stage& stage = TheStage();
  stage.copies.clear();
  stage.folder.reset();
  Made.clear();
}

bool IsGraphName(const std::string& path) { return EndsWithNoCase(path, ".PIC"); }
bool IsBitmapFileName(const std::string& path) {
  return EndsWithNoCase(path, ".BMP") || EndsWithNoCase(path, ".RLE");
}

int PictoolList(const std::vector<std::string>& args) {
  if (args.empty()) return PictoolUsage("list takes one IMAGE or more");
  bool failed = false;
  for (const std::string& path : args) {
    DiskImage image;
    if (!image.Open(path)) {
      PictoolMessage("pictool: %s: %s\n", path.c_str(), image.Error().c_str());
      failed = true;
      continue;
    }
    if (image.Label().empty()) {
      std::printf("%s\tno label\n", path.c_str());
    } else {
      std::printf("%s\tlabel\t%s\n", path.c_str(), image.Label().c_str());
    }
    for (const DiskEntry& entry : image.Entries()) {
      if (entry.folder) continue;
      const char* kind = IsGraphName(entry.path)        ? "graph"
                         : IsBitmapFileName(entry.path) ? "bitmap"
                                                        : "other";
      char date[32] = "-";
      if (entry.dosDate != 0) {
        std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", (entry.dosDate >> 9) + 1980,
                      (entry.dosDate >> 5) & 0x0F, entry.dosDate & 0x1F, entry.dosTime >> 11,
                      (entry.dosTime >> 5) & 0x3F, (entry.dosTime & 0x1F) * 2);
      }
      std::printf("%s::%s\t%llu\t%s\t%s\n", path.c_str(), entry.path.c_str(),
                  static_cast<unsigned long long>(entry.size), date, kind);
    }
  }
  std::fflush(stdout);
  return failed ? PICTOOL_FAILED : PICTOOL_OK;
}

bool ExpandImageArguments(const std::vector<std::string>& args, std::vector<std::string>* files) {
  bool all = true;
  for (const std::string& arg : args) {
    std::string imagePath, inside;
    if (SplitImageMember(arg, &imagePath, &inside)) {
      if (!ReadImageMembers({arg})) {
        all = false;
        continue;
      }
      // The name the image gives the file, whatever case it was typed in.
      DiskImage image;
      image.Open(imagePath);
      const long index = image.Find(inside);
      files->push_back(index < 0 ? arg
                                 : imagePath + "::" + image.Entries()[static_cast<std::size_t>(index)].path);
      continue;
    }
    if (!IsImageArgument(arg)) {
      files->push_back(arg);
      continue;
    }
    DiskImage image;
    if (!image.Open(arg)) {
      PictoolMessage("pictool: %s: %s\n", arg.c_str(), image.Error().c_str());
      all = false;
      continue;
    }
    std::vector<std::size_t> graphs;
    for (std::size_t i = 0; i < image.Entries().size(); ++i) {
      if (!image.Entries()[i].folder && IsGraphName(image.Entries()[i].path)) graphs.push_back(i);
    }
    std::vector<std::string> names;
    if (!ReadImageFiles(arg, image, graphs, &names)) all = false;
    files->insert(files->end(), names.begin(), names.end());
  }
  return all;
}
