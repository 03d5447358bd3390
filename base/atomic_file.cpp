// Files written whole or not at all: a new file beside the target, renamed
// over it when complete.
#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "base/temporary_files.h"

int (*AtomicFileFault)(AtomicStep step) = nullptr;

namespace {

int Injected(AtomicStep step) { return AtomicFileFault != nullptr ? AtomicFileFault(step) : 0; }

// Whether the system shows this process's descriptors in /proc/self/fd,
// which a process's life does not change: asked once.
bool HasDescriptorNames() {
  static const bool present = ::access("/proc/self/fd", F_OK) == 0;
  return present;
}

std::string DescriptorName(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// The name by which a writer opens the new file: its descriptor's entry in
// /proc/self/fd, or path where the system has no /proc.
std::string WriterPathOf(int descriptor, const std::string& path) {
  return HasDescriptorNames() ? DescriptorName(descriptor) : path;
}

// The folder part of a path ("." for a bare name) and its last component.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder->assign(1, '.');
    *name = path;
  } else {
    folder->assign(path, 0, slash == 0 ? 1 : slash);
    *name = path.substr(slash + 1);
  }
}

// Six letters or digits that differ from call to call and from process to
// process; O_EXCL makes sure the name is new. The process number is asked
// once: a child forked later differs by the clock, and O_EXCL still holds.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t process = static_cast<std::uint64_t>(getpid());
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (process << 40) ^
                       (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // A round of splitmix64, so that neighbouring seeds give unlike names.
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
  seed ^= seed >> 31;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[seed % 36];
    seed /= 36;
  }
  return suffix;
}

// The hidden name of a new file beside the target: neither the directory
// search nor the user's listing shows the file while it is written. Long
// names are shortened to leave room for the rest within the system's limit
// on a name.
std::string HiddenNameBeside(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "/" : folder + "/") + "." + name.substr(0, 200) + "." + UniqueSuffix() + ".tmp";
}

// Whether a regular file (by device and inode) is open in this process:
// standard output sent to a file by the shell, reached through
// /dev/stdout or /dev/fd/N, is the user's own choice of file. A file that
// a link merely names by its path (through /proc/self/root or cwd, say) is
// not open, and is never written through.
bool IsOpenInProcess(dev_t device, ino_t inode) {
  auto matches = [device, inode](int descriptor) {
    struct stat open {};
    return ::fstat(descriptor, &open) == 0 && S_ISREG(open.st_mode) && open.st_dev == device &&
           open.st_ino == inode;
  };
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(folder);
    bool found = false;
    while (dirent* entry = ::readdir(folder)) {
      char* end = nullptr;
      const long descriptor = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || descriptor == own) continue;
      if (matches(static_cast<int>(descriptor))) {
        found = true;
        break;
      }
    }
    ::closedir(folder);
    return found;
  }
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    if (matches(descriptor)) return true;
  }
  return false;
}

// What a link that the user named leads to, decided by the file at its end
// (never by the link's text): something that is no file of a folder (a
// device, a pipe or a socket), or a file that the process has open. Such a
// link is written through; any other is replaced.
bool LinkLeadsToAnOpenEnd(const std::string& path, struct stat* end) {
  if (::stat(path.c_str(), end) != 0) return false;
  if (S_ISCHR(end->st_mode) || S_ISBLK(end->st_mode) || S_ISFIFO(end->st_mode) || S_ISSOCK(end->st_mode))
    return true;
  return S_ISREG(end->st_mode) && IsOpenInProcess(end->st_dev, end->st_ino);
}

