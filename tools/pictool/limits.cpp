// What pictool needs of the system beyond its files: descriptors for Qt and
// its fonts, and memory for each picture that the threads of a batch draw.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/pictool/pictool.h"

int FreePictoolDescriptors(int upTo) {
  std::vector<int> taken;
  taken.reserve(static_cast<std::size_t>(upTo));
  int error = 0;
  while (static_cast<int>(taken.size()) < upTo) {
    const int descriptor = ::eventfd(0, EFD_CLOEXEC);
    if (descriptor < 0) {
      error = errno;
      break;
    }
    taken.push_back(descriptor);
  }
  for (int descriptor : taken) ::close(descriptor);
  // The reason, for the message of a caller that finds too few.
  errno = error != 0 ? error : EMFILE;
  return static_cast<int>(taken.size());
}

std::size_t PictoolMemoryRoom() {
  struct rlimit space {};
  struct rlimit data {};
  const bool spaceLimited = ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
  const bool dataLimited = ::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
  if (!spaceLimited && !dataLimited) return SIZE_MAX;
  // The pages of the whole address space, and those of the data and the
  // stack, as the limits count them.
  const int descriptor = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return SIZE_MAX;
  char text[160];
  const ssize_t got = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  if (got <= 0) return SIZE_MAX;
  text[got] = '\0';
  unsigned long pages = 0, resident = 0, shared = 0, code = 0, library = 0, dataPages = 0;
  if (std::sscanf(text, "%lu %lu %lu %lu %lu %lu", &pages, &resident, &shared, &code, &library, &dataPages) !=
      6)
    return SIZE_MAX;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto left = [page](rlim_t limit, unsigned long used) -> std::size_t {
    const std::size_t bytes = used * page;
    return limit > bytes ? static_cast<std::size_t>(limit - bytes) : 0;
  };
  std::size_t room = SIZE_MAX;
  if (spaceLimited) room = left(space.rlim_cur, pages);
  if (dataLimited) room = std::min(room, left(data.rlim_cur, dataPages));
  return room;
}

namespace {

// Whether the process has a limit on its memory at all. pictool never sets
// one itself, so what it started with holds to its end: asked once, and a
// batch without a limit passes the gate without its lock.
bool MemoryLimited() {
  static const bool limited = [] {
    struct rlimit space {};
    struct rlimit data {};
    return (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) ||
           (::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
  }();
  return limited;
}

}  // namespace

bool PictoolMemoryGate::Enter(std::size_t need) {
  if (!MemoryLimited()) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const std::size_t room = PictoolMemoryRoom();
    if (room == SIZE_MAX || (room >= held_ && room - held_ >= need)) {
      held_ += need;
      ++busy_;
      return true;
    }
    if (busy_ == 0) return false;
    changed_.wait(lock);
  }
}

void PictoolMemoryGate::Leave(std::size_t need) {
  if (!MemoryLimited()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= need;
    --busy_;
  }
  changed_.notify_all();
}

PictoolMemoryGate& PictureGate() {
  static PictoolMemoryGate gate;
  return gate;
}
