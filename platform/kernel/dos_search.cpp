// The directory search of DOS and its long-name twin, and the 8.3 names.
//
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
#include "platform/kernel/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/dos_internal.h"

using namespace dos_internal;

namespace {

// ---- 8.3 names and patterns ---------------------------------------------

bool IsDosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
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
  std::string directoryPart = ".", namePart = text;
  if (split != std::string::npos) {
    directoryPart = text.substr(0, split + 1);
    namePart = text.substr(split + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    directoryPart = text.substr(0, 2) + ".";
    namePart = text.substr(2);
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

}  // namespace

namespace dos_internal {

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

}  // namespace dos_internal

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
