// The files that pictool writes: each a new file that replaces OUT only when
// it is complete (pic/atomic_file.h), so a failed command leaves OUT as it
// was, or absent.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "pic/atomic_file.h"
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

// Standard error's lock, and the progress line it shows.
struct ErrorStream {
  std::mutex mutex;
  std::string progress;
};

ErrorStream& Errors() {
  static ErrorStream errors;
  return errors;
}

}  // namespace

void PictoolMessage(const char* format, ...) {
  ErrorStream& errors = Errors();
  std::lock_guard<std::mutex> lock(errors.mutex);
  if (!errors.progress.empty()) std::fputs("\r\033[K", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  if (!errors.progress.empty()) std::fputs(errors.progress.c_str(), stderr);
  std::fflush(stderr);
}

void PictoolProgress(const std::string& line) {
  ErrorStream& errors = Errors();
  std::lock_guard<std::mutex> lock(errors.mutex);
  if (line == errors.progress) return;
  std::fputs("\r\033[K", stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  errors.progress = line;
}

bool OpenPictoolOutput(AtomicFile* file, const std::string& path) {
  if (file->Open(path.c_str(), AtomicNaming::User)) return true;
  PictoolMessage("pictool: %s: cannot be written: %s\n", path.c_str(), std::strerror(file->Error()));
  return false;
}

bool CommitPictoolOutput(AtomicFile* file, const std::string& path, PictoolPicture kind) {
  if (!EndsAsItsKindEnds(*file, kind)) {
    file->Abort();
    PictoolMessage("pictool: %s: cannot be written: the file was cut short\n", path.c_str());
    return false;
  }
  if (file->Commit()) return true;
  PictoolMessage("pictool: %s: cannot be written: %s\n", path.c_str(), std::strerror(file->Error()));
  return false;
}

bool IsPictoolInput(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (IsSameFile(input.c_str(), output.c_str())) {
      PictoolMessage("pictool: %s: is an input file\n", output.c_str());
      return true;
    }
  }
  return false;
}
