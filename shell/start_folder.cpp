// Whether the program can work in the folder it was started in.
//
// Every name that the program opens is relative to the current folder, and
// the DOS layer finds files by the folder's whole path. A folder whose path,
// with a file's name after it, is longer than the system takes (PATH_MAX),
// or one that has been removed or lies below a folder that may not be read,
// has no such path: the program would look for every file, the settings
// file included, somewhere else, and find none. It says so at once and does
// not start.
//
// The message names the folder, by the last part of a long path. Where the
// system cannot give the path, it is found as far as it goes by walking up
// through "..", each step looking for the entry of the folder below in its
// parent.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

// Far deeper than any folder that a path can be made for by steps.
constexpr int kMostSteps = 100000;
// About three lines of a message box.
constexpr std::size_t kShownTail = 240;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name of the entry of the open folder parent that is the file here;
// "" when there is none to be found.
std::string EntryNamed(int parent, const struct stat& here) {
  int scan = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan < 0) return "";
  DIR* folder = ::fdopendir(scan);
  if (folder == nullptr) {
    ::close(scan);
    return "";
  }
  std::string name;
  while (dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(info, here)) {
      name = entry->d_name;
      break;
    }
  }
  ::closedir(folder);
  return name;
}

// The current folder's path, found upwards; begins with "..." where a
// parent could not be read or searched.
std::string PathFoundUpwards() {
  std::vector<std::string> names;
  bool reachedRoot = false;
  int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat here {};
  if (folder >= 0 && ::fstat(folder, &here) == 0) {
    for (int step = 0; step < kMostSteps; ++step) {
      int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat above {};
      if (parent < 0 || ::fstat(parent, &above) != 0) {
        if (parent >= 0) ::close(parent);
        break;
      }
      if (SameFile(above, here)) {
        ::close(parent);
        reachedRoot = true;
        break;
      }
      std::string name = EntryNamed(parent, here);
      if (name.empty()) {
        ::close(parent);
        break;
      }
      names.push_back(name);
      ::close(folder);
      folder = parent;
      here = above;
    }
  }
  if (folder >= 0) ::close(folder);
  std::reverse(names.begin(), names.end());
  std::string path = reachedRoot ? "" : "...";
  for (const std::string& name : names) path += "/" + name;
  return path.empty() ? "/" : path;
}

// The last part of a long path, from a slash on.
std::string Tail(const std::string& path) {
  if (path.size() <= kShownTail) return path;
  std::size_t from = path.find('/', path.size() - kShownTail);
  if (from == std::string::npos) from = path.size() - kShownTail;
  return "..." + path.substr(from);
}

}  // namespace

std::string StartFolderProblem() {
  auto problem = [](const std::string& folder, int error) {
    return "Korvelt cannot work in the folder\n\n" + Tail(folder) +
           "\n\nwhere it was started: " + std::strerror(error);
  };
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() >= (1u << 20)) {
      const int error = errno;
      return problem(PathFoundUpwards(), error);
    }
    buffer.resize(buffer.size() * 2);
  }
  // The path may be had, and still be too long for the system to take it
  // back, with the name of a file of the folder after it.
  const std::string folder = buffer.data();
  if (folder.size() + std::strlen("/KORVELT.SET") >= PATH_MAX) return problem(folder, ENAMETOOLONG);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return problem(folder, errno);
  return "";
}