// Whether an existing file may be replaced by this user: the old program
// could not open a file for writing that the user may not write, and kept
// it. A file without any write permission counts as not writable for
// everyone, the superuser too, as it does for a careful tool.
bool MayReplace(const std::string& path, const struct stat& standing) {
  if ((standing.st_mode & 0222) == 0) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

// The stream's functions: every write goes straight to the file's own
// check, the stream's close only ends the stream (the file closes its
// descriptor itself, so that the close can be checked). A stream of this
// kind takes 0, never a negative count, for a write that failed.
ssize_t StreamWrite(void* cookie, const char* data, std::size_t size) {
  long written = static_cast<AtomicFile*>(cookie)->WriteBytes(data, size);
  return written < 0 ? 0 : static_cast<ssize_t>(written);
}
int StreamClose(void*) { return 0; }

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

// What every way of opening does first: what an earlier file left is let
// go, and the target is taken apart into its folder and its name, which must
// name a file.
bool AtomicFile::Begin(const char* path, std::string* folder, std::string* name) {
  Abort();
  error_ = 0;
  failedStep_ = AtomicStep::None;
  direct_ = false;
  replaces_ = false;
  path_ = path != nullptr ? path : "";
  SplitPath(path_, folder, name);
  if (name->empty() || *name == "." || *name == "..") return Fail(AtomicStep::Create, EISDIR);
  return true;
}

bool AtomicFile::Open(const char* path, AtomicNaming naming) {
  std::string folder, name;
  if (!Begin(path, &folder, &name)) return false;

  // What stands under the name now. For the program's own names only
  // lstat: a link there is replaced, and where it leads is never looked at.
  struct stat standing {};
  mode_t permissions = 0666;
  bool keepPermissions = false;
  replaces_ = false;
  if (::lstat(path_.c_str(), &standing) == 0) {
    if (S_ISDIR(standing.st_mode)) return Fail(AtomicStep::Create, EISDIR);
    replaces_ = true;
    if (S_ISREG(standing.st_mode)) {
      if (!MayReplace(path_, standing)) return Fail(AtomicStep::Create, EACCES);
      permissions = standing.st_mode & 0777;
      keepPermissions = true;
    }
    struct stat end {};
    if (S_ISLNK(standing.st_mode) && naming == AtomicNaming::User && LinkLeadsToAnOpenEnd(path_, &end)) {
      return OpenDirect(end, true);
    }
    if (!S_ISREG(standing.st_mode) && !S_ISLNK(standing.st_mode)) return OpenDirect(standing, false);
  } else if (errno != ENOENT) {
    return Fail(AtomicStep::Create, errno);
  }

  if (int error = Injected(AtomicStep::Create)) return Fail(AtomicStep::Create, error);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = HiddenNameBeside(folder, name);
    // Open for reading too, so that a caller can check what a writer by
    // name has put there before committing it. The name is known to the
    // signal handler before this call returns (base/temporary_files.h).
    TemporaryCreation creation;
    if (!creation.MayCreate()) return Fail(AtomicStep::Create, EINTR);
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(AtomicStep::Create, errno);
    }
    registration_ = RegisterTemporary(candidate.c_str(), TemporaryKind::File);
    descriptor_ = fd;
    temporary_ = candidate;
    break;
  }
  if (descriptor_ < 0) return Fail(AtomicStep::Create, EEXIST);
  // The replaced file's permissions, which the umask may not take away.
  if (keepPermissions && ::fchmod(descriptor_, permissions) != 0) {
    const int error = errno;
    RemoveTemporary();
    return Fail(AtomicStep::Create, error);
  }

  writerPath_ = WriterPathOf(descriptor_, temporary_);
  return true;
}

bool AtomicFile::OpenNew(const char* path) {
  std::string folder, name;
  if (!Begin(path, &folder, &name)) return false;
  if (int error = Injected(AtomicStep::Create)) return Fail(AtomicStep::Create, error);
  // A folder whose file system refused to make a file without a name will
  // refuse the next one too: each thread asks it once.
  thread_local std::string refusing;
  if (HasDescriptorNames() && folder != refusing) {
    int error = Injected(AtomicStep::Unnamed);
    const int fd = error != 0 ? -1 : ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      descriptor_ = fd;
      unnamed_ = true;
      writerPath_ = DescriptorName(fd);
      return true;
    }
    if (error == 0) error = errno;
    // Without support the kernel says EISDIR (O_TMPFILE holds O_DIRECTORY),
    // the file system EOPNOTSUPP; any other failure (a folder that may not
    // be written, no room) Open meets again and reports as it always has.
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) refusing = folder;
  }
  return Open(path, AtomicNaming::Program);
}

