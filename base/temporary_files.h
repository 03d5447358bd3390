// Temporary files and folders that a signal must not leave behind.
//
// A new file that is still being written (base/atomic_file.h) and the folder
// of a print job are known here by name while they exist, and so is a
// private folder of many files (base/private_folder.h), once, as a tree.
// When the process is asked to end by SIGINT, SIGTERM or SIGHUP, the
// handler that RemoveTemporariesOnSignals installs removes every one of
// them (the files first, then the trees with all they hold, then the
// folders, which are then empty) and ends the process by the same signal,
// so that a shell sees the usual status 128 + N. Files that were completed
// before stay as they are: a rename is whole or not at all.
//
// The handler is safe to run on any thread at any moment: the names are
// kept in slots of atomic pointers that it takes over one by one, and what
// is being created while the signal comes is waited for (briefly) through
// TemporaryCreation, so that a file opened just then is known before the
// handler looks.
#pragma once

#include <signal.h>

// A file, an empty folder, or a folder removed with everything in it (a
// file made in a tree needs no name of its own here; it is made while a
// TemporaryCreation lives, as any other temporary is).
enum class TemporaryKind { File, Folder, Tree };

// While one of these lives the handler waits before it removes anything,
// so that a temporary file is either not yet made or already registered;
// on its own thread the three signals wait until it is gone.
// MayCreate() is false once the process has begun to end: nothing new
// may be made then.
class TemporaryCreation {
 public:
  TemporaryCreation();
  ~TemporaryCreation();
  TemporaryCreation(const TemporaryCreation&) = delete;
  TemporaryCreation& operator=(const TemporaryCreation&) = delete;
  bool MayCreate() const { return allowed_; }

 private:
  bool allowed_;
  sigset_t previous_;
};

// Makes path (taken from the working folder of this moment when it is not
// whole from the root) known as a temporary of that kind; the number to forget it by,
// or -1 when every slot is taken (the path is then not removed on a signal).
int RegisterTemporary(const char* path, TemporaryKind kind);
// Forgets what RegisterTemporary(path) made known (after path was removed or
// renamed). -1 is ignored.
void ForgetTemporary(int slot);

// Installs the handler for SIGINT, SIGTERM and SIGHUP, each unless it is
// ignored (a command started with nohup keeps ignoring SIGHUP).
void RemoveTemporariesOnSignals();
