// Private folders of many files, and their removal as a whole, also from a
// signal handler.
#include "base/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/temporary_files.h"

namespace {

// A reading of a folder while its entries are removed may pass over some
// on a file system that numbers its entries by their place; the folder is
// read again from its start until a reading finds it empty or removes
// nothing, at most this often.
constexpr int kReadings = 4;

bool EmptyFolder(int folder, int depth);

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes the folder name of parent, depth folders below the one given,
// with everything in it. Opened relative to its parent and without
// following a link, it is the folder that the parent holds, or nothing.
bool RemoveFolderAt(int parent, const char* name, int depth) {
  if (depth > kFolderTreeDepthLimit) return false;
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOENT) return true;
    // A link or a file that came under the name since it was read: it goes
    // as what it is.
    return (errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent, name, 0) == 0;
  }
  EmptyFolder(folder, depth);
  ::close(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Removes one entry of folder: anything but a folder by unlinking its name
// (a link goes, not what it leads to), a folder with what it holds. A file
// system that does not tell the kind says EISDIR for a folder.
bool RemoveEntry(int folder, const char* name, unsigned char type, int depth) {
  if (type != DT_DIR) {
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
  }
  return RemoveFolderAt(folder, name, depth + 1);
}

struct Reading {
  int seen = 0;
  int removed = 0;
};

// One reading of folder from its start, each entry removed as it comes.
Reading RemoveEntries(int folder, int depth) {
  Reading reading;
  // A descriptor of its own, so that each reading begins at the start.
  const int entries = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (entries < 0) return reading;
  // Small, for it stands on the stack once for each folder deep.
  alignas(struct dirent64) char buffer[1024];
  for (;;) {
    const ssize_t got = ::getdents64(entries, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      ++reading.seen;
      if (RemoveEntry(folder, entry->d_name, entry->d_type, depth)) ++reading.removed;
    }
  }
  ::close(entries);
  return reading;
}

// Removes everything in folder; whether it is empty now.
bool EmptyFolder(int folder, int depth) {
  for (int i = 0; i < kReadings; ++i) {
    const Reading reading = RemoveEntries(folder, depth);
    if (reading.seen == 0) return true;
    if (reading.removed == 0) return false;
  }
  return false;
}

}  // namespace

int RemoveFolderTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  const int kept = errno;
  const int folder = ::openat(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    const bool gone = errno == ENOENT;
    errno = kept;
    return gone ? 0 : -1;
  }
  EmptyFolder(folder, 0);
  ::close(folder);
  const bool removed = ::unlinkat(AT_FDCWD, path, AT_REMOVEDIR) == 0 || errno == ENOENT;
  errno = kept;
  return removed ? 0 : -1;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), slot_(std::exchange(other.slot_, -1)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, std::string());
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

bool PrivateFolder::Make(const char* prefix) {
  Remove();
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
  pattern += std::string("/") + prefix + "-XXXXXX";
  // Known to the signal handler before anything can be made in it.
  TemporaryCreation creation;
  if (!creation.MayCreate()) {
    errno = EINTR;
    return false;
  }
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const int slot = RegisterTemporary(pattern.c_str(), TemporaryKind::Tree);
  if (slot < 0) {
    // A folder that a signal would leave behind is not made at all.
    ::rmdir(pattern.c_str());
    errno = EMFILE;
    return false;
  }
  path_ = pattern;
  slot_ = slot;
  return true;
}

void PrivateFolder::Remove() {
  if (path_.empty()) return;
  RemoveFolderTree(path_.c_str());
  ForgetTemporary(slot_);
  slot_ = -1;
  path_.clear();
}
