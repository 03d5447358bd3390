// Files written whole or not at all.
//
// Every file that the program and pictool write (the listing, the compiled
// graph, pictures, sheets, the settings) is written as a new file beside its
// target, in the target's own folder, and renamed over the target only when
// every write, the flush and the close have succeeded. Until that rename the
// target stays as it was: an old file is never left cut short or empty by a
// full disk or a failed compilation, and whatever stands under the target's
// name, a symbolic link included, is replaced by the rename and never
// opened, so a link planted in a folder cannot lead a write into another
// file.
//
// Only files are replaced. A folder under the name is refused, and so is an
// existing file that the user may not write (EACCES; a file without any
// write permission counts as such for the superuser too): the old program
// could not open it and said so, and it stays as it is. A device, a pipe
// or a socket under the name is no file to replace: it is written into
// directly (opened without waiting, so a pipe that nobody reads fails at
// once instead of hanging), and its commit is the checked flush and close.
// A link is never followed for a name the program makes up itself. For a
// name that the user typed (AtomicNaming::User), a link is written through
// only when the file at its end, as the system resolves it, is a device, a
// pipe or a socket, or a file that the process has open (standard output
// sent to a file), so that /dev/stdout, /dev/null and /dev/fd/N take the
// output as they do from any tool; a link to any other file is replaced,
// whatever its text says (/proc/self/root/..., /proc/self/cwd/...).
//
// A folder that takes no new file (write-protected, even where the old file
// in it could be written) takes no write at all: the writer never falls
// back to writing over the old file in place, which is what would cut it.
//
// The new file gets the permission bits of the regular file it replaces, or
// 0666 less the umask when there is none. When it replaces a file, its bytes
// are synced to the disk before the rename, so that a crash leaves the old
// file or the new one, not an empty one; a file with nothing before it is
// not synced (a batch of new pictures pays nothing for it).
//
// Use:
//
//   AtomicFile out;
//   if (!out.Open(path)) ...                 errno says why (nothing exists yet)
//   std::fprintf(out.Stream(), ...);         every write is checked by the file
//   if (!out.Commit()) ...                   out.Error() and out.FailedStep() say why
//
// A thumbnailer's caller is the one exception to the rule above: it makes
// the output file itself, holds it open and reads the picture back through
// that descriptor, or reads the name once the thumbnailer has ended, so a
// new file renamed over the name would leave it reading an empty, unlinked
// file. OpenInPlace writes into the file under the name itself (made when
// there is none), emptied first; the commit checks every write, cuts the
// file to what was written and closes it, and a failed one leaves the file
// empty (or removes it where the writer made it). It is for that caller
// only, through an option of its own; every other output is replaced
// whole.
//
// A name that the program made up itself and under which nothing stood a
// moment ago (a picture of render --out-dir, whose folder it read once) may
// be begun with OpenNew instead: the new file is made without a name in the
// target's folder (O_TMPFILE) and given the target's name as it is
// committed, by a link that fails where any entry has come under the name
// since. Making a file so takes no lock of the folder, whose other writers
// wait only for the one link, and nothing of it is left behind by a failure,
// a signal or even a process killed outright: a file without a name goes
// with its last descriptor. Where the folder's file system makes no such
// files, or /proc is not there to link it by, OpenNew is Open. What came
// under the name meanwhile is dealt with at the commit as Open would have
// dealt with it: a folder, or a file that the user may not write, is
// refused and stays; anything else (a file, a link) is replaced through a
// hidden name beside it, a regular file's permissions kept and the new
// bytes synced first.
//
// Writers that open a file by its name (Qt's image, SVG and PDF writers) are
// given WriterPath() and the caller commits when they are done; one that
// fails is abandoned with Abort(). An AtomicFile that is destroyed without a
// commit is abandoned: the new file is removed.
//
// The class uses POSIX calls only (it serves the format library, which
// knows no platform) and is not for use by two threads at once; separate
// AtomicFiles may be used by separate threads.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

// The steps of writing a file, as FailedStep names the one that failed; a
// file of OpenNew is given its name at the Rename step. Unnamed is the
// making of a file without a name, whose failure only sends OpenNew the way
// of Open: no file fails at it, and the hook below refuses it to stand for
// a file system that makes no such files.
enum class AtomicStep { None, Create, Write, Sync, Close, Rename, Unnamed };

