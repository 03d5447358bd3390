// The FAT reader: the boot sector's geometry, the first FAT, the folders and
// the files' cluster chains, each checked against the disk's bounds before
// it is followed.
#include <algorithm>
#include <cstring>
#include <set>

#include "base/disk_image_internal.h"

namespace disk_image {

namespace {

unsigned Word(const unsigned char* p) { return p[0] | (p[1] << 8u); }
std::uint32_t Long(const unsigned char* p) {
  return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}

// The most bytes that one folder may hold: 65536 entries of 32 bytes.
constexpr std::uint64_t kFolderBytes = 65536u * 32u;
// The most bytes of folders that one catalogue reads: cross-linked folders
// may hold each other's clusters many times over.
constexpr std::uint64_t kAllFolderBytes = 64u << 20;
// The largest FAT that is read into memory (a FAT32 disk of some 16 million
// clusters).
constexpr std::uint64_t kFatBytes = 64u << 20;

struct Geometry {
  std::uint32_t sectorBytes = 0;
  std::uint32_t clusterSectors = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fats = 0;
  std::uint32_t rootEntries = 0;
  std::uint64_t totalSectors = 0;
  std::uint32_t fatSectors = 0;
  std::uint32_t rootCluster = 0;  // FAT32
  std::string bootLabel;
};

// The geometry that a boot sector's parameter block gives; false when it
// holds none.
bool ParameterBlock(const unsigned char* boot, Geometry* g) {
  g->sectorBytes = Word(boot + 11);
  g->clusterSectors = boot[13];
  g->reservedSectors = Word(boot + 14);
  g->fats = boot[16];
  g->rootEntries = Word(boot + 17);
  g->totalSectors = Word(boot + 19);
  if (g->totalSectors == 0) g->totalSectors = Long(boot + 32);
  g->fatSectors = Word(boot + 22);
  const unsigned media = boot[21];
  // Every DOS boot sector begins with a jump over the parameter block.
  if (!((boot[0] == 0xEB && boot[2] == 0x90) || boot[0] == 0xE9)) return false;
  const std::uint32_t s = g->sectorBytes;
  const std::uint32_t c = g->clusterSectors;
  if ((s != 512 && s != 1024 && s != 2048 && s != 4096) || c == 0 || (c & (c - 1)) != 0) return false;
  if (g->reservedSectors == 0 || g->fats == 0 || g->fats > 4 || g->totalSectors == 0) return false;
  if (media != 0xF0 && media < 0xF8) return false;
  std::size_t labelAt = 0;
  if (g->fatSectors == 0) {  // FAT32: its own fields after the common ones
    g->fatSectors = Long(boot + 36);
    g->rootCluster = Long(boot + 44);
    if (g->fatSectors == 0 || g->rootEntries != 0) return false;
    if (boot[66] == 0x29) labelAt = 71;
  } else if (boot[38] == 0x29) {
    labelAt = 43;
  }
  if (labelAt != 0) {
    std::string label(reinterpret_cast<const char*>(boot + labelAt), 11);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    if (label != "NO NAME") g->bootLabel = label;
  }
  return true;
}

// The diskettes of DOS 1 carry no parameter block; their geometry follows
// from the image's size and the media byte at the start of the FAT.
bool EarlyDiskette(const unsigned char* start, std::size_t length, std::uint64_t size, Geometry* g) {
  struct Known {
    std::uint64_t bytes;
    unsigned media, clusterSectors, rootEntries, fatSectors;
  };
  static const Known known[] = {{160 * 1024, 0xFE, 1, 64, 1},
                                {180 * 1024, 0xFC, 1, 64, 2},
                                {320 * 1024, 0xFF, 2, 112, 1},
                                {360 * 1024, 0xFD, 2, 112, 2}};
  if (length < 515) return false;
  for (const Known& k : known) {
    if (size != k.bytes || start[512] != k.media || start[513] != 0xFF || start[514] != 0xFF) continue;
    *g = Geometry{};
    g->sectorBytes = 512;
    g->clusterSectors = k.clusterSectors;
    g->reservedSectors = 1;
    g->fats = 2;
    g->rootEntries = k.rootEntries;
    g->totalSectors = k.bytes / 512;
    g->fatSectors = k.fatSectors;
    return true;
  }
  return false;
}

bool IsFatPartitionType(unsigned type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
}

// The byte offset of the first FAT partition of a master boot record, or 0.
std::uint64_t FirstFatPartition(const unsigned char* sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char* entry = sector + 446 + 16 * i;
    if ((entry[0] & 0x7F) != 0) continue;  // the boot flag is 0x00 or 0x80
    const std::uint32_t first = Long(entry + 8);
    if (IsFatPartitionType(entry[4]) && first != 0 && Long(entry + 12) != 0)
      return std::uint64_t{first} * 512;
  }
  return 0;
}

class FatReader : public DiskImageReader {
 public:
  FatReader(std::shared_ptr<ImageFile> file, std::uint64_t base, const Geometry& g)
      : file_(std::move(file)), base_(base), g_(g) {}
  bool Prepare(std::string* error);
  bool Catalogue(std::string* label, std::vector<DiskEntry>* entries, std::string* error) override;
  bool ReadEach(const std::vector<std::size_t>& wanted,
                const std::function<bool(std::size_t, const std::string&)>& take,
                std::string* error) override;

