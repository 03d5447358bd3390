// The removable media that stand for A: and B: (dos_paths.cpp says how
// drives are found), looked up anew whenever the mount table changes.
#include "platform/kernel/dos.h"

#include <algorithm>
#include <fstream>
#include <iterator>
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

std::string MountTable() {
  std::ifstream in("/proc/self/mounts");
  return std::string(std::istreambuf_iterator<char>(in), {});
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
