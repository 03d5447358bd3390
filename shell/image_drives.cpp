#include "shell/image_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/disk_image.h"
#include "base/temporary_files.h"
#include "platform/kernel/dos.h"

namespace {

// What one drive's copy of an image is made of, each path with its slot in
// the signal handler's list.
struct Made {
  std::string path;
  int slot;
};

struct ImageDrive {
  std::string image;  // the image's own path, whole from the root
  std::string root;   // the private folder the drive stands for
  std::vector<Made> files;
  std::vector<Made> folders;       // in the order made, parents first
  std::vector<std::string> shown;  // the image's folders, root first
};

ImageDrive Drives[3];  // [1] A:, [2] B:
std::string StartFolder;
bool ExitHookSet = false;

bool EndsWithNoCase(const std::string& text, const char* ending) {
  const std::size_t length = std::strlen(ending);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// Only what Select lists is copied: an image may hold far more than the
// program ever shows.
bool IsShown(const std::string& path) {
  return EndsWithNoCase(path, ".PIC") || EndsWithNoCase(path, ".BMP") || EndsWithNoCase(path, ".RLE");
}

void Remove(ImageDrive* drive) {
  for (auto file = drive->files.rbegin(); file != drive->files.rend(); ++file) {
    ::unlink(file->path.c_str());
    ForgetTemporary(file->slot);
  }
  for (auto folder = drive->folders.rbegin(); folder != drive->folders.rend(); ++folder) {
    ::rmdir(folder->path.c_str());
    ForgetTemporary(folder->slot);
  }
  *drive = ImageDrive{};
}

// The handler removes folders in the order of its slots: a folder's own
// folders are registered before it, so that each is empty when its turn
// comes. Files are registered as they are made.
void RegisterFolders(ImageDrive* drive) {
  for (auto folder = drive->folders.rbegin(); folder != drive->folders.rend(); ++folder) {
    folder->slot = RegisterTemporary(folder->path.c_str(), TemporaryKind::Folder);
  }
}

bool MakeFolder(ImageDrive* drive, const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return errno == EEXIST;
  drive->folders.push_back({path, -1});
  return true;
}

bool MakeParents(ImageDrive* drive, const std::string& relative) {
  for (std::size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    if (!MakeFolder(drive, drive->root + "/" + relative.substr(0, slash))) return false;
  }
  return true;
}

// Writes a copy that no one else may change, with the date given; false
// when it could not be written whole.
bool WriteCopy(ImageDrive* drive, const std::string& path, const std::string& data, std::time_t when) {
  TemporaryCreation creation;
  if (!creation.MayCreate()) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  drive->files.push_back({path, RegisterTemporary(path.c_str(), TemporaryKind::File)});
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const bool whole = done == data.size() && ::fchmod(fd, 0400) == 0;
  if (::close(fd) != 0 || !whole) return false;
  if (when >= 0) {
    struct utimbuf times {
      when, when
    };
    ::utime(path.c_str(), &times);
  }
  return true;
}

bool Stage(ImageDrive* drive, DiskImage* image, std::string* error) {
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < image->Entries().size(); ++i) {
    const DiskEntry& entry = image->Entries()[i];
    if (entry.folder) {
      if (!MakeParents(drive, entry.path + "/")) break;
      drive->shown.push_back(entry.path);
    } else if (IsShown(entry.path)) {
      wanted.push_back(i);
    }
  }
  bool written = true;
  const bool read = image->ReadEach(wanted, [&](std::size_t index, const std::string& data) {
    const DiskEntry& entry = image->Entries()[index];
    const std::string path = drive->root + "/" + entry.path;
    written = MakeParents(drive, entry.path) &&
              WriteCopy(drive, path, data, DosDateToHost(entry.dosDate, entry.dosTime));
    return written;
  });
  if (!read && written) {
    *error = image->Error();
  } else if (!written) {
    *error = std::string("its files could not be copied: ") + std::strerror(errno ? errno : EIO);
  }
  return read && written;
}

std::string PrivateFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
  pattern += "/korvelt-disk-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  TemporaryCreation creation;
  if (!creation.MayCreate() || ::mkdtemp(name.data()) == nullptr) return "";
  return name.data();
}

}  // namespace

bool IsDiskImageFile(const std::string& path) { return LooksLikeDiskImage(path); }

bool OpenImageAsDrive(int drive, const std::string& path, std::string* error) {
  if (drive < 1 || drive > 2) return false;
  std::error_code failure;
  const std::string whole = std::filesystem::absolute(path, failure).lexically_normal().string();
  DiskImage image;
  if (!image.Open(whole)) {
    *error = image.Error();
    return false;
  }
  ImageDrive made;
  made.image = whole;
  made.root = PrivateFolder();
  if (made.root.empty()) {
    *error = std::string("no private folder for its files: ") + std::strerror(errno);
    return false;
  }
  made.folders.push_back({made.root, -1});
  made.shown.push_back("");
  const bool staged = Stage(&made, &image, error);
  RegisterFolders(&made);
  if (!staged) {
    Remove(&made);
    return false;
  }
  if (!ExitHookSet) {
    RemoveTemporariesOnSignals();
    std::atexit(CloseImageDrives);
    ExitHookSet = true;
  }
  Remove(&Drives[drive]);
  Drives[drive] = made;
  DosMapDrive(drive, Drives[drive].root.c_str());
  DosDeclareImageLabel(drive, image.Label().c_str());
  return true;
}

std::string DriveImage(int drive) {
  if (drive < 1 || drive > 2) return "";
  // A test or the machine may have given the drive another folder since.
  if (Drives[drive].root.empty() || DosDriveRoot(drive) != Drives[drive].root) return "";
  return Drives[drive].image;
}

std::vector<std::string> ImageDriveFolders(int drive) {
  if (DriveImage(drive).empty()) return {};
  return Drives[drive].shown;
}

void RememberStartFolder() {
  std::error_code error;
  StartFolder = std::filesystem::current_path(error).string();
}

std::string ListingFolder() {
  unsigned drive = 0;
  _dos_getdrive(&drive);
  const std::string image = DriveImage(static_cast<int>(drive));
  if (image.empty()) return "";
  const std::string folder = std::filesystem::path(image).parent_path().string();
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return folder;
  return StartFolder.empty() ? std::string(".") : StartFolder;
}

void CloseImageDrives() {
  for (int drive = 1; drive <= 2; ++drive) {
    if (Drives[drive].root.empty()) continue;
    if (DosDriveRoot(drive) == Drives[drive].root) DosUnmapDrive(drive);
    DosDeclareImageLabel(drive, nullptr);
    Remove(&Drives[drive]);
  }
}
