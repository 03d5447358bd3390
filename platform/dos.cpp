// DOS on the host's file system: drives, paths, the current drive and
// directory, the directory search, file dates and the volume label.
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
// Directory search. The search of DOS lists only names that fit the 8.3
// form (one to eight characters, optionally a dot and one to three more,
// from DOS's set of file name characters), in upper case; other names have
// no DOS name there. The long-name search, as later versions of DOS and
// Windows offer it, lists every name: the 8.3 names in upper case as
// before, every other name whole and as it stands (long, in mixed case,
// with blanks, in UTF-8), matched against the pattern without regard to
// case. Left out of both are the names that a DOS path cannot carry (a
// backslash in them, or a drive letter and colon at their start), and names
// starting with a dot, which are hidden files. A DOS path shows an 8.3
// component in upper case and any other one as it stands.
//
// Dates. A file's DOS date and time are its modification time in local time,
// with the two-second steps of DOS; times before 1980 read as 1 January 1980.
#include "platform/dos.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "pic/atomic_file.h"
#include "platform/kernel.h"
#include "platform/volume_labels.h"

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 3;

// DOS error codes returned by the search.
constexpr unsigned kPathNotFound = 0x03;
constexpr unsigned kInvalidHandle = 0x06;
constexpr unsigned kNoMoreFiles = 0x12;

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

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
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

// ---- Removable media ----------------------------------------------------

struct Mount {
  std::string device;
  std::string point;
};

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

std::string MountTable() {
  std::ifstream in("/proc/self/mounts");
  return std::string(std::istreambuf_iterator<char>(in), {});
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

// ---- Drives and the current directory -----------------------------------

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

int CurrentDrive() {
  int drive = DriveOfHostPath(WorkingDirectory());
  return drive != 0 ? drive : kDriveC;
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

struct ParsedPath {
  int drive = 0;          // 0 when the path names none
  bool absolute = false;  // starts at the drive's root
  std::vector<std::string> parts;
};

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

// ---- 8.3 names and patterns ---------------------------------------------

bool IsDosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// True when a host name is a DOS name: 1 to 8 characters, optionally a dot
// and 1 to 3 more.
bool FitsDosName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  for (char c : base + extension) {
    if (!IsDosNameCharacter(c)) return false;
  }
  return true;
}

// A name or pattern in the 11-character form of a directory entry: name and
// extension padded with blanks; "*" fills the rest of its field with "?".
void ToDirectoryForm(const std::string& text, char out[11]) {
  std::memset(out, ' ', 11);
  size_t dot = text.rfind('.');
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto fill = [](const std::string& field, char* dest, size_t width) {
    for (size_t i = 0; i < field.size() && i < width; ++i) {
      if (field[i] == '*') {
        for (size_t j = i; j < width; ++j) dest[j] = '?';
        return;
      }
      dest[i] = AsciiUpper(field[i]);
    }
  };
  fill(base, out, 8);
  fill(extension, out + 8, 3);
}

bool MatchesDirectoryForm(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// ---- DOS dates ----------------------------------------------------------

void ToDosDateTime(time_t when, unsigned* date, unsigned* time) {
  struct tm local {};
  ::localtime_r(&when, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    *date = (0u << 9) | (1u << 5) | 1u;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = (127u << 9) | (12u << 5) | 31u;
    *time = (23u << 11) | (59u << 5) | 29u;
    return;
  }
  *date = (static_cast<unsigned>(year - 1980) << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) |
          static_cast<unsigned>(local.tm_mday);
  *time = (static_cast<unsigned>(local.tm_hour) << 11) | (static_cast<unsigned>(local.tm_min) << 5) |
          static_cast<unsigned>(local.tm_sec / 2);
}

// ---- Searches -----------------------------------------------------------

struct SearchEntry {
  std::string name;  // as listed: an 8.3 name in upper case, a long one as it stands
  char attrib;
  unsigned date, time;
  long size;
};

struct Search {
  std::vector<SearchEntry> entries;
  size_t next = 0;
};

// Live searches, keyed by their record (a find_t or a DosLongFind), so a
// search that is begun again in the same record, or never finished, does
// not leak.
std::map<const void*, std::unique_ptr<Search>>& Searches() {
  static std::map<const void*, std::unique_ptr<Search>> searches;
  return searches;
}

void EndSearch(const void* record, void** search) {
  Searches().erase(record);
  *search = nullptr;
}

// The next entry of the record's search, or nullptr (the search ended).
const SearchEntry* NextEntry(const void* record, void** search) {
  auto live = Searches().find(record);
  if (live == Searches().end() || live->second.get() != *search) return nullptr;
  Search& found = *live->second;
  if (found.next >= found.entries.size()) {
    EndSearch(record, search);
    return nullptr;
  }
  return &found.entries[found.next++];
}

void StartSearch(const void* record, void** search, std::unique_ptr<Search> entries) {
  *search = entries.get();
  Searches()[record] = std::move(entries);
}

// Whether a DOS path can name the host file: its backslashes would part it,
// and a letter and colon at its start would make it a drive.
bool DosCanName(const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  return !(name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])));
}

