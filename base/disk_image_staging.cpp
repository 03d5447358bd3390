// The files of an image copied into a private folder, with their dates.
#include "base/disk_image_staging.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "base/atomic_file.h"
#include "base/temporary_files.h"

namespace {

bool EndsWithNoCase(const std::string& text, const char* ending) {
  const std::size_t length = std::strlen(ending);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// Whether a path of the image names a place below the folder: no part
// empty, "." or "..". The readers give no other (base/disk_image.h); a copy
// never lands outside its folder whatever they give.
bool StaysInside(const std::string& path) {
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// The folders made below one root, each made once however many copies
// lie in it.
class Folders {
 public:
  explicit Folders(std::string root) : root_(std::move(root)) {}

  // Makes relative's folders (each part but the last, or every part when
  // whole); false with errno.
  bool Make(const std::string& relative, bool whole) {
    for (std::size_t slash = relative.find('/');; slash = relative.find('/', slash + 1)) {
      if (slash == std::string::npos && !whole) return true;
      if (!MakeOne(relative.substr(0, slash))) return false;
      if (slash == std::string::npos) return true;
    }
  }

 private:
  bool MakeOne(const std::string& relative) {
    if (made_.count(relative) != 0) return true;
    // Made while the signal handler waits, so that a folder made as it
    // removes the tree is not left behind in it.
    TemporaryCreation creation;
    if (!creation.MayCreate()) {
      errno = EINTR;
      return false;
    }
    if (::mkdir((root_ + "/" + relative).c_str(), 0700) != 0 && errno != EEXIST) return false;
    made_.insert(relative);
    return true;
  }

  std::string root_;
  std::set<std::string> made_;
};

// Writes data as a new file at path that may only be read, with the date
// of entry; false with error when any step failed (nothing is left then).
bool WriteCopy(const std::string& path, const std::string& data, const DiskEntry& entry, std::string* error) {
  AtomicFile copy;
  auto fail = [&](int number) {
    *error = std::strerror(number != 0 ? number : EIO);
    copy.Abort();
    return false;
  };
  if (!copy.Open(path.c_str())) return fail(errno);
  std::FILE* stream = copy.Stream();
  if (stream == nullptr) return fail(errno);
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), stream);
  // The date last, once every byte is written, and before the copy takes
  // its name.
  if (std::fflush(stream) != 0) return fail(copy.Error() != 0 ? copy.Error() : errno);
  const std::time_t when = DosDateToHost(entry.dosDate, entry.dosTime);
  if (when >= 0) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    if (::futimens(copy.Descriptor(), times) != 0) return fail(errno);
  }
  if (::fchmod(copy.Descriptor(), 0400) != 0) return fail(errno);
  if (!copy.Commit()) return fail(copy.Error());
  return true;
}

}  // namespace

bool IsGraphName(const std::string& path) { return EndsWithNoCase(path, ".PIC"); }
bool IsBitmapFileName(const std::string& path) {
  return EndsWithNoCase(path, ".BMP") || EndsWithNoCase(path, ".RLE");
}

StagingEnd StageDiskImageFiles(DiskImage& image, const std::vector<std::size_t>& wanted,
                               const PrivateFolder& folder, const std::string& below,
                               const std::function<void(std::size_t index, const std::string& copy)>& copied,
                               std::string* error) {
  auto unwritable = [error](const char* why) {
    *error = why;
    return StagingEnd::Unwritable;
  };
  if (!folder.IsMade()) return unwritable(std::strerror(ENOENT));
  if (!below.empty()) {
    if (!StaysInside(below)) return unwritable(std::strerror(EINVAL));
    if (!Folders(folder.Path()).Make(below, true)) return unwritable(std::strerror(errno));
  }
  const std::string root = below.empty() ? folder.Path() : folder.Path() + "/" + below;
  const std::vector<DiskEntry>& entries = image.Entries();
  Folders folders(root);
  std::vector<std::size_t> files;
  for (std::size_t index : wanted) {
    if (index >= entries.size()) continue;
    const DiskEntry& entry = entries[index];
    if (!StaysInside(entry.path)) return unwritable("a name in the image leads out of its folder");
    if (!entry.folder) {
      files.push_back(index);
    } else if (!folders.Make(entry.path, true)) {
      return unwritable(std::strerror(errno));
    }
  }
  bool written = true;
  const bool read = image.ReadEach(files, [&](std::size_t index, const std::string& data) {
    const DiskEntry& entry = entries[index];
    const std::string copy = root + "/" + entry.path;
    if (!folders.Make(entry.path, false)) {
      *error = std::strerror(errno);
      written = false;
    } else {
      written = WriteCopy(copy, data, entry, error);
    }
    if (written && copied) copied(index, copy);
    return written;
  });
  if (!written) return StagingEnd::Unwritable;
  return read ? StagingEnd::Done : StagingEnd::Unreadable;
}