bool AtomicFile::OpenInPlace(const char* path) {
  std::string folder, name;
  if (!Begin(path, &folder, &name)) return false;

  struct stat standing {};
  const bool exists = ::lstat(path_.c_str(), &standing) == 0;
  if (!exists && errno != ENOENT) return Fail(AtomicStep::Create, errno);
  if (exists) {
    if (S_ISDIR(standing.st_mode)) return Fail(AtomicStep::Create, EISDIR);
    // The caller made a file; a link in its place leads elsewhere.
    if (S_ISLNK(standing.st_mode)) return Fail(AtomicStep::Create, ELOOP);
    if (!S_ISREG(standing.st_mode)) return OpenDirect(standing, false);
    if (!MayReplace(path_, standing)) return Fail(AtomicStep::Create, EACCES);
  }
  if (int error = Injected(AtomicStep::Create)) return Fail(AtomicStep::Create, error);

  TemporaryCreation creation;
  if (!creation.MayCreate()) return Fail(AtomicStep::Create, EINTR);
  // A file that is made here is known to the signal handler, which removes
  // it as it would a new file; one that the caller made stays.
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (exists ? 0 : O_CREAT | O_EXCL);
  int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) return Fail(AtomicStep::Create, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (exists && (opened.st_dev != standing.st_dev || opened.st_ino != standing.st_ino))) {
    // Something else came under the name between the look and the open.
    ::close(fd);
    return Fail(AtomicStep::Create, EAGAIN);
  }
  descriptor_ = fd;
  inPlace_ = true;
  created_ = !exists;
  placeDevice_ = opened.st_dev;
  placeInode_ = opened.st_ino;
  streamed_ = false;
  written_ = 0;
  if (created_) registration_ = RegisterTemporary(path_.c_str(), TemporaryKind::File);
  // Whatever the file held before is not part of the picture.
  if (::ftruncate(descriptor_, 0) != 0) {
    const int error = errno;
    RemoveTemporary();
    return Fail(AtomicStep::Create, error);
  }
  writerPath_ = WriterPathOf(descriptor_, path_);
  return true;
}

bool AtomicFile::OpenDirect(const struct stat& expected, bool throughLink) {
  if (int error = Injected(AtomicStep::Create)) return Fail(AtomicStep::Create, error);
  // Without waiting: a pipe that nobody reads refuses at once (ENXIO). What
  // stood under the name itself is opened only if it still stands there,
  // not a link put in its place since.
  const int follow = throughLink ? 0 : O_NOFOLLOW;
  int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | follow);
  if (fd < 0) return Fail(AtomicStep::Create, errno == ELOOP ? EAGAIN : errno);
  // The writes themselves wait for a slow reader, as any writer's would. A
  // regular file at the end of a descriptor link (standard output sent to a
  // file) is added to, so that what the shell opened it for, emptied or
  // appended to, stays true.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != expected.st_dev || opened.st_ino != expected.st_ino) {
    // Something else came under the name between the look and the open.
    ::close(fd);
    return Fail(AtomicStep::Create, EAGAIN);
  }
  const bool regular = S_ISREG(opened.st_mode);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | (regular ? O_APPEND : 0));
  descriptor_ = fd;
  direct_ = true;
  replaces_ = false;
  writerPath_ = WriterPathOf(descriptor_, path_);
  return true;
}

std::FILE* AtomicFile::Stream() {
  if (stream_ == nullptr && descriptor_ >= 0) {
    cookie_io_functions_t functions{};
    functions.write = StreamWrite;
    functions.close = StreamClose;
    stream_ = fopencookie(this, "w", functions);
    streamed_ = stream_ != nullptr;
  }
  return stream_;
}