 private:
  std::uint32_t Next(std::uint32_t cluster) const;
  bool Chain(std::uint32_t first, std::uint64_t bytes, bool folder, const std::string& name,
             std::vector<std::uint32_t>* clusters, std::string* error) const;
  bool ReadChain(const std::vector<std::uint32_t>& clusters, std::uint64_t bytes, const std::string& name,
                 std::string* data, std::string* error) const;
  bool ReadFolder(std::uint32_t first, const std::string& path, std::string* bytes, std::string* error) const;
  bool Walk(const std::string& bytes, const std::string& prefix, int depth, std::vector<DiskEntry>* entries,
            std::string* label, std::string* error);

  std::shared_ptr<ImageFile> file_;
  std::uint64_t base_;
  Geometry g_;
  int bits_ = 12;
  std::uint32_t clusters_ = 0;  // data clusters, numbered from 2
  std::uint32_t clusterBytes_ = 0;
  std::uint64_t fatOffset_ = 0, rootOffset_ = 0, dataOffset_ = 0;
  std::vector<unsigned char> fat_;
  // The first cluster and the size of each entry, in the catalogue's order.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> extents_;
  std::vector<std::string> paths_;
  std::set<std::uint32_t> foldersSeen_;
  mutable std::uint64_t folderBytes_ = 0;  // read by the catalogue so far
};

bool FatReader::Prepare(std::string* error) {
  clusterBytes_ = g_.sectorBytes * g_.clusterSectors;
  const std::uint64_t rootSectors =
      (std::uint64_t{g_.rootEntries} * 32 + g_.sectorBytes - 1) / g_.sectorBytes;
  const std::uint64_t dataSector = g_.reservedSectors + std::uint64_t{g_.fats} * g_.fatSectors + rootSectors;
  if (clusterBytes_ > 64 * 1024 || dataSector >= g_.totalSectors) {
    *error = "a boot sector whose disk has no room for data";
    return false;
  }
  const std::uint64_t count = (g_.totalSectors - dataSector) / g_.clusterSectors;
  bits_ = count < 4085 ? 12 : count < 65525 ? 16 : 32;
  if ((bits_ == 32) != (g_.rootCluster != 0 || g_.rootEntries == 0)) {
    *error = "a boot sector whose FAT kind does not fit its size";
    return false;
  }
  fatOffset_ = base_ + std::uint64_t{g_.reservedSectors} * g_.sectorBytes;
  rootOffset_ = fatOffset_ + std::uint64_t{g_.fats} * g_.fatSectors * g_.sectorBytes;
  dataOffset_ = base_ + dataSector * g_.sectorBytes;
  // Only the part of the FAT that the clusters need is read; a FAT too
  // small for them leaves the clusters it cannot describe out of the disk.
  const std::uint64_t fatBytes = std::uint64_t{g_.fatSectors} * g_.sectorBytes;
  const std::uint64_t describable = fatBytes * 8 / static_cast<unsigned>(bits_);
  clusters_ =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(count, describable > 2 ? describable - 2 : 0));
  const std::uint64_t needed =
      std::min<std::uint64_t>(fatBytes, (std::uint64_t{clusters_} + 2) * bits_ / 8 + 2);
  if (clusters_ == 0 || needed > kFatBytes) {
    *error = clusters_ == 0 ? "a FAT without room for any cluster" : "a FAT larger than 64 MB";
    return false;
  }
  fat_.resize(static_cast<std::size_t>(needed));
  if (!file_->ReadAt(fatOffset_, fat_.data(), fat_.size())) {
    *error = "cut short: the FAT lies past the end of the file";
    return false;
  }
  fat_.resize(fat_.size() + 4, 0);  // room for the last entry's neighbours
  return true;
}

