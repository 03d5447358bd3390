// Files opened and created by DOS path.
#include "platform/kernel/dos.h"

#include <cerrno>
#include <string>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "platform/kernel/dos_internal.h"

using namespace dos_internal;

// Both functions here resolve a DOS path to a host path before opening anything, and fail with
// ENOENT when it resolves to nothing.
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
  // A file that does not exist yet still resolves, its name kept as written; empty means a null or
  // empty path, or a drive without a root.
  if (host.empty()) {
    errno = ENOENT;
    return false;
  }
  return file->Open(host.c_str());
}
