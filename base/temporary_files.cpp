// Temporary files and folders removed when a signal ends the process.
#include "base/temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/private_folder.h"

namespace {

// As many temporaries as can exist at once: one per thread of a batch and
// the few files of a print job, with room to spare.
constexpr int kSlots = 1024;

// The names of files, and of folders, each slot either empty or holding a
// name of its own.
std::atomic<char*> FileSlots[kSlots];
std::atomic<char*> FolderSlots[kSlots];
// Private folders of many files, each removed whole.
std::atomic<char*> TreeSlots[kSlots];
std::atomic<int> Creating{0};
std::atomic<bool> Ending{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every registered name of one kind. A slot is taken over with an
// exchange before its name is read, so that the owner, which exchanges too,
// never frees a name that the handler is using.
void RemoveAll(std::atomic<char*> (&slots)[kSlots], int (*remove)(const char*)) {
  for (std::atomic<char*>& slot : slots) {
    if (slot.load() == nullptr) continue;
    if (char* name = slot.exchange(nullptr)) remove(name);
  }
}

// The slots of each kind, in the order of TemporaryKind, which numbers
// them: files first, then folders, then trees.
std::atomic<char*>* const KindSlots[] = {FileSlots, FolderSlots, TreeSlots};

std::atomic<char*>* SlotsOf(TemporaryKind kind) { return KindSlots[static_cast<int>(kind)]; }

void EndBySignal(int number) {
  const int kept = errno;
  Ending.store(true);
  // What is being made as the signal comes is registered within moments;
  // a creation stuck in the kernel (a slow disk) is not waited for long.
  for (int i = 0; i < 200 && Creating.load() != 0; ++i) {
    timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  RemoveAll(FileSlots, ::unlink);
  RemoveAll(TreeSlots, RemoveFolderTree);
  RemoveAll(FolderSlots, ::rmdir);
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
  char* name = static_cast<char*>(std::malloc(whole.size() + 1));
  if (name == nullptr) return -1;
  std::memcpy(name, whole.c_str(), whole.size() + 1);
  std::atomic<char*>* slots = SlotsOf(kind);
  for (int i = 0; i < kSlots; ++i) {
    char* empty = nullptr;
    if (slots[i].compare_exchange_strong(empty, name)) return static_cast<int>(kind) * kSlots + i;
  }
  std::free(name);
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0 || slot >= 3 * kSlots) return;
  std::atomic<char*>& taken = SlotsOf(static_cast<TemporaryKind>(slot / kSlots))[slot % kSlots];
  // Null when the handler has taken the name: it may still be using it, and
  // the process is ending anyway.
  std::free(taken.exchange(nullptr));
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