std::uint32_t FatReader::Next(std::uint32_t cluster) const {
  switch (bits_) {
    case 12: {
      const std::size_t at = cluster + cluster / 2;
      const unsigned pair = Word(&fat_[at]);
      return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case 16:
      return Word(&fat_[std::size_t{cluster} * 2]);
    default:
      return Long(&fat_[std::size_t{cluster} * 4]) & 0x0FFFFFFF;
  }
}

// The clusters of a file of bytes bytes, or of a folder, from first. A chain
// must stay within the disk, must not come back to a cluster it passed, and
// must not end before a file does; a folder's ends at its end mark.
bool FatReader::Chain(std::uint32_t first, std::uint64_t bytes, bool folder, const std::string& name,
                      std::vector<std::uint32_t>* clusters, std::string* error) const {
  clusters->clear();
  const std::uint64_t limit = (folder ? kFolderBytes : bytes + clusterBytes_ - 1) / clusterBytes_;
  if (!folder && bytes > std::uint64_t{clusters_} * clusterBytes_) {
    *error = name + " is larger than the disk";
    return false;
  }
  const std::uint32_t endMark = bits_ == 12 ? 0xFF8 : bits_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
  std::uint32_t cluster = first;
  while (clusters->size() < limit) {
    if (cluster < 2 || cluster >= clusters_ + 2) {
      *error = name + (cluster >= endMark && !folder ? ": its chain ends before its size says"
                                                     : ": a cluster past the end of the disk");
      return false;
    }
    clusters->push_back(cluster);
    cluster = Next(cluster);
    if (cluster >= endMark) break;
  }
  if (!folder && clusters->size() < limit) {
    *error = name + ": its chain ends before its size says";
    return false;
  }
  std::vector<std::uint32_t> sorted = *clusters;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    *error = "the FAT chain of " + name + " loops";
    return false;
  }
  return true;
}

bool FatReader::ReadChain(const std::vector<std::uint32_t>& clusters, std::uint64_t bytes,
                          const std::string& name, std::string* data, std::string* error) const {
  data->resize(static_cast<std::size_t>(bytes));
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < clusters.size() && done < bytes; ++i) {
    const std::uint64_t at = dataOffset_ + std::uint64_t{clusters[i] - 2} * clusterBytes_;
    // Clusters that follow each other on the disk are read at once.
    std::size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run &&
           done + std::uint64_t{run} * clusterBytes_ < bytes)
      ++run;
    const std::uint64_t length = std::min<std::uint64_t>(std::uint64_t{run} * clusterBytes_, bytes - done);
    if (!file_->ReadAt(at, data->data() + done, static_cast<std::size_t>(length))) {
      *error = "cut short: a cluster of " + name + " lies past the end of the file";
      return false;
    }
    done += length;
    i += run - 1;
  }
  return true;
}

