// The removable media that stand for A: and B: (dos_paths.cpp says how
// drives are found), looked up anew whenever the mount table changes.
#include "platform/kernel/dos.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/dos_internal.h"

using namespace dos_internal;

namespace {

// /proc/self/mounts writes blanks, tabs, newlines and backslashes of its
// fields as three-digit octal escapes.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<Mount> ParseMounts(const std::string& table) {
  std::vector<Mount> mounts;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (fields >> device >> point) mounts.push_back({UnescapeMountField(device), UnescapeMountField(point)});
  }
  return mounts;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The removable flag lives on the whole disk; a partition's sysfs entry
// sits inside its disk's.
bool IsRemovableDevice(const std::string& device) {
  if (device.compare(0, 5, "/dev/") != 0) return false;
  std::string node = Canonical(device);
  std::string name = node.substr(node.rfind('/') + 1);
  if (name.empty()) return false;
  std::string entry = Canonical("/sys/class/block/" + name);
  if (!IsDirectory(entry)) return false;
  if (Exists(entry + "/partition")) entry = entry.substr(0, entry.rfind('/'));
  return ReadFirstLine(entry + "/removable") == "1";
}

bool IsMediaMountPoint(const std::string& point) {
  return (IsUnder(point, "/media") && point != "/media") ||
         (IsUnder(point, "/run/media") && point != "/run/media");
}

}  // namespace

namespace dos_internal {

// The table is read once and kept: the kernel marks the open file of
// /proc/self/mounts (POLLPRI) whenever a file system is mounted or unmounted
// in the process's mount namespace, as udisks and systemd watch it, so one
// poll tells whether the text kept is still the table. A stick or diskette
// mounted later is seen at the next call, as when every call read the file
// anew. The file is opened afresh in a child after fork, whose poll would
// take the mark from the open file it shares with its parent, and after the
// process has moved to another mount namespace, which an open file does not
// follow.
std::string MountTable() {
  static std::mutex mutex;
  static int descriptor = -1;
  static pid_t opener = 0;
  static ino_t nameSpace = 0;
  static std::string table;
  std::lock_guard<std::mutex> lock(mutex);
  struct stat space {};
  const ino_t currentSpace = ::stat("/proc/self/ns/mnt", &space) == 0 ? space.st_ino : 0;
  const pid_t self = ::getpid();
  if (descriptor >= 0 && (opener != self || nameSpace != currentSpace)) {
    ::close(descriptor);
    descriptor = -1;
  }
  bool changed = descriptor < 0;
  if (descriptor < 0) {
    descriptor = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    opener = self;
    nameSpace = currentSpace;
    // Without the file (no /proc in a sandbox) there is no table, as before.
    if (descriptor < 0) return std::string();
  } else {
    pollfd watch{descriptor, POLLPRI, 0};
    changed = ::poll(&watch, 1, 0) != 0;
  }
  if (!changed) return table;
  std::string text;
  char buffer[16384];
  ssize_t got = ::lseek(descriptor, 0, SEEK_SET) == 0 ? 0 : -1;
  while (got >= 0 && (got = ::read(descriptor, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) got = 0;
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  if (got < 0) {
    // Read again whole at the next call.
    ::close(descriptor);
    descriptor = -1;
    return text;
  }
  table = text;
  return table;
}

std::vector<Mount> Mounts() { return ParseMounts(MountTable()); }

// Looked up anew whenever the mount table has changed.
std::vector<std::string> RemovableMedia() {
  static std::string knownTable;
  static std::vector<std::string> known;
  std::string table = MountTable();
  if (table == knownTable && !table.empty()) return known;
  std::vector<std::string> media;
  for (const Mount& mount : ParseMounts(table)) {
    if (mount.point == "/" || !IsDirectory(mount.point)) continue;
    if (!IsRemovableDevice(mount.device) && !IsMediaMountPoint(mount.point)) continue;
    if (std::find(media.begin(), media.end(), mount.point) == media.end()) media.push_back(mount.point);
  }
  knownTable = table;
  known = media;
  return media;
}

}  // namespace dos_internal
