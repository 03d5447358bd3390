// The runtime folder that Qt asks for as it starts. Where the session names
// none that it can use (a thumbnailer's sandbox, a bare service, ssh), Qt
// makes "runtime-USER" in the temporary folder and leaves it there; in a
// thumbnail sandbox that folder is the caller's own output folder, which it
// then cannot remove. pictool opens no window and needs no runtime folder,
// so it gives Qt a private one of its own and removes it as it ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/temporary_files.h"
#include "tools/pictool/pictool.h"

namespace {

struct RuntimeFolder {
  std::string path;
  int slot = -1;
};

RuntimeFolder& Made() {
  static RuntimeFolder folder;
  return folder;
}

// Qt takes a folder that is the user's own and open to no one else.
bool IsUsable(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

}  // namespace

void ProvidePictoolRuntimeFolder() {
  if (IsUsable(std::getenv("XDG_RUNTIME_DIR")) || !Made().path.empty()) return;
  const char* bases[] = {std::getenv("TMPDIR"), "/tmp"};
  for (const char* base : bases) {
    if (base == nullptr || base[0] != '/') continue;
    std::string folder = std::string(base) + "/.pictool-runtime-XXXXXX";
    // Known to the signal handler from the moment it exists.
    TemporaryCreation creation;
    if (!creation.MayCreate()) return;
    if (::mkdtemp(folder.data()) == nullptr) continue;
    Made().slot = RegisterTemporary(folder.c_str(), TemporaryKind::Folder);
    Made().path = folder;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return;
  }
}

void RemovePictoolRuntimeFolder() {
  RuntimeFolder& made = Made();
  if (made.path.empty()) return;
  ::rmdir(made.path.c_str());
  ForgetTemporary(made.slot);
  made.slot = -1;
  made.path.clear();
}
