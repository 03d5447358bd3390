// The volume label of a drive, by DOS and through file control blocks.
//
// DOS keeps a disk's label as an entry of its own in the root directory. A
// host directory has no such entry; the label is the medium's own on a
// removable FAT medium, else the user's own for that file system
// (platform/kernel/volume_labels.cpp):
//   1. A FAT medium: its label as it carries it, written there by fatlabel.
//   2. Otherwise, when the user has labelled the file system, the first
//      line of his label file: at most 11 characters (the rest is cut),
//      trailing blanks not counted. Only a regular file counts; a link, a
//      named pipe or anything else standing there is passed over.
//   3. Otherwise the file system's own label (from /dev/disk/by-label, else
//      read from the device by libblkid where it may be read) when the
//      drive's root is its mount point, cut at 11 characters.
//   4. Otherwise the disk has no label.
// A new label file is written beside and renamed into place
// (base/atomic_file.h), so a reader never sees half a label and a link put in
// its place is replaced, never followed. The label's text reaches the disk
// only as the file's content, or as one argument of fatlabel.
#include "platform/kernel/dos.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "platform/kernel/dos_internal.h"
#include "platform/kernel/volume_labels.h"

using namespace dos_internal;

namespace {

constexpr size_t kLabelLength = 11;

// Cut between characters: a label in UTF-8 keeps its letters whole.
std::string PadLabel(std::string label) {
  label.resize(static_cast<size_t>(TextCutLength(label.c_str(), static_cast<int>(kLabelLength))));
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
  if (label.empty()) return "";
  label.resize(kLabelLength, ' ');
  return label;
}

// /dev/disk/by-label writes unsafe bytes of a label as \xHH.
std::string UnescapeUdevName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "\\x") == 0 && i + 4 <= name.size() &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
      continue;
    }
    out += name[i];
  }
  return out;
}

std::string FileSystemLabel(const std::string& root) {
  std::string device;
  for (const Mount& mount : Mounts()) {
    if (mount.point == root) device = mount.device;  // the last mount there is the one seen
  }
  if (device.compare(0, 5, "/dev/") != 0) return "";
  std::string node = Canonical(device);

  if (DIR* dir = ::opendir("/dev/disk/by-label")) {
    std::string label;
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (Canonical(std::string("/dev/disk/by-label/") + entry->d_name) == node) {
        label = UnescapeUdevName(entry->d_name);
        break;
      }
    }
    ::closedir(dir);
    if (!label.empty()) return label;
  }

  std::string label;
  if (blkid_probe probe = blkid_new_probe_from_filename(node.c_str())) {
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    size_t length = 0;
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 &&
        value != nullptr) {
      label = value;
    }
    blkid_free_probe(probe);
  }
  return label;
}

// The label file's first bytes, enough for any first line that holds a
// label. Only a regular file counts, and only one that stands in the root
// itself: a link there is not followed (it would show a line of any file
// the user can read as the disk's name), and a named pipe is not waited on.
bool ReadLabelFile(const std::string& path, std::string* text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[256];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  text->assign(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  return true;
}

// Characters that DOS refuses in a volume label.
bool IsLabelCharacter(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr("*?/\\|.,;:+=[]<>\"", c) == nullptr;
}

unsigned char* DiskTransferArea = nullptr;

// The extended FCB image of the label entry, as function 11h leaves it:
// the 7-byte extension, the drive, the 11 characters of the name, then the
// rest of the directory entry (attribute, time, date, cluster, size).
void WriteLabelImage(int drive, const std::string& label, const std::string& root) {
  unsigned char* dta = DiskTransferArea;
  std::memset(dta, 0, 40);
  dta[0] = 0xFF;
  dta[6] = static_cast<unsigned char>(_A_VOLID);
  dta[7] = static_cast<unsigned char>(drive);
  std::memcpy(dta + 8, label.data(), kLabelLength);
  dta[19] = static_cast<unsigned char>(_A_VOLID);
  struct stat info {};
  if (::stat(root.c_str(), &info) == 0) {
    unsigned date = 0, time = 0;
    ToDosDateTime(info.st_mtime, &date, &time);
    dta[30] = static_cast<unsigned char>(time & 0xFF);
    dta[31] = static_cast<unsigned char>(time >> 8);
    dta[32] = static_cast<unsigned char>(date & 0xFF);
    dta[33] = static_cast<unsigned char>(date >> 8);
  }
}

int FcbDrive(const unsigned char* fcb) { return fcb[7] != 0 ? fcb[7] : CurrentDrive(); }

bool IsLabelFcb(const unsigned char* fcb) { return fcb[0] == 0xFF && (fcb[6] & _A_VOLID) != 0; }

bool LabelMatches(const unsigned char* pattern, const std::string& label) {
  for (size_t i = 0; i < kLabelLength; ++i) {
    if (pattern[i] != '?' && AsciiUpper(static_cast<char>(pattern[i])) != AsciiUpper(label[i])) return false;
  }
  return true;
}

}  // namespace

