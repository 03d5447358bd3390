// DOS on the host's file system: drives, paths and the current drive and
// directory.
//
// Drives. C: is the host's root directory. A: and B: are the first and the
// second removable medium mounted on the machine, in the order of
// /proc/self/mounts: a mount point counts when its block device (or the disk
// that the partition belongs to) says 1 in /sys/block/<disk>/removable, or
// when it lies under /media or /run/media, where the desktop mounts sticks
// and cards. A: or B: does not exist while there is no such medium. Other
// letters exist only when mapped (DosMapDrive). The media are looked up anew
// whenever the mount table changes, so a stick that is plugged in later is
// found.
//
// Current drive and directory. The process has one working directory and it
// is the current directory of the current drive, so every bare name that the
// program opens resolves against it. The current drive is the drive whose
// root holds the working directory (the one made current last when roots
// nest, else the one with the deepest root). As in DOS, every other drive
// keeps a current directory of its own: "c:dos" means DOS under the current
// directory of C:, and a change of directory on a drive that is not current
// only takes effect when that drive is made current.
//
// Names. DOS paths use drive letters and backslashes (forward slashes are
// taken too). Every component is looked up without regard to case, as on a
// FAT disk, so "GRAPH1.PIC" opens the host's "graph1.pic": an exact match
// wins, then a directory that this layer has handed out itself (the start
// directory in upper case must lead back to where it came from even when a
// sibling differs from it only in case), then the first match in byte order.
// ".." never climbs above a drive's root, so a typed name cannot reach
// outside its drive.
//
#include "platform/kernel/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/kernel/dos_internal.h"

using namespace dos_internal;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

namespace {

// Drives mapped by the tests: drive -> host root ("" = absent).
std::map<int, std::string>& MappedDrives() {
  static std::map<int, std::string> mapped;
  return mapped;
}

// Current directories of the drives that are not current.
std::map<int, std::string>& DriveDirectories() {
  static std::map<int, std::string> directories;
  return directories;
}

// The drive made current last; 0 when none has been chosen.
int& ChosenDrive() {
  static int chosen = 0;
  return chosen;
}

// Host directories that this layer has handed out as DOS paths, newest
// first; a case-blind lookup prefers them.
std::deque<std::string>& HandedOut() {
  static std::deque<std::string> paths;
  return paths;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The components of a host path below a root, in order.
std::vector<std::string> ComponentsBelow(const std::string& path, const std::string& root) {
  std::vector<std::string> parts;
  std::string rest = root == "/" ? path.substr(1) : path.substr(std::min(path.size(), root.size()));
  std::stringstream stream(rest);
  std::string part;
  while (std::getline(stream, part, '/')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

int DriveOfHostPath(const std::string& path) {
  int chosen = ChosenDrive();
  if (chosen != 0 && IsUnder(path, DriveRoot(chosen))) return chosen;
  int best = 0;
  size_t bestLength = 0;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    std::string root = DriveRoot(drive);
    if (root.empty() || !IsUnder(path, root)) continue;
    if (best == 0 || root.size() > bestLength) {
      best = drive;
      bestLength = root.size();
    }
  }
  return best;
}

// The current directory of a drive, as a host path.
std::string DriveDirectory(int drive) {
  std::string root = DriveRoot(drive);
  if (root.empty()) return "";
  if (drive == CurrentDrive()) return WorkingDirectory();
  auto remembered = DriveDirectories().find(drive);
  if (remembered != DriveDirectories().end() && IsDirectory(remembered->second) &&
      IsUnder(remembered->second, root)) {
    return remembered->second;
  }
  return root;
}

void RememberHandedOut(const std::string& hostPath) {
  std::deque<std::string>& paths = HandedOut();
  paths.erase(std::remove(paths.begin(), paths.end(), hostPath), paths.end());
  paths.push_front(hostPath);
  if (paths.size() > 64) paths.pop_back();
}

bool IsHandedOut(const std::string& candidate) {
  for (const std::string& path : HandedOut()) {
    if (IsUnder(path, candidate)) return true;
  }
  return false;
}

// The entry of directory that answers to name: the exact one, else one
// that differs only in case (see the file's head for the order).
bool FindEntry(const std::string& directory, const std::string& name, std::string* found) {
  if (Exists(Join(directory, name))) {
    *found = name;
    return true;
  }
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> matches;
  while (dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) matches.push_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.empty()) return false;
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) {
    if (IsHandedOut(Join(directory, match))) {
      *found = match;
      return true;
    }
  }
  *found = matches.front();
  return true;
}

}  // namespace