long AtomicFile::WriteBytes(const char* data, std::size_t size) {
  if (failedStep_ != AtomicStep::None) {
    errno = error_;
    return -1;
  }
  if (int error = Injected(AtomicStep::Write)) {
    Fail(AtomicStep::Write, error);
    errno = error;
    return -1;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(descriptor_, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Fail(AtomicStep::Write, error);
      errno = error;
      return -1;
    }
    done += static_cast<std::size_t>(put);
    written_ += static_cast<off_t>(put);
  }
  return static_cast<long>(size);
}

bool AtomicFile::IsFileOf(int descriptor) const {
  struct stat target {};
  struct stat open {};
  if (::stat(path_.c_str(), &target) != 0 || ::fstat(descriptor, &open) != 0) return false;
  return target.st_dev == open.st_dev && target.st_ino == open.st_ino;
}

bool AtomicFile::Commit() {
  if (descriptor_ < 0) {
    if (failedStep_ == AtomicStep::None) Fail(AtomicStep::Create, EBADF);
    errno = error_;
    return false;
  }
  if (stream_ != nullptr) {
    // The stream's own record of a failure counts too (a write that the
    // stream refused before it reached the file).
    bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
    if (!flushed && failedStep_ == AtomicStep::None) Fail(AtomicStep::Write, errno != 0 ? errno : EIO);
  }
  auto abandon = [this](AtomicStep step, int error) {
    if (step != AtomicStep::None) Fail(step, error);
    const int kept = error_;
    RemoveTemporary();
    errno = kept;
    return false;
  };
  if (failedStep_ != AtomicStep::None) return abandon(AtomicStep::None, 0);
  if (inPlace_) return CommitInPlace() || abandon(AtomicStep::None, 0);
  if (unnamed_) return CommitUnnamed() || abandon(AtomicStep::None, 0);

  if (replaces_) {
    if (int error = Injected(AtomicStep::Sync)) return abandon(AtomicStep::Sync, error);
    if (::fdatasync(descriptor_) != 0) return abandon(AtomicStep::Sync, errno);
  }
  int closeError = Injected(AtomicStep::Close);
  if (::close(descriptor_) != 0 && closeError == 0) closeError = errno;
  descriptor_ = -1;
  if (closeError != 0) return abandon(AtomicStep::Close, closeError);

  if (direct_) {
    direct_ = false;
    writerPath_.clear();
    return true;
  }
  if (int error = Injected(AtomicStep::Rename)) return abandon(AtomicStep::Rename, error);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return abandon(AtomicStep::Rename, errno);
  ForgetTemporary(registration_);
  registration_ = -1;
  temporary_.clear();
  writerPath_.clear();
  return true;
}

bool AtomicFile::CommitInPlace() {
  // The file's own writes began at its start; a writer by name cut the file
  // to its own length as it opened it.
  if (streamed_) {
    if (int error = Injected(AtomicStep::Write)) return Fail(AtomicStep::Write, error);
    if (::ftruncate(descriptor_, written_) != 0) return Fail(AtomicStep::Write, errno);
  }
  int closeError = Injected(AtomicStep::Close);
  if (::close(descriptor_) != 0 && closeError == 0) closeError = errno;
  descriptor_ = -1;
  if (closeError != 0) return Fail(AtomicStep::Close, closeError);
  ForgetTemporary(registration_);
  registration_ = -1;
  inPlace_ = false;
  created_ = false;
  writerPath_.clear();
  return true;
}

// The name is given through a second descriptor of the file, so that the
// close of the first, where a file system reports a write that it refused
// late, is checked before the file has a name at all.
bool AtomicFile::CommitUnnamed() {
  const int kept = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return Fail(AtomicStep::Close, errno);
  int closeError = Injected(AtomicStep::Close);
  if (::close(descriptor_) != 0 && closeError == 0) closeError = errno;
  descriptor_ = kept;
  if (closeError != 0) return Fail(AtomicStep::Close, closeError);
  if (int error = Injected(AtomicStep::Rename)) return Fail(AtomicStep::Rename, error);
  const std::string self = DescriptorName(kept);
  bool named = false;
  for (int attempt = 0; attempt < 100 && !named; ++attempt) {
    // The link makes the name only where none stands: a link planted there
    // since is never followed, nor anything else written over.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      named = true;
      break;
    }
    if (errno != EEXIST) return Fail(AtomicStep::Rename, errno);
    struct stat standing {};
    if (::lstat(path_.c_str(), &standing) == 0) {
      if (!ReplaceStanding(self, standing)) return false;
      named = true;
    } else if (errno != ENOENT) {  // gone again: the link is tried anew
      return Fail(AtomicStep::Rename, errno);
    }
  }
  if (!named) return Fail(AtomicStep::Rename, EEXIST);
  ::close(descriptor_);  // the file's writes were checked by the first close
  descriptor_ = -1;
  unnamed_ = false;
  writerPath_.clear();
  return true;
}