bool FatReader::ReadFolder(std::uint32_t first, const std::string& path, std::string* bytes,
                           std::string* error) const {
  if (first == 0) {  // the root folder of FAT12 and FAT16: a region of its own
    bytes->resize(std::size_t{g_.rootEntries} * 32);
    if (!file_->ReadAt(rootOffset_, bytes->data(), bytes->size())) {
      *error = "cut short: the root folder lies past the end of the file";
      return false;
    }
    return true;
  }
  std::vector<std::uint32_t> clusters;
  if (!Chain(first, 0, true, path.empty() ? "the root folder" : path, &clusters, error)) return false;
  folderBytes_ += std::uint64_t{clusters.size()} * clusterBytes_;
  if (folderBytes_ > kAllFolderBytes) {
    *error = "folders of more than " + std::to_string(kAllFolderBytes >> 20) + " MB";
    return false;
  }
  return ReadChain(clusters, std::uint64_t{clusters.size()} * clusterBytes_,
                   path.empty() ? "the root folder" : path, bytes, error);
}

// The name of a directory entry as the disk spells it: NAME.EXT, without
// the spaces that fill the fields; "" for a name that cannot name a file.
std::string ShortName(const unsigned char* entry) {
  std::string stem(reinterpret_cast<const char*>(entry), 8);
  std::string extension(reinterpret_cast<const char*>(entry + 8), 3);
  if (static_cast<unsigned char>(stem[0]) == 0x05)
    stem[0] = static_cast<char>(0xE5);  // a name that begins with 0xE5
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  const std::string name = extension.empty() ? stem : stem + "." + extension;
  if (stem.empty() || name == "." || name == "..") return "";
  for (unsigned char c : name) {
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) return "";
  }
  return name;
}

bool FatReader::Walk(const std::string& bytes, const std::string& prefix, int depth,
                     std::vector<DiskEntry>* entries, std::string* label, std::string* error) {
  std::vector<std::pair<std::size_t, std::uint32_t>> folders;  // entry index, first cluster
  // A name that a damaged folder holds twice is read once, the first time.
  std::set<std::string> names;
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const auto* entry = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (entry[0] == 0x00) break;     // the end of the folder
    if (entry[0] == 0xE5) continue;  // deleted
    const unsigned attributes = entry[11];
    if ((attributes & 0x0F) == 0x0F) continue;  // a piece of a long name
    if (attributes & 0x08) {
      // The volume label: in the root folder only, the first one found.
      if (prefix.empty() && label->empty()) {
        std::string text(reinterpret_cast<const char*>(entry), 11);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
        *label = text;
      }
      continue;
    }
    const std::string name = ShortName(entry);
    std::string folded = name;
    for (char& c : folded) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (name.empty() || !names.insert(folded).second) continue;
    if (entries->size() >= kDiskImageEntryLimit) {
      *error = "more than " + std::to_string(kDiskImageEntryLimit) + " files";
      return false;
    }
    std::uint32_t first = Word(entry + 26);
    if (bits_ == 32) first |= static_cast<std::uint32_t>(Word(entry + 20)) << 16;
    DiskEntry found;
    found.path = prefix + name;
    found.folder = (attributes & 0x10) != 0;
    found.size = found.folder ? 0 : Long(entry + 28);
    found.dosTime = Word(entry + 22);
    found.dosDate = Word(entry + 24);
    if (found.folder) folders.emplace_back(entries->size(), first);
    entries->push_back(found);
    extents_.emplace_back(first, found.size);
    paths_.push_back(found.path);
  }
  for (const auto& [index, first] : folders) {
    const std::string path = (*entries)[index].path;
    // A folder that starts where the root or a folder already read starts
    // would hold itself.
    const bool root = first == 0 || (bits_ == 32 && first == g_.rootCluster);
    if (root || !foldersSeen_.insert(first).second) {
      *error = "the folder " + path + " contains itself";
      return false;
    }
    if (depth + 1 > kDiskImageDepthLimit) {
      *error =
          "the folder " + path + " lies deeper than " + std::to_string(kDiskImageDepthLimit) + " folders";
      return false;
    }
    std::string content;
    if (!ReadFolder(first, path, &content, error)) return false;
    if (!Walk(content, path + "/", depth + 1, entries, label, error)) return false;
  }
  return true;
}

