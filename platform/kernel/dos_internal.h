// What the files of the DOS layer share: its error codes, the helpers of
// host paths, the drives and the parsing of DOS paths.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace dos_internal {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 3;

// DOS error codes returned by the search.
constexpr unsigned kPathNotFound = 0x03;
constexpr unsigned kInvalidHandle = 0x06;
constexpr unsigned kNoMoreFiles = 0x12;

// Host paths.
bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);
std::string Canonical(const std::string& path);
std::string Join(const std::string& directory, const std::string& name);

// True when path is root itself or lies below it.
bool IsUnder(const std::string& path, const std::string& root);

// Drives and DOS paths (dos_paths.cpp).
std::string DriveRoot(int drive);
int CurrentDrive();

struct ParsedPath {
  int drive = 0;          // 0 when the path names none
  bool absolute = false;  // starts at the drive's root
  std::vector<std::string> parts;
};

ParsedPath ParseDosPath(const std::string& path);

// Resolves a parsed DOS path onto the host: from the drive's root or current
// directory, each component found without regard to case; ".." stops at the
// root; once a component does not exist, the rest is kept as written.
std::string ResolveParsed(const ParsedPath& parsed);

// Removable media (dos_media.cpp).
struct Mount {
  std::string device;
  std::string point;
};

// The mount table as the kernel gives it (/proc/self/mounts).
std::string MountTable();
std::vector<Mount> Mounts();

// Looked up anew whenever the mount table has changed.
std::vector<std::string> RemovableMedia();

// 8.3 names (dos_search.cpp). True when a host name is a DOS name: 1 to 8 characters, optionally a dot
// and 1 to 3 more.
bool FitsDosName(const std::string& name);

// A host time as a DOS date and time (dos_dates.cpp).
void ToDosDateTime(time_t when, unsigned* date, unsigned* time);

}  // namespace dos_internal
