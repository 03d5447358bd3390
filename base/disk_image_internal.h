// What the readers of each kind of image share with DiskImage.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/disk_image.h"

class DiskImageReader {
 public:
  virtual ~DiskImageReader() = default;
  // The label and every entry; false with error.
  virtual bool Catalogue(std::string* label, std::vector<DiskEntry>* entries, std::string* error) = 0;
  // The contents of the entries wanted (ascending indices), one by one.
  virtual bool ReadEach(const std::vector<std::size_t>& wanted,
                        const std::function<bool(std::size_t, const std::string&)>& take,
                        std::string* error) = 0;
};

namespace disk_image {

// An image file opened for reading: a regular file, never a pipe waited on.
struct ImageFile {
  int descriptor = -1;
  std::uint64_t size = 0;
  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();
  // False with error when path cannot be opened or is no regular file.
  bool Open(const std::string& path, std::string* error);
  // size bytes at offset into buffer; false when the file ends before.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
};

// A reader of the FAT volume in file, or nullptr when the file holds none
// (error empty) or holds one that cannot be read (error says why).
std::unique_ptr<DiskImageReader> OpenFatReader(std::shared_ptr<ImageFile> file, std::string* error);
// Whether file holds a FAT volume, or a disk whose first partition does.
bool LooksLikeFat(const ImageFile& file);

// A reader of a ZIP archive or an ISO 9660 image through libarchive.
std::unique_ptr<DiskImageReader> OpenArchiveReader(std::shared_ptr<ImageFile> file, DiskImageKind kind);
// The kind of archive that the first bytes show, if any.
bool LooksLikeZip(const unsigned char* start, std::size_t length);
bool LooksLikeIso(const unsigned char* start, std::size_t length);

// A path of an archive made safe to name files by: components split at
// '/' or '\\', empty and "." ones dropped; "" when a component is ".." or
// holds a control character.
std::string CleanArchivePath(const std::string& path);

}  // namespace disk_image
