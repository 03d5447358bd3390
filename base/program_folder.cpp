#include "base/program_folder.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return FolderOf(std::string(path, static_cast<std::size_t>(length)));
  // Where /proc is not mounted (a sandbox), the name the program was
  // started by, when it is a full path: a relative one would be read
  // against whatever the current folder has become since.
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr || started[0] != '/') return "";
  char* real = realpath(started, nullptr);
  if (real == nullptr) return "";
  const std::string folder = FolderOf(real);
  std::free(real);
  return folder;
}

std::string AccessoryFolder(const std::string& programFolder) {
#ifdef KORVELT_ACCESSORY_DIR
  const std::string configured = KORVELT_ACCESSORY_DIR;
  if (configured.empty() || (configured[0] != '/' && programFolder.empty())) return "";
  const std::string folder = configured[0] == '/' ? configured : programFolder + "/" + configured;
  return IsDirectory(folder) ? folder : "";
#else
  (void)programFolder;
  return "";
#endif
}