// Who chose the name: the program (PIC.PRN in the working folder, the names
// of a batch's outputs), or the user on a command line.
enum class AtomicNaming { Program, User };

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Begins a file that is to replace path. False, with errno set, when path
  // names a folder (EISDIR), a file that the user may not write (EACCES),
  // the new file cannot be made in its folder, or a device or pipe under
  // the name cannot be opened (ENXIO: nobody reads the pipe).
  bool Open(const char* path, AtomicNaming naming = AtomicNaming::Program);
  // Begins a file that is to be the new file path, a name of the program's
  // under which the caller has just found nothing (see above). False, with
  // errno set, as Open.
  bool OpenNew(const char* path);
  // Begins writing into path itself (see above). False, with errno set, for
  // a folder (EISDIR), a file that the user may not write (EACCES), a
  // symbolic link (ELOOP: never written through), or a file that cannot be
  // opened or made; a device or a pipe is written into as Open does.
  bool OpenInPlace(const char* path);

  // The buffered stream to write to. Its writes are checked by the file:
  // the first failure is kept and fails the commit, whether or not the
  // writer looked at the result of its call.
  std::FILE* Stream();
  // The new file's descriptor, for writers of their own; it is open for
  // reading too, except where the file is written in place.
  int Descriptor() const { return descriptor_; }
  // Whether the writes go straight into a device or a pipe (see above):
  // they cannot be read back or taken back.
  bool WritesInPlace() const { return direct_; }
  // Whether the file is written under its own name (OpenInPlace) rather
  // than replaced.
  bool WritesIntoTarget() const { return inPlace_; }
  // A name under which a writer can open the new file by name: the
  // descriptor's entry in /proc/self/fd, which holds no byte of the folder's
  // name (a writer that takes names as text cannot spoil one that is not
  // UTF-8), or the new file's own path where the system has no /proc.
  const char* WriterPath() const { return writerPath_.c_str(); }

  // Whether the target, links followed, is the file that descriptor has
  // open (the same device and inode): an output must not replace its input.
  bool IsFileOf(int descriptor) const;

  // Flushes the stream, syncs, closes and renames the new file over the
  // target. False when any write or one of these steps failed: the new file
  // is removed and the target is as it was; Error() and FailedStep() tell
  // what went wrong.
  bool Commit();
  // Closes and removes the new file; the target is as it was.
  void Abort();

  int Error() const { return error_; }
  AtomicStep FailedStep() const { return failedStep_; }

  // Called by the stream for each of its writes.
  long WriteBytes(const char* data, std::size_t size);

 private:
  bool Begin(const char* path, std::string* folder, std::string* name);
  bool Fail(AtomicStep step, int error);
  bool OpenDirect(const struct stat& expected, bool throughLink);
  void RemoveTemporary();
  void DropInPlace();
  bool CommitInPlace();
  bool CommitUnnamed();
  bool ReplaceStanding(const std::string& self, const struct stat& standing);

  std::string path_;       // the target, as given
  std::string temporary_;  // the new file beside it
  std::string writerPath_;
  int registration_ = -1;  // the temporary's slot with the signal handler
  int descriptor_ = -1;
  std::FILE* stream_ = nullptr;
  bool replaces_ = false;  // a file stands at the target
  bool direct_ = false;    // written into a device or pipe, not replaced
  bool inPlace_ = false;   // written into the target itself (OpenInPlace)
  bool created_ = false;   // ... which did not exist before
  bool unnamed_ = false;   // made without a name (OpenNew), linked at the commit
  bool streamed_ = false;  // the file's own writes (not a writer by name)
  off_t written_ = 0;      // what those wrote
  dev_t placeDevice_ = 0;  // the file written into
  ino_t placeInode_ = 0;
  int error_ = 0;
  AtomicStep failedStep_ = AtomicStep::None;
};

// Whether two names, links followed, are the same existing file.
bool IsSameFile(const char* first, const char* second);

// For tests: called before every step of every AtomicFile (for Write, before
// each write of the stream); a result other than 0 makes the step fail with
// that errno. Null in the program.
extern int (*AtomicFileFault)(AtomicStep step);
