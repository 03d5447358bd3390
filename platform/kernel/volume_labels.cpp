// Volume labels as a user of today's machines sees his disks.
//
// A removable FAT medium (a diskette image, a stick or a card formatted by a
// camera) carries a label of its own in its boot sector and root directory:
// that is the drive's label, read from the medium and written with
// dosfstools' fatlabel (or, where only mtools is installed, its mlabel), as
// the user's own tools would. Every other disk is the whole machine or a
// part of it, shared with the other users; there the label is this user's
// own, kept per file system in his configuration folder, so that no user
// overrides another's printouts and nobody needs to write where only the
// administrator may.
#include "platform/kernel/volume_labels.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <blkid/blkid.h>
#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/kernel/dos.h"

extern char** environ;

namespace {

struct MountEntry {
  std::string device, point, type;
};

std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7') {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<MountEntry> ParseTable(const std::string& table) {
  std::vector<MountEntry> mounts;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    MountEntry mount;
    if (fields >> mount.device >> mount.point >> mount.type) {
      mount.device = Unescape(mount.device);
      mount.point = Unescape(mount.point);
      mounts.push_back(mount);
    }
  }
  return mounts;
}

bool Under(const std::string& path, const std::string& point) {
  if (point == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, point.size(), point) == 0 &&
         (path.size() == point.size() || path[point.size()] == '/');
}

// The mount that holds path: the last of the longest mount points above it.
MountEntry MountHolding(const std::string& path, const std::string& table) {
  MountEntry best;
  for (const MountEntry& mount : ParseTable(table)) {
    if (Under(path, mount.point) && mount.point.size() >= best.point.size()) best = mount;
  }
  return best;
}

std::string Canonical(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  std::free(real);
  return result;
}

// A name of /dev/disk/by-uuid that leads to the device node, or "".
std::string UuidOf(const std::string& device) {
  if (device.compare(0, 5, "/dev/") != 0) return "";
  const std::string node = Canonical(device);
  std::string uuid;
  if (DIR* dir = ::opendir("/dev/disk/by-uuid")) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (Canonical(std::string("/dev/disk/by-uuid/") + entry->d_name) == node) {
        uuid = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return uuid;
}

// Bytes other than letters, digits, '.', '_' and '-' as %HH, so that any
// mount point makes one file name.
std::string FileNameOf(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string ConfigurationFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  return "";
}

bool IsFatType(const std::string& type) { return type == "vfat" || type == "msdos" || type == "fat"; }

// Runs a program with an argument vector, its output dropped; its exit code,
// or -1 with errno set when it could not be started.
int RunQuietly(const std::vector<std::string>& arguments, char** environment) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Drives that the tests declare a FAT medium: drive -> image.
std::map<int, std::string>& DeclaredMedia() {
  static std::map<int, std::string> media;
  return media;
}

}  // namespace

void DosDeclareFatMedium(int drive, const char* image) {
  if (image == nullptr || image[0] == '\0') {
    DeclaredMedia().erase(drive);
  } else {
    DeclaredMedia()[drive] = image;
  }
}

std::string FatMediumOf(int drive, const std::string& root, const std::string& mountTable) {
  auto declared = DeclaredMedia().find(drive);
  if (declared != DeclaredMedia().end()) return declared->second;
  // A: and B: are the removable media; a FAT file system at their root is
  // the medium itself.
  if (drive != 1 && drive != 2) return "";
  const MountEntry mount = MountHolding(Canonical(root), mountTable);
  if (mount.point != Canonical(root) || !IsFatType(mount.type)) return "";
  return mount.device;
}

std::string ReadFatMediumLabel(const std::string& device) {
  std::string label;
  if (blkid_probe probe = blkid_new_probe_from_filename(device.c_str())) {
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 &&
        value != nullptr) {
      label = value;
    }
    blkid_free_probe(probe);
  }
  return label;
}

int WriteFatMediumLabel(const std::string& device, const std::string& label) {
  if (::access(device.c_str(), W_OK) != 0) return -1;  // errno says why
  int status = RunQuietly({"fatlabel", device, label}, environ);
  if (status < 0 && errno == ENOENT) {
    // mtools checks the geometry of what it labels; an image made by
    // mkfs.fat -C has none of a real diskette's.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
    variables.push_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    status = RunQuietly({"mlabel", "-i", device, "::" + label}, environment.data());
  }
  if (status < 0) {
    // Neither dosfstools nor mtools is installed.
    if (errno == ENOENT) errno = ENOPKG;
    return -1;
  }
  if (status != 0) {
    errno = EIO;
    return -1;
  }
  return 0;
}

std::string UserLabelFile(const std::string& root, const std::string& mountTable) {
  const std::string folder = ConfigurationFolder();
  if (folder.empty()) return "";
  const std::string where = Canonical(root);
  const MountEntry mount = MountHolding(where, mountTable);
  std::string identity;
  const std::string uuid = UuidOf(mount.device);
  if (!uuid.empty()) {
    identity = "uuid-" + FileNameOf(uuid);
  } else {
    struct stat info {};
    const std::string point = mount.point.empty() ? where : mount.point;
    if (::stat(point.c_str(), &info) != 0) return "";
    identity = "dev-" + std::to_string(major(info.st_dev)) + "-" + std::to_string(minor(info.st_dev)) + "-" +
               FileNameOf(point);
  }
  return folder + "/korvelt/labels/" + identity;
}
