// KERNEL: the built-in libraries, procedure instances, movable global
// memory, the free-memory figure and the low-level file calls on the host.
#include "platform/kernel/kernel.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/kernel/dos.h"
#include "platform/kernel/kernel_internal.h"

struct Instance;

// An HGLOBAL points to this header, not to the bytes. The data stays where it was allocated until
// GlobalFree, so locking only counts.
struct GlobalBlock {
  unsigned char* data = nullptr;
  DWORD size = 0;
  int locks = 0;
};

namespace {

// The libraries we carry ourselves; a handle stands for each.
struct BuiltInLibrary {
  // Must carry its extension, since LoadLibrary compares it with a BaseName result that has one.
  const char* name;
  void (*start)();  // what the library does when it is first loaded, or nullptr
  bool started;
  // The value is never read; only the address matters, so the table must not move while handles
  // are out.
  char handle;  // its address is the handle
};
BuiltInLibrary g_libraries[] = {{"BWCC.DLL", StartBwccLibrary, false, 0},
                                {"COMMDLG.DLL", nullptr, false, 0},
                                {"SHELL.DLL", nullptr, false, 0}};

void Start(BuiltInLibrary& library) {
  if (library.started) return;
  // Set before the start runs, so a start that loads its own library again does not run twice.
  library.started = true;
  if (library.start) library.start();
}

// "C:\WINDOWS\SYSTEM\BWCC.DLL" and "bwcc" name the same library.
std::string BaseName(LPCSTR name) {
  std::string s = name;
  // The folder goes before the dot is looked for, so a dot in a folder name does not count:
  // "C:\WIN.31\bwcc" becomes "bwcc", then "bwcc.DLL".
  std::size_t cut = s.find_last_of("\\/:");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  if (s.find('.') == std::string::npos) s += ".DLL";
  return s;
}

}  // namespace

HINSTANCE LoadLibrary(LPCSTR name) {
  if (!name) return nullptr;
  std::string base = BaseName(name);
  for (auto& library : g_libraries)
    if (strcasecmp(library.name, base.c_str()) == 0) {
      Start(library);
      return reinterpret_cast<HINSTANCE>(&library.handle);
    }
  return nullptr;
}

void StartBuiltInLibraries() {
  for (auto& library : g_libraries) Start(library);
}

// Nothing is counted or unloaded: a library stays started and its handle stays valid.
void FreeLibrary(HINSTANCE) {}

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE) { return proc; }
void FreeProcInstance(DLGPROC) {}

namespace {
std::string MemoryInfoPath = "/proc/meminfo";
}  // namespace

void SetHostMemoryInfo(const char* path) { MemoryInfoPath = path != nullptr ? path : "/proc/meminfo"; }

// /proc/meminfo reads "MemAvailable:   123456 kB".
unsigned long long HostFreeMemory() {
  FILE* f = std::fopen(MemoryInfoPath.c_str(), "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    // The blank in the format takes any run of blanks, so the column padding does not matter.
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      found = true;
      break;
    }
  }
  std::fclose(f);
  // A figure that would wrap when multiplied by 1024 counts as unreadable.
  if (!found || kb > ~0ull / 1024) return 0;
  return kb * 1024ull;
}

HGLOBAL GlobalAlloc(UINT, DWORD size) {
  if (size > GLOBAL_BLOCK_LIMIT) return nullptr;
  auto* block = new (std::nothrow) GlobalBlock;
  if (!block) return nullptr;
  // Always zeroed: GMEM_ZEROINIT costs nothing here and nothing relies on garbage.
  block->data = new (std::nothrow) unsigned char[size ? size : 1]();
  // A size of 0 still allocates one byte, so a null here means only that memory ran out; the
  // header is then released too.
  if (!block->data) {
    delete block;
    return nullptr;
  }
  block->size = size;
  return block;
}

void* GlobalLock(HGLOBAL block) {
  if (!block) return nullptr;
  ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL block) {
  if (!block || block->locks == 0) return FALSE;
  --block->locks;
  // TRUE while locks remain: after two GlobalLock calls the first unlock gives TRUE, the second
  // FALSE.
  return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  delete[] block->data;
  delete block;
  return nullptr;
}

DWORD GlobalSize(HGLOBAL block) { return block ? block->size : 0; }

HFILE _lopen(LPCSTR path, int mode) {
  if (!path) return HFILE_ERROR;
  int flags = O_RDONLY;
  // Only the low two bits choose the access: 0x42 opens for reading and writing, and a value of 3
  // there stays read-only.
  if ((mode & 3) == OF_WRITE) flags = O_WRONLY;
  if ((mode & 3) == OF_READWRITE) flags = O_RDWR;
  int fd = OpenRegularFile(DosToHostPath(path).c_str(), flags);
  return fd < 0 ? HFILE_ERROR : fd;
}

long _hread(HFILE file, void* buffer, long count) {
  if (file < 0 || count < 0 || (!buffer && count > 0)) return -1;
  long done = 0;
  auto* out = static_cast<char*>(buffer);
  // One read may bring less than asked, say 60 bytes of 100, so the loop asks for the other 40
  // until the count is met or the file ends.
  while (done < count) {
    ssize_t n = ::read(file, out + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the failure are still reported; -1 means none arrived.
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

HFILE _lclose(HFILE file) {
  if (file < 0) return HFILE_ERROR;
  return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

long _llseek(HFILE file, long offset, int origin) {
  if (file < 0) return -1;
  // Any origin other than 1 or 2 counts from the start of the file.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = ::lseek(file, offset, whence);
  return at < 0 ? -1 : static_cast<long>(at);
}

LPSTR lstrcpy(LPSTR dest, LPCSTR source) {
  if (!dest) return nullptr;
  // The + 1 carries the NUL along, and memmove lets the two texts overlap. A null source leaves an
  // empty text.
  std::memmove(dest, source ? source : "", std::strlen(source ? source : "") + 1);
  return dest;
}

LPSTR lstrcpyn(LPSTR dest, LPCSTR source, int maxCount) {
  if (!dest || maxCount <= 0) return dest;
  if (!source) source = "";
  // One byte is kept back for the NUL: a maxCount of 5 copies at most 4 bytes.
  std::size_t n = static_cast<std::size_t>(TextCutLength(source, maxCount - 1));
  std::memmove(dest, source, n);
  dest[n] = 0;
  return dest;
}

int lstrcmpi(LPCSTR first, LPCSTR second) { return strcasecmp(first ? first : "", second ? second : ""); }

namespace {
// An array rather than a literal, because __argv hands it out as writable text.
char programName[] = "korvelt";
char* noArguments[] = {programName, nullptr};
}  // namespace

int __argc = 1;
char** __argv = noArguments;