namespace dos_internal {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string Canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  std::free(resolved);
  return result;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// True when path is root itself or lies below it.
bool IsUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string DriveRoot(int drive) {
  if (drive < 1 || drive > kDriveCount) return "";
  auto mapped = MappedDrives().find(drive);
  if (mapped != MappedDrives().end()) return mapped->second;
  if (drive == kDriveC) return "/";
  if (drive == 1 || drive == 2) {
    std::vector<std::string> media = RemovableMedia();
    if (static_cast<int>(media.size()) >= drive) return media[drive - 1];
  }
  return "";
}

int CurrentDrive() {
  int drive = DriveOfHostPath(WorkingDirectory());
  return drive != 0 ? drive : kDriveC;
}

ParsedPath ParseDosPath(const std::string& path) {
  ParsedPath parsed;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    parsed.drive = AsciiUpper(path[0]) - 'A' + 1;
    i = 2;
  }
  parsed.absolute = i < path.size() && (path[i] == '\\' || path[i] == '/');
  std::string part;
  for (; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (!part.empty()) parsed.parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  return parsed;
}

// Resolves a parsed DOS path onto the host: from the drive's root or current
// directory, each component found without regard to case; ".." stops at the
// root; once a component does not exist, the rest is kept as written.
std::string ResolveParsed(const ParsedPath& parsed) {
  int drive = parsed.drive != 0 ? parsed.drive : CurrentDrive();
  std::string root = DriveRoot(drive);
  if (root.empty()) return "";
  std::vector<std::string> parts;
  if (!parsed.absolute) {
    std::string base = DriveDirectory(drive);
    if (IsUnder(base, root)) parts = ComponentsBelow(base, root);
  }
  for (const std::string& part : parsed.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string host = root;
  bool missing = false;
  for (const std::string& part : parts) {
    std::string name = part;
    if (!missing && !FindEntry(host, part, &name)) missing = true;
    host = Join(host, name);
  }
  return host;
}

}  // namespace dos_internal

// ---- Drives and paths ---------------------------------------------------

void DosMapDrive(int drive, const char* hostDirectory) {
  if (drive < 1 || drive > kDriveCount) return;
  std::string root = hostDirectory != nullptr ? hostDirectory : "";
  if (!root.empty()) {
    root = Canonical(root);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
  }
  MappedDrives()[drive] = root;
  DriveDirectories().erase(drive);
}

void DosUnmapDrive(int drive) {
  MappedDrives().erase(drive);
  DriveDirectories().erase(drive);
}

void DosResetDrives() {
  MappedDrives().clear();
  for (int drive = 1; drive <= kDriveCount; ++drive) DosDeclareFatMedium(drive, nullptr);
  DriveDirectories().clear();
  ChosenDrive() = 0;
  HandedOut().clear();
}

std::string DosDriveRoot(int drive) { return DriveRoot(drive); }

std::string DosToHostPath(const char* dosPath) {
  if (dosPath == nullptr || dosPath[0] == '\0') return "";
  std::string path = dosPath;
  if (path[0] == '/' && Exists(path)) return path;
  return ResolveParsed(ParseDosPath(path));
}

std::string HostToDosPath(const std::string& hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') path = Join(WorkingDirectory(), path);
  // A link to a file keeps its own name in its own folder: the file that
  // the user picked is the link, and it is opened there by that name.
  struct stat standing {};
  const bool fileLink =
      ::lstat(path.c_str(), &standing) == 0 && S_ISLNK(standing.st_mode) && !IsDirectory(path);
  if (Exists(path) && !fileLink) {
    path = Canonical(path);
  } else {
    size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    path = Join(Canonical(parent), path.substr(slash + 1));
  }
  int drive = DriveOfHostPath(path);
  if (drive == 0) return hostPath;
  if (IsDirectory(path)) RememberHandedOut(path);
  std::string dos(1, static_cast<char>('A' + drive - 1));
  dos += ":\\";
  std::vector<std::string> parts = ComponentsBelow(path, DriveRoot(drive));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) dos += '\\';
    dos += FitsDosName(parts[i]) ? AsciiUpper(parts[i]) : parts[i];
  }
  return dos;
}