// What came under the target's name since OpenNew, as Open would have found
// it there: a folder and a file that the user may not write are refused,
// anything else is replaced as Open and Commit replace it.
bool AtomicFile::ReplaceStanding(const std::string& self, const struct stat& standing) {
  if (S_ISDIR(standing.st_mode)) return Fail(AtomicStep::Create, EISDIR);
  if (S_ISREG(standing.st_mode)) {
    if (!MayReplace(path_, standing)) return Fail(AtomicStep::Create, EACCES);
    if (::fchmod(descriptor_, standing.st_mode & 0777) != 0) return Fail(AtomicStep::Create, errno);
  }
  if (int error = Injected(AtomicStep::Sync)) return Fail(AtomicStep::Sync, error);
  if (::fdatasync(descriptor_) != 0) return Fail(AtomicStep::Sync, errno);
  std::string folder, name;
  SplitPath(path_, &folder, &name);
  for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
    const std::string candidate = HiddenNameBeside(folder, name);
    TemporaryCreation creation;
    if (!creation.MayCreate()) return Fail(AtomicStep::Create, EINTR);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      registration_ = RegisterTemporary(candidate.c_str(), TemporaryKind::File);
      temporary_ = candidate;
    } else if (errno != EEXIST) {
      return Fail(AtomicStep::Rename, errno);
    }
  }
  if (temporary_.empty()) return Fail(AtomicStep::Rename, EEXIST);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(AtomicStep::Rename, errno);
  ForgetTemporary(registration_);
  registration_ = -1;
  temporary_.clear();
  return true;
}

// A failed write into the target itself leaves no part of a picture behind
// for its reader to take: the file that the caller made is emptied, the one
// made here is removed.
void AtomicFile::DropInPlace() {
  // After a failed close the file is opened again to be emptied, if it is
  // still the one that was written.
  int fd = descriptor_;
  descriptor_ = -1;
  if (fd < 0 && !created_)
    fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat standing {};
  const bool same = fd >= 0 && ::fstat(fd, &standing) == 0 && standing.st_dev == placeDevice_ &&
                    standing.st_ino == placeInode_;
  if (same && ::ftruncate(fd, 0) != 0) {
    // Nothing more to do: the failure that led here is reported already.
  }
  if (fd >= 0) ::close(fd);
  // Only the file made here, not one put under the name since.
  if (created_ && ::lstat(path_.c_str(), &standing) == 0 && standing.st_dev == placeDevice_ &&
      standing.st_ino == placeInode_) {
    ::unlink(path_.c_str());
  }
  ForgetTemporary(registration_);
  registration_ = -1;
  inPlace_ = false;
  created_ = false;
}

void AtomicFile::Abort() { RemoveTemporary(); }

bool AtomicFile::Fail(AtomicStep step, int error) {
  if (failedStep_ == AtomicStep::None) {
    failedStep_ = step;
    error_ = error;
  }
  errno = error;
  return false;
}

void AtomicFile::RemoveTemporary() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (inPlace_) DropInPlace();
  // A file without a name goes with its descriptor.
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  unnamed_ = false;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    ForgetTemporary(registration_);
    registration_ = -1;
    temporary_.clear();
  }
  writerPath_.clear();
}

bool IsSameFile(const char* first, const char* second) {
  struct stat a {};
  struct stat b {};
  if (first == nullptr || second == nullptr || ::stat(first, &a) != 0 || ::stat(second, &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
