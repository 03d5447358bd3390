// Diskette images and archives on pictool's command line, and pictool list.
#include "tools/pictool/images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "base/disk_image_staging.h"
#include "base/private_folder.h"
#include "base/regular_file.h"
#include "pic/pic_format.h"
#include "tools/pictool/pictool.h"

namespace {

// The private folder that the files read out of images are put in, a
// folder in it for each image read; a signal that ends pictool takes it
// away whole (base/private_folder.h).
struct Stage {
  PrivateFolder folder;
  int images = 0;                             // folders made in it, one an image read
  std::map<std::string, std::string> copies;  // IMAGE::PATH, its copy
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool SplitImageMember(const std::string& arg, std::string* image, std::string* inside) {
  // Only a name with "::" in it asks the file system anything.
  if (arg.find("::") == std::string::npos || IsRegularFile(arg)) return false;
  for (std::size_t at = arg.find("::"); at != std::string::npos; at = arg.find("::", at + 1)) {
    if (at == 0 || !IsRegularFile(arg.substr(0, at))) continue;
    *image = arg.substr(0, at);
    *inside = arg.substr(at + 2);
    return true;
  }
  return false;
}

namespace {

// Whether a regular file stands under the name that begins as a graph
// begins: its first bytes read where they stand, without a stream. A batch
// asks this of every graph before the first is drawn.
bool BeginsAsGraph(const std::string& path) {
  // Opened without waiting, so that a named pipe is no graph, not waited on.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  unsigned char start[PIC_HEADER_SIZE] = {};
  std::size_t got = 0;
  while (regular && got < sizeof start) {
    const ssize_t read = ::pread(descriptor, start + got, sizeof start - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  ::close(descriptor);
  return regular && got == sizeof start && std::memcmp(start, PicHeader, sizeof start) == 0;
}

}  // namespace

bool IsImageArgument(const std::string& arg) {
  // A file that begins as a graph begins is a graph, whatever else its
  // bytes might look like.
  return !BeginsAsGraph(arg) && LooksLikeDiskImage(arg);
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
  if (!stage.folder.IsMade() && !stage.folder.Make("pictool")) {
    PictoolMessage("pictool: cannot make a folder for the files of %s: %s\n", imagePath.c_str(),
                   std::strerror(errno));
    return false;
  }
  const std::string below = std::to_string(stage.images++);
  std::vector<bool> given(image.Entries().size(), false);
  auto copied = [&](std::size_t index, const std::string& copy) {
    stage.copies[imagePath + "::" + image.Entries()[index].path] = copy;
    given[index] = true;
  };
  std::string unwritten;
  auto cannotPut = [&] {
    PictoolMessage("pictool: %s: its files cannot be put in %s: %s\n", imagePath.c_str(),
                   (stage.folder.Path() + "/" + below).c_str(), unwritten.c_str());
    return false;
  };
  const StagingEnd end = StageDiskImageFiles(image, indices, stage.folder, below, copied, &unwritten);
  if (end == StagingEnd::Unwritable) return cannotPut();
  if (end == StagingEnd::Unreadable) {
    // A damaged file does not keep the others from being read: each one
    // after it is read by itself, and each that fails is named.
    const std::string problem = image.Error();
    bool named = false;
    for (std::size_t index : indices) {
      if (index >= given.size() || given[index]) continue;
      const StagingEnd alone = StageDiskImageFiles(image, {index}, stage.folder, below, copied, &unwritten);
      if (alone == StagingEnd::Unwritable) return cannotPut();
      if (alone == StagingEnd::Done) continue;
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
  return end == StagingEnd::Done;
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
  stage.folder.Remove();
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

namespace {

// Which of the arguments are images, for those that name no file inside
// one, asked on as many threads at once: each question opens the file, and
// a batch of a thousand graphs would otherwise wait for those opens one
// after another before its first graph is drawn.
std::vector<char> ImagesAmong(const std::vector<std::string>& args, std::size_t threads) {
  std::vector<char> images(args.size(), 0);
  std::atomic<std::size_t> next{0};
  auto ask = [&] {
    for (std::size_t i = next++; i < args.size(); i = next++) {
      if (args[i].find("::") == std::string::npos) images[i] = IsImageArgument(args[i]) ? 1 : 0;
    }
  };
  // A thread for every 128 arguments at most: more threads than that start
  // for longer than they save, and the opens of one folder wait on each
  // other.
  threads = std::min(threads, args.size() / 128);
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(ask);
    } catch (const std::exception&) {
      break;  // the others and this thread ask the rest
    }
  }
  ask();
  for (std::thread& helper : helpers) helper.join();
  return images;
}

}  // namespace

bool ExpandImageArguments(const std::vector<std::string>& args, std::vector<std::string>* files,
                          std::size_t threads) {
  const std::vector<char> images = ImagesAmong(args, threads);
  bool all = true;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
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
    // A name with "::" in it that names no file inside an image is asked
    // here, after the images before it have been read.
    if (arg.find("::") == std::string::npos ? images[at] == 0 : !IsImageArgument(arg)) {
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