// ---- Current drive and directory ----------------------------------------

void _dos_getdrive(unsigned* drive) {
  if (drive != nullptr) *drive = static_cast<unsigned>(CurrentDrive());
}

void _dos_setdrive(unsigned drive, unsigned* count) {
  _chdrive(static_cast<int>(drive));
  if (count != nullptr) *count = kDriveCount;
}

int _chdrive(int drive) {
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root)) return -1;
  int current = CurrentDrive();
  if (drive == current) {
    ChosenDrive() = drive;
    return 0;
  }
  std::string previousDirectory = WorkingDirectory();
  std::string target = DriveDirectory(drive);
  if (::chdir(target.c_str()) != 0 && ::chdir(root.c_str()) != 0) return -1;
  DriveDirectories()[current] = previousDirectory;
  DriveDirectories().erase(drive);
  ChosenDrive() = drive;
  return 0;
}

int _chdir(const char* dosPath) {
  if (dosPath == nullptr || dosPath[0] == '\0') return -1;
  std::string path = dosPath;
  if (path[0] == '/' && IsDirectory(path)) {
    if (::chdir(path.c_str()) != 0) return -1;
    ChosenDrive() = 0;
    return 0;
  }
  ParsedPath parsed = ParseDosPath(path);
  int drive = parsed.drive != 0 ? parsed.drive : CurrentDrive();
  std::string host = ResolveParsed(parsed);
  if (!IsDirectory(host)) return -1;
  if (drive == CurrentDrive()) return ::chdir(host.c_str()) == 0 ? 0 : -1;
  DriveDirectories()[drive] = Canonical(host);
  return 0;
}

char* _getcwd(char* buffer, int size) {
  std::string dos = HostToDosPath(WorkingDirectory());
  if (buffer == nullptr) {
    size_t room = std::max(static_cast<size_t>(size > 0 ? size : 0), dos.size() + 1);
    buffer = static_cast<char*>(std::malloc(room));
    if (buffer == nullptr) return nullptr;
    size = static_cast<int>(room);
  }
  if (size <= 0 || dos.size() + 1 > static_cast<size_t>(size)) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, dos.c_str(), dos.size() + 1);
  return buffer;
}

// ---- Path split ---------------------------------------------------------

namespace {

// Cut to the buffer between characters.
void CopyCut(char* dest, const char* source, size_t length, size_t room) {
  if (dest == nullptr) return;
  size_t n = length;
  if (n > room - 1)
    n = static_cast<size_t>(TextCutLength(std::string(source, length).c_str(), static_cast<int>(room - 1)));
  std::memcpy(dest, source, n);
  dest[n] = '\0';
}

struct SplitRooms {
  size_t drive, dir, name, ext;
};

void SplitPath(const char* path, char* drive, char* dir, char* name, char* ext, const SplitRooms& rooms) {
  if (path == nullptr) path = "";
  const char* p = path;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    CopyCut(drive, p, 2, rooms.drive);
    p += 2;
  } else {
    CopyCut(drive, "", 0, rooms.drive);
  }
  const char* lastSlash = nullptr;
  for (const char* c = p; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') lastSlash = c;
  }
  const char* file = lastSlash != nullptr ? lastSlash + 1 : p;
  CopyCut(dir, p, static_cast<size_t>(file - p), rooms.dir);
  // "." and ".." are directories, not names with an extension.
  if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) {
    CopyCut(name, file, std::strlen(file), rooms.name);
    CopyCut(ext, "", 0, rooms.ext);
    return;
  }
  const char* dot = std::strrchr(file, '.');
  size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - file) : std::strlen(file);
  CopyCut(name, file, nameLength, rooms.name);
  if (dot != nullptr) {
    CopyCut(ext, dot, std::strlen(dot), rooms.ext);
  } else {
    CopyCut(ext, "", 0, rooms.ext);
  }
}

}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* name, char* ext) {
  SplitPath(path, drive, dir, name, ext, {_MAX_DRIVE, _MAX_DIR, _MAX_FNAME, _MAX_EXT});
}
