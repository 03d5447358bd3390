// An image file read where it lies: opened once, read at offsets, never
// waited on; and the paths of archives made safe. The readers of each kind
// of image stand on these, and the image as a whole on the readers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/disk_image_internal.h"

namespace disk_image {

ImageFile::~ImageFile() {
  if (descriptor >= 0) ::close(descriptor);
}

bool ImageFile::Open(const std::string& path, std::string* error) {
  // Without O_NONBLOCK a named pipe would keep the open waiting for a
  // writer; it is refused below as no regular file.
  descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool ImageFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  if (offset > size || length > size - offset) return false;
  auto* bytes = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t got = ::pread(descriptor, bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string CleanArchivePath(const std::string& written) {
  // Archives made on DOS and Windows may part their folders by '\\'.
  std::string path = written;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string clean;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return "";
    for (unsigned char c : part) {
      if (c < 0x20 || c == 0x7F) return "";
    }
    if (!clean.empty()) clean += '/';
    clean += part;
  }
  return clean;
}

}  // namespace disk_image