bool FatReader::Catalogue(std::string* label, std::vector<DiskEntry>* entries, std::string* error) {
  entries->clear();
  extents_.clear();
  paths_.clear();
  foldersSeen_.clear();
  folderBytes_ = 0;
  std::string root;
  const std::uint32_t rootFirst = bits_ == 32 ? g_.rootCluster : 0;
  if (rootFirst != 0) foldersSeen_.insert(rootFirst);
  std::string found;
  if (!ReadFolder(rootFirst, "", &root, error) || !Walk(root, "", 0, entries, &found, error)) return false;
  *label = found.empty() ? g_.bootLabel : found;
  return true;
}

bool FatReader::ReadEach(const std::vector<std::size_t>& wanted,
                         const std::function<bool(std::size_t, const std::string&)>& take,
                         std::string* error) {
  std::vector<std::uint32_t> clusters;
  std::string data;
  std::uint64_t total = 0;
  for (std::size_t index : wanted) {
    if (index >= extents_.size()) continue;
    const auto [first, size] = extents_[index];
    data.clear();
    if (size > kDiskImageFileLimit) {
      *error = paths_[index] + " is larger than " + std::to_string(kDiskImageFileLimit >> 20) + " MB";
      return false;
    }
    // Files that share their clusters may each be as large as the disk.
    total += size;
    if (total > kDiskImageTotalLimit) {
      *error = "its files come to more than " + std::to_string(kDiskImageTotalLimit >> 20) + " MB";
      return false;
    }
    if (size > 0 && (!Chain(first, size, false, paths_[index], &clusters, error) ||
                     !ReadChain(clusters, size, paths_[index], &data, error)))
      return false;
    if (!take(index, data)) return true;
  }
  return true;
}

}  // namespace

bool LooksLikeFat(const ImageFile& file) {
  unsigned char start[1024] = {};
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(file.size, sizeof start));
  if (length < 512 || !file.ReadAt(0, start, length)) return false;
  Geometry g;
  if (ParameterBlock(start, &g) || EarlyDiskette(start, length, file.size, &g)) return true;
  const std::uint64_t partition = FirstFatPartition(start);
  return partition != 0 && file.ReadAt(partition, start, 512) && ParameterBlock(start, &g);
}

std::unique_ptr<DiskImageReader> OpenFatReader(std::shared_ptr<ImageFile> file, std::string* error) {
  unsigned char boot[512];
  if (!file->ReadAt(0, boot, sizeof boot)) return nullptr;
  Geometry g;
  std::uint64_t base = 0;
  if (!ParameterBlock(boot, &g)) {
    std::vector<unsigned char> start(std::min<std::uint64_t>(file->size, 1024));
    file->ReadAt(0, start.data(), start.size());
    if (!EarlyDiskette(start.data(), start.size(), file->size, &g)) {
      base = FirstFatPartition(boot);
      if (base == 0 || !file->ReadAt(base, boot, sizeof boot)) {
        *error = base == 0 ? "no FAT file system" : "cut short: its partition lies past the end of the file";
        return nullptr;
      }
      if (!ParameterBlock(boot, &g)) {
        *error = "a first partition without a FAT file system";
        return nullptr;
      }
    }
  }
  auto reader = std::make_unique<FatReader>(std::move(file), base, g);
  if (!reader->Prepare(error)) return nullptr;
  return reader;
}

}  // namespace disk_image
