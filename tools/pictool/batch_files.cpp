// The output folders of a batch read once, and its graphs opened once.
#include "tools/pictool/batch_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "base/regular_file.h"
#include "pic/pic_format.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

std::vector<bool> StandingOutputs(const std::vector<std::string>& outputs) {
  // The outputs by folder, and in each folder by name: only these names are
  // kept of a listing, however large the folder is.
  std::map<std::string, std::unordered_multimap<std::string, std::size_t>> folders;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::size_t slash = outputs[i].rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : outputs[i].substr(0, slash);
    folders[folder].emplace(outputs[i].substr(slash == std::string::npos ? 0 : slash + 1), i);
  }
  std::vector<bool> standing(outputs.size(), false);
  for (const auto& [folder, names] : folders) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
      for (const auto& [name, index] : names) standing[index] = true;
      continue;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      auto [first, last] = names.equal_range(entry->d_name);
      for (auto found = first; found != last; ++found) standing[found->second] = true;
    }
    // A listing cut short by an error says nothing of the names it did not
    // reach.
    if (errno != 0) {
      for (const auto& [name, index] : names) standing[index] = true;
    }
    ::closedir(listing);
  }
  return standing;
}

namespace {

thread_local HeldGraph* Held = nullptr;

// The held descriptor as a stream: read as the stream asks, closed with it.
// A stream of its own makes no call of the system as it is made, where
// fdopen asks for the descriptor's flags and the first read for its size;
// its buffer is as large as the reader's, so that each of the reader's
// reads is one read of the file.
struct HeldStream {
  int descriptor;
  char buffer[64 * 1024];
};

ssize_t ReadHeld(void* cookie, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<HeldStream*>(cookie)->descriptor, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int CloseHeld(void* cookie) {
  auto* stream = static_cast<HeldStream*>(cookie);
  const int closed = ::close(stream->descriptor);
  delete stream;
  return closed;
}

}  // namespace

HeldGraph::~HeldGraph() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (Held == this) Held = nullptr;
}

bool HeldGraph::Hold(const std::string& name) {
  const std::string copy = StagedCopy(name);
  const std::string& path = copy.empty() ? name : copy;
  // A regular file only, opened without waiting on a named pipe.
  const int descriptor = OpenRegularFile(path.c_str(), O_RDONLY);
  const int error = descriptor < 0 ? errno : 0;
  if (error != 0) {
    PictoolMessage("pictool: %s: cannot be opened: %s\n", name.c_str(), PictoolReadReason(name, error));
    return false;
  }
  // The header alone, read where it stands, so that the renderer reads the
  // file from its start.
  unsigned char header[PIC_HEADER_SIZE] = {};
  std::size_t got = 0;
  while (got < sizeof header) {
    const ssize_t read = ::pread(descriptor, header + got, sizeof header - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  if (PicReader(header, got).CheckHeader() != 1) {
    ::close(descriptor);
    PictoolMessage("pictool: %s: not a PIC file\n", name.c_str());
    return false;
  }
  if (descriptor_ >= 0) ::close(descriptor_);
  name_ = name;
  descriptor_ = descriptor;
  Held = this;
  return true;
}

std::FILE* HeldGraphOpen(const char* name, const char* mode) {
  HeldGraph* held = Held;
  if (held == nullptr || held->descriptor_ < 0 || name == nullptr || mode == nullptr ||
      std::strcmp(mode, "rb") != 0 || held->name_ != name) {
    return PictoolOpenFile(name, mode);
  }
  cookie_io_functions_t functions{};
  functions.read = ReadHeld;
  functions.close = CloseHeld;
  auto* stream = new (std::nothrow) HeldStream;
  if (stream == nullptr) return nullptr;
  stream->descriptor = held->descriptor_;
  std::FILE* file = fopencookie(stream, "rb", functions);
  if (file == nullptr) {
    delete stream;
    return nullptr;
  }
  std::setvbuf(file, stream->buffer, _IOFBF, sizeof stream->buffer);
  held->descriptor_ = -1;
  Held = nullptr;
  return file;
}