// ---- Volume label -------------------------------------------------------

std::string DosUserLabelFile(int drive) {
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root) || !FatMediumOf(drive, root, MountTable()).empty()) return "";
  return UserLabelFile(root, MountTable());
}

namespace {

// The labels of drives that stand for a disk image's files, each kept with
// the folder it was given for.
struct ImageLabel {
  std::string root;
  std::string label;
};
ImageLabel ImageLabels[27];

const ImageLabel* ImageLabelOf(int drive, const std::string& root) {
  if (drive < 1 || drive > 26 || ImageLabels[drive].root.empty()) return nullptr;
  return ImageLabels[drive].root == root ? &ImageLabels[drive] : nullptr;
}

}  // namespace

void DosDeclareImageLabel(int drive, const char* label) {
  if (drive < 1 || drive > 26) return;
  ImageLabels[drive] = label == nullptr ? ImageLabel{} : ImageLabel{DriveRoot(drive), label};
}

std::string DosGetVolumeLabel(int drive) {
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root)) return "";
  if (const ImageLabel* image = ImageLabelOf(drive, root)) return PadLabel(image->label);
  const std::string table = MountTable();
  const std::string medium = FatMediumOf(drive, root, table);
  if (!medium.empty()) return PadLabel(ReadFatMediumLabel(medium));
  std::string text;
  const std::string file = UserLabelFile(root, table);
  if (!file.empty() && ReadLabelFile(file, &text)) {
    size_t end = text.find_first_of(std::string("\r\n\0", 3));
    if (end != std::string::npos) text.resize(end);
    return PadLabel(text);
  }
  return PadLabel(FileSystemLabel(Canonical(root)));
}

int DosSetVolumeLabel(int drive, const char* label) {
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root) || label == nullptr) {
    errno = ENODEV;
    return -1;
  }
  if (ImageLabelOf(drive, root) != nullptr) {
    errno = EROFS;
    return -1;
  }
  std::string text = label;
  text.resize(static_cast<size_t>(TextCutLength(text.c_str(), static_cast<int>(kLabelLength))));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) {
    errno = EINVAL;
    return -1;
  }
  for (char c : text) {
    if (!IsLabelCharacter(static_cast<unsigned char>(c))) {
      errno = EINVAL;
      return -1;
    }
  }
  const std::string table = MountTable();
  const std::string medium = FatMediumOf(drive, root, table);
  if (!medium.empty()) return WriteFatMediumLabel(medium, text);
  const std::string path = UserLabelFile(root, table);
  if (path.empty()) {
    errno = ENOENT;  // no configuration folder to keep it in
    return -1;
  }
  // The folders of the label files are the user's alone.
  const std::string labels = path.substr(0, path.rfind('/'));
  const std::string korvelt = labels.substr(0, labels.rfind('/'));
  const std::string config = korvelt.substr(0, korvelt.rfind('/'));
  for (const std::string& folder : {config, korvelt, labels}) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  if (!IsDirectory(labels)) {
    errno = ENOTDIR;
    return -1;
  }
  AtomicFile file;
  if (!file.Open(path.c_str())) return -1;
  std::fputs((text + "\n").c_str(), file.Stream());
  return file.Commit() ? 0 : -1;
}

// ---- Volume label through file control blocks ---------------------------
// Only the label entry is kept this way: a search or rename through an FCB
// that does not ask for the volume-label attribute finds nothing.

void DosSetDiskTransferArea(void* buffer) { DiskTransferArea = static_cast<unsigned char*>(buffer); }

int DosFcbFindFirst(const void* extendedFcb) {
  const unsigned char* fcb = static_cast<const unsigned char*>(extendedFcb);
  if (fcb == nullptr || DiskTransferArea == nullptr || !IsLabelFcb(fcb)) return 0xFF;
  int drive = FcbDrive(fcb);
  std::string label = DosGetVolumeLabel(drive);
  if (label.empty() || !LabelMatches(fcb + 8, label)) return 0xFF;
  WriteLabelImage(drive, label, DriveRoot(drive));
  return 0;
}

int DosFcbRename(const void* extendedFcb) {
  const unsigned char* fcb = static_cast<const unsigned char*>(extendedFcb);
  if (fcb == nullptr || !IsLabelFcb(fcb)) return 0xFF;
  int drive = FcbDrive(fcb);
  std::string label = DosGetVolumeLabel(drive);
  if (label.empty() || !LabelMatches(fcb + 8, label)) return 0xFF;
  std::string newName(reinterpret_cast<const char*>(fcb + 24), kLabelLength);
  // A NUL in the name field ends it, as a blank would.
  newName.resize(std::strlen(newName.c_str()));
  return DosSetVolumeLabel(drive, newName.c_str()) == 0 ? 0 : 0xFF;
}
