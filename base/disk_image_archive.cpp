// ZIP archives and ISO 9660 images, read through libarchive, each reading a
// pass over the archive from its start, with the sizes that one pass may
// give bounded.
//
// libarchive is loaded when the first archive is read, not as the program
// starts: it and the five libraries it stands on took a few milliseconds of
// every start of pictool's drawing and of the program (Debian's libraries
// bind every symbol as they load), for the few runs that read a ZIP or ISO
// file. FAT images are read without it.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>

#include "base/disk_image_internal.h"

namespace disk_image {

namespace {

// The calls of libarchive that the reader makes.
struct Libarchive {
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_support_format_zip) support_format_zip;
  decltype(&archive_read_support_format_iso9660) support_format_iso9660;
  decltype(&archive_read_open_fd) open_fd;
  decltype(&archive_read_free) read_free;
  decltype(&archive_error_string) error_string;
  decltype(&archive_read_next_header) next_header;
  decltype(&archive_read_data) read_data;
  decltype(&archive_entry_pathname) entry_pathname;
  decltype(&archive_entry_filetype) entry_filetype;
  decltype(&archive_entry_size_is_set) entry_size_is_set;
  decltype(&archive_entry_size) entry_size;
  decltype(&archive_entry_mtime_is_set) entry_mtime_is_set;
  decltype(&archive_entry_mtime) entry_mtime;
};

// libarchive as loaded by its soname, the one the build was made against;
// nullptr with error where it cannot be loaded.
const Libarchive* LoadLibarchive(std::string* error) {
  static std::string problem;
  static const Libarchive* const loaded = []() -> const Libarchive* {
    void* library = ::dlopen(KORVELT_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = ::dlerror();
      problem = std::string("libarchive cannot be loaded: ") +
                (reason != nullptr ? reason : KORVELT_LIBARCHIVE_SONAME);
      return nullptr;
    }
    static Libarchive calls;
    bool all = true;
    auto find = [&](auto* call, const char* name) {
      *call = reinterpret_cast<std::remove_pointer_t<decltype(call)>>(::dlsym(library, name));
      if (*call == nullptr) {
        all = false;
        problem =
            std::string("libarchive cannot be loaded: ") + KORVELT_LIBARCHIVE_SONAME + " has no " + name;
      }
    };
    find(&calls.read_new, "archive_read_new");
    find(&calls.support_format_zip, "archive_read_support_format_zip");
    find(&calls.support_format_iso9660, "archive_read_support_format_iso9660");
    find(&calls.open_fd, "archive_read_open_fd");
    find(&calls.read_free, "archive_read_free");
    find(&calls.error_string, "archive_error_string");
    find(&calls.next_header, "archive_read_next_header");
    find(&calls.read_data, "archive_read_data");
    find(&calls.entry_pathname, "archive_entry_pathname");
    find(&calls.entry_filetype, "archive_entry_filetype");
    find(&calls.entry_size_is_set, "archive_entry_size_is_set");
    find(&calls.entry_size, "archive_entry_size");
    find(&calls.entry_mtime_is_set, "archive_entry_mtime_is_set");
    find(&calls.entry_mtime, "archive_entry_mtime");
    return all ? &calls : nullptr;
  }();
  if (loaded == nullptr) *error = problem;
  return loaded;
}

// One pass of libarchive over the image, from its start. libarchive leaves
// the descriptor open; the FAT reader's reads never move its position.
class ArchivePass {
 public:
  ArchivePass(const Libarchive& calls, const ImageFile& file, DiskImageKind kind)
      : calls_(calls), archive_(calls.read_new()) {
    if (kind == DiskImageKind::Zip) {
      calls_.support_format_zip(archive_);
    } else {
      calls_.support_format_iso9660(archive_);
    }
    if (::lseek(file.descriptor, 0, SEEK_SET) != 0 ||
        calls_.open_fd(archive_, file.descriptor, 64 * 1024) != ARCHIVE_OK) {
      failed_ = true;
    }
  }
  ~ArchivePass() { calls_.read_free(archive_); }
  ArchivePass(const ArchivePass&) = delete;
  ArchivePass& operator=(const ArchivePass&) = delete;

  bool Failed() const { return failed_; }
  struct archive* Archive() {
    return archive_;
  }
  std::string Problem() {
    const char* text = calls_.error_string(archive_);
    return text != nullptr ? text : "the archive cannot be read";
  }

 private:
  const Libarchive& calls_;
  struct archive* archive_;
  bool failed_ = false;
};

std::string IsoVolumeName(const ImageFile& file) {
  unsigned char descriptor[2048];
  if (!file.ReadAt(16 * 2048, descriptor, sizeof descriptor) || descriptor[0] != 1) return "";
  std::string name(reinterpret_cast<const char*>(descriptor + 40), 32);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return name;
}

class ArchiveReader : public DiskImageReader {
 public:
  ArchiveReader(std::shared_ptr<ImageFile> file, DiskImageKind kind) : file_(std::move(file)), kind_(kind) {}
  bool Catalogue(std::string* label, std::vector<DiskEntry>* entries, std::string* error) override;
  bool ReadEach(const std::vector<std::size_t>& wanted,
                const std::function<bool(std::size_t, const std::string&)>& take,
                std::string* error) override;

