#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenRegularFile(const char* hostPath, int accessFlags) {
  if (hostPath == nullptr || hostPath[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK lets the open of a named pipe return at once; a regular file
  // does not heed it, and it is cleared again before anyone reads.
  int fd = ::open(hostPath, (accessFlags & (O_ACCMODE | O_NOFOLLOW)) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    errno = error;
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

FILE* HostFileOpen(const char* hostPath, const char* mode) {
  if (mode == nullptr || mode[0] != 'r') return std::fopen(hostPath, mode);
  int fd = OpenRegularFile(hostPath, std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}