// A long name against a pattern, without regard to case: "*" stands for any
// run of characters, dots included, "?" for one character; "*.*" is every
// name, as for Windows' long names.
bool LongNameMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  auto characterEnd = [&name](size_t at) {
    ++at;
    while (at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = characterEnd(n);
    } else if (p < pattern.size() && AsciiUpper(pattern[p]) == AsciiUpper(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = starN = characterEnd(starN);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether the long-name search lists a host name: every 8.3 name, and any
// other that a DOS path can carry, dot files aside.
bool LongNameListed(const std::string& hostName) {
  return FitsDosName(hostName) || (hostName[0] != '.' && DosCanName(hostName));
}

// The entries that a search with pattern lists, in the order of their
// names; the DOS error of the search when there are none.
unsigned ListEntries(const char* pattern, unsigned attributes, bool longNames,
                     std::vector<SearchEntry>* entries) {
  if (pattern == nullptr || pattern[0] == '\0') return kNoMoreFiles;
  std::string text = pattern;
  size_t split = text.find_last_of("\\/");
  std::string directoryPart, namePart;
  if (split != std::string::npos) {
    directoryPart = text.substr(0, split + 1);
    namePart = text.substr(split + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    directoryPart = text.substr(0, 2) + ".";
    namePart = text.substr(2);
  } else {
    directoryPart = ".";
    namePart = text;
  }
  ParsedPath parsedDirectory = ParseDosPath(directoryPart);
  std::string directory = ResolveParsed(parsedDirectory);
  if (!IsDirectory(directory)) return kPathNotFound;

  if (attributes == _A_VOLID) {
    // A search for the label alone, as DOS answers it: the label with a dot
    // after its eighth character.
    int drive = parsedDirectory.drive != 0 ? parsedDirectory.drive : CurrentDrive();
    std::string label = DosGetVolumeLabel(drive);
    if (label.empty()) return kNoMoreFiles;
    std::string name = label.substr(0, 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string extension = label.substr(8);
    while (!extension.empty() && extension.back() == ' ') extension.pop_back();
    if (!extension.empty()) name += "." + extension;
    entries->push_back({name, static_cast<char>(_A_VOLID), 0, 0, 0});
    return 0;
  }

  char wanted[11];
  ToDirectoryForm(namePart, wanted);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
    ::closedir(dir);
  }
  // Sorted by DOS name, so the order of the listing (and which files a
  // full table leaves out) does not hang on the order in which the host
  // returns them; of two names that differ only in case, the one already
  // in upper case is listed.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string upperA = AsciiUpper(a), upperB = AsciiUpper(b);
    return upperA != upperB ? upperA < upperB : a < b;
  });
  bool atRoot = Canonical(directory) ==
                Canonical(DriveRoot(parsedDirectory.drive != 0 ? parsedDirectory.drive : CurrentDrive()));
  std::set<std::string> seen;
  for (const std::string& hostName : names) {
    bool dotEntry = hostName == "." || hostName == "..";
    if (dotEntry && (atRoot || (attributes & _A_SUBDIR) == 0)) continue;
    if (!dotEntry && !(longNames ? LongNameListed(hostName) : FitsDosName(hostName))) continue;
    const bool shortName = dotEntry || FitsDosName(hostName);
    std::string listed = dotEntry || !shortName ? hostName : AsciiUpper(hostName);
    // Two host files whose names differ only in case have one DOS name,
    // which the first of them answers to. The long-name search lists the
    // other under its own name, to which it answers as an exact match, so
    // that each can be chosen; the DOS search has no name for it.
    if (longNames && !dotEntry && seen.count(listed) != 0) listed = hostName;
    if (seen.count(listed) != 0) continue;
    // The name decides first; only a name the search wants costs a look at
    // its file.
    if (longNames && !dotEntry) {
      if (!LongNameMatches(namePart, listed)) continue;
    } else {
      char form[11];
      if (dotEntry) {
        std::memset(form, ' ', 11);
        std::memcpy(form, hostName.data(), hostName.size());
      } else {
        ToDirectoryForm(listed, form);
      }
      if (!MatchesDirectoryForm(wanted, form)) continue;
    }
    struct stat info {};
    std::string full = Join(directory, hostName);
    if (::stat(full.c_str(), &info) != 0) continue;
    char attrib = 0;
    if (S_ISDIR(info.st_mode)) {
      if ((attributes & _A_SUBDIR) == 0) continue;
      attrib = static_cast<char>(_A_SUBDIR);
    } else if (S_ISREG(info.st_mode)) {
      attrib = static_cast<char>(_A_ARCH | (::access(full.c_str(), W_OK) != 0 ? _A_RDONLY : 0));
    } else {
      continue;  // devices, sockets and pipes are no files to DOS
    }
    seen.insert(listed);
    unsigned date = 0, time = 0;
    ToDosDateTime(info.st_mtime, &date, &time);
    long size = S_ISREG(info.st_mode) ? static_cast<long>(std::min<off_t>(info.st_size, LONG_MAX)) : 0;
    entries->push_back({listed, attrib, date, time, size});
  }
  return entries->empty() ? kNoMoreFiles : 0;
}

template <typename Record>
unsigned FindFirst(const char* pattern, unsigned attributes, bool longNames, Record* result,
                   unsigned (*takeNext)(Record*)) {
  EndSearch(result, &result->search);
  auto search = std::make_unique<Search>();
  unsigned rc = ListEntries(pattern, attributes, longNames, &search->entries);
  if (rc != 0) return rc;
  StartSearch(result, &result->search, std::move(search));
  return takeNext(result);
}

// The next entry of a search into its record (find_t or DosLongFind).
template <typename Found>
unsigned TakeNextInto(Found* result) {
  const SearchEntry* entry = NextEntry(result, &result->search);
  if (entry == nullptr) return kNoMoreFiles;
  result->attrib = entry->attrib;
  result->wr_date = entry->date;
  result->wr_time = entry->time;
  result->size = entry->size;
  std::snprintf(result->name, sizeof result->name, "%s", entry->name.c_str());
  return 0;
}

unsigned TakeNext(find_t* result) {
  const unsigned status = TakeNextInto(result);
  if (status == 0) std::memset(result->reserved, 0, sizeof result->reserved);
  return status;
}

// A host name has at most 255 bytes, so it always fits a long name whole.
unsigned TakeNextLong(DosLongFind* result) { return TakeNextInto(result); }

// ---- Volume labels ------------------------------------------------------
//
// DOS keeps a disk's label as an entry of its own in the root directory. A
// host directory has no such entry; the label is the medium's own on a
// removable FAT medium, else the user's own for that file system
// (platform/volume_labels.cpp):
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
// (pic/atomic_file.h), so a reader never sees half a label and a link put in
// its place is replaced, never followed. The label's text reaches the disk
// only as the file's content, or as one argument of fatlabel.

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

FILE* DosFileOpen(const char* dosPath, const char* mode) {
  std::string host = DosToHostPath(dosPath);
  if (host.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return HostFileOpen(host.c_str(), mode);
}

bool DosFileCreate(AtomicFile* file, const char* dosPath) {
  std::string host = DosToHostPath(dosPath);
  if (host.empty()) {
    errno = ENOENT;
    return false;
  }
  return file->Open(host.c_str());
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

// ---- Directory search ---------------------------------------------------

unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* result) {
  if (result == nullptr) return kNoMoreFiles;
  return FindFirst(pattern, attributes, false, result, TakeNext);
}

bool DosFitsName(const char* hostName) { return hostName != nullptr && FitsDosName(hostName); }

bool DosNameMatches(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  char wanted[11], form[11];
  ToDirectoryForm(pattern, wanted);
  ToDirectoryForm(name, form);
  return MatchesDirectoryForm(wanted, form);
}

unsigned _dos_findnext(find_t* result) {
  if (result == nullptr) return kNoMoreFiles;
  return TakeNext(result);
}

void _dos_findclose(find_t* result) {
  if (result != nullptr) EndSearch(result, &result->search);
}

unsigned DosLongFindFirst(const char* pattern, unsigned attributes, DosLongFind* result) {
  if (result == nullptr) return kNoMoreFiles;
  return FindFirst(pattern, attributes, true, result, TakeNextLong);
}

unsigned DosLongFindNext(DosLongFind* result) {
  if (result == nullptr) return kNoMoreFiles;
  return TakeNextLong(result);
}

void DosLongFindClose(DosLongFind* result) {
  if (result != nullptr) EndSearch(result, &result->search);
}

bool DosCanNameHostFile(const char* hostName) { return hostName != nullptr && DosCanName(hostName); }

bool DosLongNameListed(const char* hostName) { return hostName != nullptr && LongNameListed(hostName); }

bool DosLongNameMatches(const char* pattern, const char* name) {
  return pattern != nullptr && name != nullptr && LongNameMatches(pattern, name);
}

unsigned _dos_getftime(int handle, unsigned* date, unsigned* time) {
  struct stat info {};
  if (date == nullptr || time == nullptr || ::fstat(handle, &info) != 0) return kInvalidHandle;
  ToDosDateTime(info.st_mtime, date, time);
  return 0;
}

// ---- Volume label -------------------------------------------------------

std::string DosUserLabelFile(int drive) {
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root) || !FatMediumOf(drive, root, MountTable()).empty()) return "";
  return UserLabelFile(root, MountTable());
}

std::string DosGetVolumeLabel(int drive) {
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root)) return "";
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
