// Diskette images and archives, read where they lie: raw FAT12, FAT16 and
// FAT32 images (a diskette's, a larger disk's, or the first FAT partition
// behind a master boot record), ZIP archives and ISO 9660 images. Nothing is
// ever written into them.
//
// Whatever an image holds, reading it takes bounded time and memory: a FAT
// chain that loops, a folder that contains itself, a cluster past the end of
// the disk, an image cut short, an archive that inflates without end each
// end the reading with a message that says so.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One file or folder of an image.
struct DiskEntry {
  // The path inside the image, folders separated by '/', each name as the
  // image spells it (on a FAT disk its 8.3 name: LINEAR.PIC, SUB/DEMO.PIC).
  std::string path;
  std::uint64_t size = 0;
  bool folder = false;
  // The date and time of the last write in DOS form, as a directory entry
  // holds them (bits of the date: day 0-4, month 5-8, year - 1980 9-15; of
  // the time: seconds / 2 0-4, minutes 5-10, hours 11-15); 0 for none.
  unsigned dosDate = 0;
  unsigned dosTime = 0;
};

enum class DiskImageKind { Fat, Zip, Iso };

// The largest file of an image that is read (a graph or bitmap is far
// smaller), and the most bytes that one reading of all of an image's files
// gives: an archive that inflates beyond them is refused.
constexpr std::uint64_t kDiskImageFileLimit = 64ull << 20;
constexpr std::uint64_t kDiskImageTotalLimit = 1ull << 30;
// The most entries an image may hold, and how deep its folders may go.
constexpr std::size_t kDiskImageEntryLimit = 65536;
constexpr int kDiskImageDepthLimit = 32;

class DiskImageReader;

class DiskImage {
 public:
  DiskImage();
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // Opens the image at path and reads its catalogue; false, with Error(),
  // when path is not an image or archive of a kind read here or cannot be
  // read.
  bool Open(const std::string& path);
  const std::string& Error() const { return error_; }

  DiskImageKind Kind() const { return kind_; }
  // The volume label: on a FAT disk the root folder's label entry, else the
  // boot sector's; on an ISO 9660 image its volume name; without trailing
  // spaces, "" for none.
  const std::string& Label() const { return label_; }
  // Every file and folder, each folder before what it holds, in the order
  // of the image's own directories.
  const std::vector<DiskEntry>& Entries() const { return entries_; }

  // The whole content of Entries()[index] into data; false with Error().
  bool Read(std::size_t index, std::string* data);
  // The content of each file of wanted (indices into Entries(); folders are
  // passed over), in the order of Entries(), given to take with its index;
  // take returns false to stop. One pass over an archive reads them all.
  // False with Error() when a file could not be read (the files before it
  // were given).
  bool ReadEach(const std::vector<std::size_t>& wanted,
                const std::function<bool(std::size_t index, const std::string& data)>& take);

  // The entry at path, matched as the image's own system matches names (on
  // a FAT disk without regard to case, '\\' as well as '/', a leading '/'
  // or none); -1 when none.
  long Find(const std::string& path) const;

 private:
  std::string error_;
  DiskImageKind kind_ = DiskImageKind::Fat;
  std::string label_;
  std::vector<DiskEntry> entries_;
  std::unique_ptr<DiskImageReader> reader_;
};

// Whether the bytes at the start of a file (at least its first 64 KB, or
// all of it when smaller) and its size make it an image that DiskImage
// reads: by its boot sector, its archive header or its volume descriptor,
// never by its name.
bool LooksLikeDiskImage(const std::string& path);

// The host time that a DOS date and time stand for, read as local time as
// DOS keeps it; -1 for no date.
std::time_t DosDateToHost(unsigned dosDate, unsigned dosTime);
// The DOS date and time of a host time, in local time; dates before 1980
// become 1 January 1980.
void HostToDosDate(std::time_t when, unsigned* dosDate, unsigned* dosTime);
