// Private folders of many files, removed whole.
//
// The copies that a diskette image's files are read into, and the links of
// a print job, stand in a folder of the process's own under TMPDIR. Such a
// folder may hold any number of files, so it is known to the signal handler
// (base/temporary_files.h) once, as a tree, instead of once per file: the
// handler removes everything in it and then the folder itself.
//
// The removal is made of calls that a signal handler may make (openat,
// getdents64, unlinkat, close) and holds no memory of its own beyond its
// stack. It never leaves the folder it was given: a link inside is removed
// as a link and never followed (each folder is opened with O_NOFOLLOW and
// O_DIRECTORY, relative to the one that holds it), and it goes no deeper
// than kFolderTreeDepthLimit folders, so a tree that someone made deeper
// ends it in bounded time and stack.
#pragma once

#include <string>

// How many folders deep a removal goes below the folder it was given. A
// diskette image's folders go at most 32 deep (base/disk_image.h); a copy
// of one stands two below the private folder.
constexpr int kFolderTreeDepthLimit = 64;

// Removes path and everything below it, links as links; path itself is
// never followed either. 0 when path is gone, -1 when something could not
// be removed (what could, is). Safe to call from a signal handler.
int RemoveFolderTree(const char* path);

// A folder that only its owner may enter, made under TMPDIR (when that is
// whole from the root; else /tmp), known to the signal handler as a tree
// from the moment it exists, and removed whole by Remove() or when the
// object goes.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder() { Remove(); }
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes TMPDIR/prefix-XXXXXX, in place of the folder made before (which
  // goes). False with errno when it cannot be made; EINTR once a signal
  // has begun to end the process.
  bool Make(const char* prefix);
  bool IsMade() const { return !path_.empty(); }
  // The folder, whole from the root; "" before Make.
  const std::string& Path() const { return path_; }
  // Removes the folder and all that was made in it.
  void Remove();

 private:
  std::string path_;
  int slot_ = -1;  // the folder's slot with the signal handler
};
