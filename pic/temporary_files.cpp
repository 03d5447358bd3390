// Temporary files and folders removed when a signal ends the process.
#include "pic/temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// As many temporaries as can exist at once: one per thread of a batch and
// the few files of a print job, with room to spare.
constexpr int kSlots = 1024;

// Each name is stored with its kind as the first byte ('f' or 'd').
std::atomic<char*> Slots[kSlots];
std::atomic<int> Creating{0};
std::atomic<bool> Ending{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every registered name of one kind. A slot is taken over with an
// exchange, so that the owner, which exchanges too, never frees a name that
// the handler is still using.
void RemoveAll(char kind) {
  for (std::atomic<char*>& slot : Slots) {
    char* name = slot.load();
    if (name == nullptr || name[0] != kind) continue;
    name = slot.exchange(nullptr);
    if (name == nullptr) continue;
    if (kind == 'f') {
      ::unlink(name + 1);
    } else {
      ::rmdir(name + 1);
    }
  }
}

void EndBySignal(int number) {
  const int kept = errno;
  Ending.store(true);
  // What is being made as the signal comes is registered within moments;
  // a creation stuck in the kernel (a slow disk) is not waited for long.
  for (int i = 0; i < 200 && Creating.load() != 0; ++i) {
    timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  RemoveAll('f');
  RemoveAll('d');
  // Ended by the signal itself, as if nothing had caught it: the signal is
  // blocked in its handler and arrives again as it returns.
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(number, &usual, nullptr);
  ::raise(number);
  errno = kept;
}

}  // namespace

TemporaryCreation::TemporaryCreation() {
  // A handler on this very thread could not wait for the creation that it
  // interrupted: here the signals wait instead, and come when it is done.
  sigset_t signals;
  sigemptyset(&signals);
  for (int number : kSignals) sigaddset(&signals, number);
  pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  Creating.fetch_add(1);
  allowed_ = !Ending.load();
}

TemporaryCreation::~TemporaryCreation() {
  Creating.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int RegisterTemporary(const char* path, TemporaryKind kind) {
  if (path == nullptr) return -1;
  // Kept whole from the root: the working folder may change before the
  // signal comes (the print job works in a folder of its own).
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    if (char* folder = ::getcwd(nullptr, 0)) {
      whole = std::string(folder) + "/" + whole;
      std::free(folder);
    }
  }
  char* name = static_cast<char*>(std::malloc(whole.size() + 2));
  if (name == nullptr) return -1;
  name[0] = kind == TemporaryKind::File ? 'f' : 'd';
  std::memcpy(name + 1, whole.c_str(), whole.size() + 1);
  for (int i = 0; i < kSlots; ++i) {
    char* empty = nullptr;
    if (Slots[i].compare_exchange_strong(empty, name)) return i;
  }
  std::free(name);
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Null when the handler has taken the name: it may still be using it, and
  // the process is ending anyway.
  std::free(Slots[slot].exchange(nullptr));
}

void RemoveTemporariesOnSignals() {
  for (int number : kSignals) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = EndBySignal;
    sigemptyset(&handler.sa_mask);
    // One cleaning at a time on this thread: the other signals wait.
    for (int other : kSignals) sigaddset(&handler.sa_mask, other);
    handler.sa_flags = SA_RESTART;
    ::sigaction(number, &handler, nullptr);
  }
}