 private:
  std::shared_ptr<ImageFile> file_;
  DiskImageKind kind_;
  // For each entry the number of its header in the archive, counted from
  // 0; a folder that the archive holds no header for has none (-1).
  std::vector<long> headers_;
  std::vector<std::string> paths_;
};

bool ArchiveReader::Catalogue(std::string* label, std::vector<DiskEntry>* entries, std::string* error) {
  entries->clear();
  headers_.clear();
  paths_.clear();
  *label = kind_ == DiskImageKind::Iso ? IsoVolumeName(*file_) : "";
  const Libarchive* calls = LoadLibarchive(error);
  if (calls == nullptr) return false;
  ArchivePass pass(*calls, *file_, kind_);
  if (pass.Failed()) {
    *error = pass.Problem();
    return false;
  }
  // Each path once: a later entry of a path already given, or one that
  // would stand in a file as in a folder, is left out.
  std::map<std::string, bool> taken;  // path, whether a folder
  struct archive_entry* header = nullptr;
  for (long number = 0;; ++number) {
    const int result = calls->next_header(pass.Archive(), &header);
    if (result == ARCHIVE_EOF) break;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      *error = pass.Problem();
      return false;
    }
    if (number >= static_cast<long>(kDiskImageEntryLimit)) {
      *error = "more than " + std::to_string(kDiskImageEntryLimit) + " files";
      return false;
    }
    const char* name = calls->entry_pathname(header);
    const std::string path = CleanArchivePath(name != nullptr ? name : "");
    const mode_t type = calls->entry_filetype(header);
    if (path.empty() || (type != AE_IFREG && type != AE_IFDIR)) continue;
    if (static_cast<int>(std::count(path.begin(), path.end(), '/')) >= kDiskImageDepthLimit) continue;
    DiskEntry entry;
    entry.path = path;
    entry.folder = type == AE_IFDIR;
    entry.size = entry.folder || calls->entry_size_is_set(header) == 0
                     ? 0
                     : static_cast<std::uint64_t>(std::max<la_int64_t>(0, calls->entry_size(header)));
    if (calls->entry_mtime_is_set(header))
      HostToDosDate(calls->entry_mtime(header), &entry.dosDate, &entry.dosTime);
    // The folders that hold an entry stand before it, also where the
    // archive names none of them.
    bool placeable = true;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      auto found = taken.find(path.substr(0, slash));
      if (found != taken.end() && !found->second) placeable = false;
    }
    if (!placeable || taken.count(path) != 0) continue;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string parent = path.substr(0, slash);
      if (!taken.emplace(parent, true).second) continue;
      DiskEntry folder;
      folder.path = parent;
      folder.folder = true;
      entries->push_back(folder);
      headers_.push_back(-1);
      paths_.push_back(parent);
    }
    taken.emplace(path, entry.folder);
    entries->push_back(entry);
    headers_.push_back(entry.folder ? -1 : number);
    paths_.push_back(path);
  }
  return true;
}

bool ArchiveReader::ReadEach(const std::vector<std::size_t>& wanted,
                             const std::function<bool(std::size_t, const std::string&)>& take,
                             std::string* error) {
  // The headers wanted, in the order of the archive, with their entries.
  std::vector<std::pair<long, std::size_t>> due;
  for (std::size_t index : wanted) {
    if (index < headers_.size() && headers_[index] >= 0) due.emplace_back(headers_[index], index);
  }
  std::sort(due.begin(), due.end());
  if (due.empty()) return true;
  const Libarchive* calls = LoadLibarchive(error);
  if (calls == nullptr) return false;
  ArchivePass pass(*calls, *file_, kind_);
  if (pass.Failed()) {
    *error = pass.Problem();
    return false;
  }
  std::uint64_t total = 0;
  std::size_t next = 0;
  std::string data;
  struct archive_entry* header = nullptr;
  for (long number = 0; next < due.size(); ++number) {
    const int result = calls->next_header(pass.Archive(), &header);
    if (result == ARCHIVE_EOF) {
      *error = "changed while it was read";
      return false;
    }
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      *error = pass.Problem();
      return false;
    }
    if (number != due[next].first) continue;
    const std::size_t index = due[next++].second;
    data.clear();
    char buffer[64 * 1024];
    for (;;) {
      const la_ssize_t got = calls->read_data(pass.Archive(), buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        *error = paths_[index] + ": " + pass.Problem();
        return false;
      }
      total += static_cast<std::uint64_t>(got);
      // An archive may inflate a few bytes into gigabytes: reading stops
      // at the limits, whatever the headers claim.
      if (data.size() + static_cast<std::size_t>(got) > kDiskImageFileLimit) {
        *error = paths_[index] + " is larger than " + std::to_string(kDiskImageFileLimit >> 20) + " MB";
        return false;
      }
      if (total > kDiskImageTotalLimit) {
        *error = "its files come to more than " + std::to_string(kDiskImageTotalLimit >> 20) + " MB";
        return false;
      }
      data.append(buffer, static_cast<std::size_t>(got));
    }
    if (!take(index, data)) return true;
  }
  return true;
}

}  // namespace

bool LooksLikeZip(const unsigned char* start, std::size_t length) {
  return length >= 4 && start[0] == 'P' && start[1] == 'K' &&
         ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

bool LooksLikeIso(const unsigned char* start, std::size_t length) {
  const std::size_t at = 16 * 2048 + 1;
  return length >= at + 5 && std::memcmp(start + at, "CD001", 5) == 0;
}

std::unique_ptr<DiskImageReader> OpenArchiveReader(std::shared_ptr<ImageFile> file, DiskImageKind kind) {
  return std::make_unique<ArchiveReader>(std::move(file), kind);
}

}  // namespace disk_image
