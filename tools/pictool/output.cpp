// The files that pictool writes: each a new file that replaces OUT only when
// it is complete (base/atomic_file.h), so a failed command leaves OUT as it
// was, or absent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

namespace {

// How each kind of picture ends. A writer that opens its file by name keeps
// its failed writes to itself (Qt's image, SVG and PDF writers do); a file
// cut short by a full disk lacks its end.
bool EndsAsItsKindEnds(const AtomicFile& file, PictoolPicture kind) {
  if (file.WritesInPlace()) return true;  // a device or a pipe: nothing to read back
  const int descriptor = file.Descriptor();
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return false;
  char tail[64] = {};
  const off_t size = info.st_size;
  const off_t start = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t got = ::pread(descriptor, tail, static_cast<std::size_t>(size - start), start);
  if (got <= 0) return false;
  std::string end(tail, static_cast<std::size_t>(got));
  while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' ')) end.pop_back();
  auto endsWith = [&end](const std::string& closing) {
    return end.size() >= closing.size() &&
           end.compare(end.size() - closing.size(), closing.size(), closing) == 0;
  };
  switch (kind) {
    case PictoolPicture::Png:
      // The IEND chunk: no data, and its fixed check value.
      return endsWith(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    case PictoolPicture::Svg:
      return endsWith("</svg>");
    case PictoolPicture::Pdf:
      return endsWith("%%EOF");
  }
  return false;
}

}  // namespace

void ReportCutShort(AtomicFile* file, const std::string& path) {
  // The writers by name keep the reason of their failed write to
  // themselves; a write of the same file now meets what they met (a full
  // disk, the size limit of the session). The file is dropped after.
  int reason = 0;
  if (!file->WritesInPlace() && file->Descriptor() >= 0) {
    struct stat info {};
    const std::string zeros(64 * 1024, '\0');
    off_t at = ::fstat(file->Descriptor(), &info) == 0 ? info.st_size : 0;
    for (int i = 0; i < 16 && reason == 0; ++i) {
      const ssize_t put = ::pwrite(file->Descriptor(), zeros.data(), zeros.size(), at);
      if (put < 0) {
        if (errno != EINTR) reason = errno;
      } else {
        at += put;
      }
    }
  }
  file->Abort();
  if (reason != 0) {
    PictoolMessage("pictool: %s: cannot be written: the file was cut short: %s\n", path.c_str(),
                   std::strerror(reason));
  } else {
    PictoolMessage("pictool: %s: cannot be written: the file was cut short\n", path.c_str());
  }
}

bool OpenPictoolOutput(AtomicFile* file, const std::string& path, AtomicNaming naming, bool inPlace) {
  if (inPlace ? file->OpenInPlace(path.c_str()) : file->Open(path.c_str(), naming)) return true;
  PictoolMessage("pictool: %s: cannot be written: %s\n", path.c_str(), std::strerror(file->Error()));
  return false;
}

bool OpenPictoolNewOutput(AtomicFile* file, const std::string& path) {
  if (file->OpenNew(path.c_str())) return true;
  PictoolMessage("pictool: %s: cannot be written: %s\n", path.c_str(), std::strerror(file->Error()));
  return false;
}

bool CommitPictoolOutput(AtomicFile* file, const std::string& path, PictoolPicture kind) {
  if (!EndsAsItsKindEnds(*file, kind)) {
    ReportCutShort(file, path);
    return false;
  }
  if (file->Commit()) return true;
  PictoolMessage("pictool: %s: cannot be written: %s\n", path.c_str(), std::strerror(file->Error()));
  return false;
}

const char* PictoolReadReason(const std::string& path, int error) {
  // A named pipe or a device is refused by the reader, not by the system.
  struct stat info {};
  if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return "not a regular file";
  return std::strerror(error != 0 ? error : EIO);
}

bool CheckPictoolInput(const std::string& path) {
  // A regular file only, opened without waiting on a named pipe.
  const int descriptor = OpenRegularFile(path.c_str(), O_RDONLY);
  const int error = descriptor < 0 ? errno : 0;
  if (descriptor >= 0) ::close(descriptor);
  if (error == 0) return true;
  PictoolMessage("pictool: %s: cannot be opened: %s\n", path.c_str(), PictoolReadReason(path, error));
  return false;
}

bool IsPictoolInput(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    // A file inside an image is that image, which is never written over.
    if (IsSameFile(HostFileOfInput(input).c_str(), output.c_str())) {
      PictoolMessage("pictool: %s: is an input file\n", output.c_str());
      return true;
    }
  }
  return false;
}
