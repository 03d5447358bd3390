// The image as a whole: which kind it is, its catalogue, its files by path.
#include "base/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/disk_image_internal.h"

namespace {

// Wide enough for both signature tests: the ISO one reads furthest, five bytes from offset 16 *
// 2048 + 1 = 32769, and so needs 32774 bytes.
constexpr std::size_t kSniffBytes = 64 * 1024;

// The first bytes of an opened image, as many as kSniffBytes.
std::vector<unsigned char> FirstBytes(const disk_image::ImageFile& file) {
  // The minimum is taken in 64 bits before narrowing, so a huge image still gives 65536.
  std::vector<unsigned char> start(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kSniffBytes)));
  // A failed read gives an empty vector, which both signature tests turn down by its length.
  if (!file.ReadAt(0, start.data(), start.size())) start.clear();
  return start;
}

// A path inside an image in the form that Find compares: '/' between the
// names, none at the start or the end.
std::string ComparablePath(const std::string& path, bool foldCase) {
  // With foldCase, "\SUB\\demo.pic/" becomes "SUB/DEMO.PIC": a separator is dropped at the start
  // or after another one, and only ASCII letters are folded.
  std::string out;
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    if (foldCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

// Defined here because the header only declares DiskImageReader, and destroying the unique_ptr
// needs the whole type.
DiskImage::DiskImage() = default;
DiskImage::~DiskImage() = default;

bool DiskImage::Open(const std::string& path) {
  error_.clear();
  label_.clear();
  entries_.clear();
  // The reader is set again only once the catalogue has been read, so after a failed Open ReadEach
  // finds none and refuses.
  reader_.reset();
  auto file = std::make_shared<disk_image::ImageFile>();
  if (!file->Open(path, &error_)) return false;
  // The ZIP and ISO tests need only these bytes; the FAT test comes last and is given the file
  // itself.
  const std::vector<unsigned char> start = FirstBytes(*file);
  std::unique_ptr<DiskImageReader> reader;
  if (disk_image::LooksLikeZip(start.data(), start.size())) {
    kind_ = DiskImageKind::Zip;
    reader = disk_image::OpenArchiveReader(file, kind_);
  } else if (disk_image::LooksLikeIso(start.data(), start.size())) {
    kind_ = DiskImageKind::Iso;
    reader = disk_image::OpenArchiveReader(file, kind_);
  } else if (disk_image::LooksLikeFat(*file)) {
    kind_ = DiskImageKind::Fat;
    reader = disk_image::OpenFatReader(file, &error_);
    if (reader == nullptr) return false;
  } else {
    error_ = "not a diskette image, a ZIP archive or an ISO 9660 image";
    return false;
  }
  if (!reader->Catalogue(&label_, &entries_, &error_)) {
    entries_.clear();
    return false;
  }
  reader_ = std::move(reader);
  return true;
}

bool DiskImage::Read(std::size_t index, std::string* data) {
  data->clear();
  return ReadEach({index}, [data](std::size_t, const std::string& content) {
    *data = content;
    return true;
  });
}

bool DiskImage::ReadEach(const std::vector<std::size_t>& wanted,
                         const std::function<bool(std::size_t index, const std::string& data)>& take) {
  if (reader_ == nullptr) {
    // The reason that a failed Open left is kept; "not open" is for an image never opened.
    if (error_.empty()) error_ = "not open";
    return false;
  }
  std::vector<std::size_t> files;
  for (std::size_t index : wanted) {
    if (index < entries_.size() && !entries_[index].folder) files.push_back(index);
  }
  // Sorting gives the order of Entries() and unique, which needs sorted input, drops repeats: {5,
  // 2, 5} is read as {2, 5}.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  error_.clear();
  return reader_->ReadEach(files, take, &error_);
}

long DiskImage::Find(const std::string& path) const {
  const bool foldCase = kind_ == DiskImageKind::Fat;
  // Both sides take the same form, so either spelling of the separators matches; case counts
  // except on FAT.
  const std::string wanted = ComparablePath(path, foldCase);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (ComparablePath(entries_[i].path, foldCase) == wanted) return static_cast<long>(i);
  }
  return -1;
}

// Makes the same three tests as Open but reads no catalogue, so Open may still fail on a file
// accepted here.
bool LooksLikeDiskImage(const std::string& path) {
  disk_image::ImageFile file;
  std::string error;
  if (!file.Open(path, &error)) return false;
  const std::vector<unsigned char> start = FirstBytes(file);
  return disk_image::LooksLikeZip(start.data(), start.size()) ||
         disk_image::LooksLikeIso(start.data(), start.size()) || disk_image::LooksLikeFat(file);
}

// For example 0x1AA4 and 0x6C2F give year 13 + 80 = 93 (counted from 1900), month 5 - 1 = 4, day
// 4, 13:33 and 15 * 2 = 30 seconds: 4 May 1993, 13:33:30.
std::time_t DosDateToHost(unsigned dosDate, unsigned dosTime) {
  if (dosDate == 0) return -1;
  std::tm fields{};
  fields.tm_year = static_cast<int>((dosDate >> 9) & 0x7F) + 80;
  fields.tm_mon = static_cast<int>((dosDate >> 5) & 0x0F) - 1;
  fields.tm_mday = static_cast<int>(dosDate & 0x1F);
  fields.tm_hour = static_cast<int>((dosTime >> 11) & 0x1F);
  fields.tm_min = static_cast<int>((dosTime >> 5) & 0x3F);
  fields.tm_sec = static_cast<int>(dosTime & 0x1F) * 2;
  // Leaves it to mktime to find whether summer time held, which the DOS fields do not record.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

void HostToDosDate(std::time_t when, unsigned* dosDate, unsigned* dosTime) {
  std::tm fields{};
  if (when < 0 || localtime_r(&when, &fields) == nullptr || fields.tm_year < 80) {
    *dosDate = (1u << 5) | 1u;  // 1 January 1980
    *dosTime = 0;
    return;
  }
  // The year has seven bits, so 2107 is the last; 2108 would give 128 << 9, a bit beyond the 16 of
  // a DOS date. Below, a leap second of 60 is held to 59, stored as 29, and odd seconds lose one.
  if (fields.tm_year > 80 + 127) fields.tm_year = 80 + 127;
  *dosDate = (static_cast<unsigned>(fields.tm_year - 80) << 9) |
             (static_cast<unsigned>(fields.tm_mon + 1) << 5) | static_cast<unsigned>(fields.tm_mday);
  *dosTime = (static_cast<unsigned>(fields.tm_hour) << 11) | (static_cast<unsigned>(fields.tm_min) << 5) |
             static_cast<unsigned>(std::min(fields.tm_sec, 59) / 2);
}
