#include "shell/image_drives.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/disk_image.h"
#include "base/disk_image_staging.h"
#include "base/private_folder.h"
#include "base/temporary_files.h"
#include "platform/kernel/dos.h"

namespace {

struct ImageDrive {
  std::string image;  // the image's own path, whole from the root
  // The private folder the drive stands for, known to the signal handler
  // as a whole however many files the image holds.
  PrivateFolder root;
  std::vector<std::string> shown;  // the image's folders, root first
};

ImageDrive Drives[3];  // [1] A:, [2] B:
std::string StartFolder;
bool ExitHookSet = false;

// Only what Select lists is copied, with every folder: an image may hold
// far more than the program ever shows.
bool Stage(ImageDrive* drive, DiskImage* image, std::string* error) {
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < image->Entries().size(); ++i) {
    const DiskEntry& entry = image->Entries()[i];
    if (entry.folder) {
      drive->shown.push_back(entry.path);
      wanted.push_back(i);
    } else if (IsGraphName(entry.path) || IsBitmapFileName(entry.path)) {
      wanted.push_back(i);
    }
  }
  std::string unwritten;
  const StagingEnd end = StageDiskImageFiles(*image, wanted, drive->root, "", {}, &unwritten);
  if (end == StagingEnd::Unreadable) *error = image->Error();
  if (end == StagingEnd::Unwritable) *error = "its files could not be copied: " + unwritten;
  return end == StagingEnd::Done;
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
  // The copies go at the end, and with a signal from the moment the first
  // is made.
  if (!ExitHookSet) {
    RemoveTemporariesOnSignals();
    std::atexit(CloseImageDrives);
    ExitHookSet = true;
  }
  ImageDrive made;
  made.image = whole;
  if (!made.root.Make("korvelt-disk")) {
    *error = std::string("no private folder for its files: ") + std::strerror(errno);
    return false;
  }
  made.shown.push_back("");
  // A drive that could not be made whole leaves no copy behind.
  if (!Stage(&made, &image, error)) return false;
  Drives[drive] = std::move(made);
  DosMapDrive(drive, Drives[drive].root.Path().c_str());
  DosDeclareImageLabel(drive, image.Label().c_str());
  return true;
}

std::string DriveImage(int drive) {
  if (drive < 1 || drive > 2) return "";
  // A test or the machine may have given the drive another folder since.
  if (!Drives[drive].root.IsMade() || DosDriveRoot(drive) != Drives[drive].root.Path()) return "";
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
    if (!Drives[drive].root.IsMade()) continue;
    if (DosDriveRoot(drive) == Drives[drive].root.Path()) DosUnmapDrive(drive);
    DosDeclareImageLabel(drive, nullptr);
    Drives[drive] = ImageDrive{};
  }
}
