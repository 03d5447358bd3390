// The reader of diskette images and archives, on images made by mkfs.fat and
// mtools, zip and xorriso, and on such images damaged as old disks and
// hostile files are.
#include "base/disk_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstring>
#include <map>

#include "tests/base/disk_fixtures.h"

namespace {

using fixtures::DiskFile;

// Each test gets a temporary folder of its own, removed with the fixture, and builds its images
// there with the real tools. A skip in SetUp keeps the test body from running, so no test meets an
// empty work_.
class DiskImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::HaveTools({"mkfs.fat", "mcopy", "mmd", "mlabel", "zip", "xorriso"}))
      GTEST_SKIP() << "mtools, dosfstools, zip or xorriso missing (scripts/setup.sh test)";
    ASSERT_TRUE(dir_.isValid());
    work_ = dir_.path().toStdString();
  }
  std::string Path(const std::string& name) const { return work_ + "/" + name; }
  // The size and label go into the file name, so the disks of one test stand side by side: 360 and
  // "X" give disk360X.img. ASSERT macros need a void function, so a failure is only recorded here
  // and the path is returned all the same.
  std::string MakeDisk(int kilobytes, const std::string& label) {
    const std::string image = Path("disk" + std::to_string(kilobytes) + label + ".img");
    EXPECT_TRUE(fixtures::MakeFatImage(image, kilobytes, label, fixtures::ShareDiskRoot(),
                                       fixtures::ShareDiskSub(), Path("stage")));
    return image;
  }

  QTemporaryDir dir_;
  std::string work_;
};

// Packs a date as DOS does: years since 1980 from bit 9, the month from bit 5, the day below. 12
// September 1994 gives 14 << 9 | 9 << 5 | 12 = 0x1D2C.
unsigned DosDate(const DiskFile& f) { return ((f.year - 1980) << 9) | (f.month << 5) | f.day; }
// Hours from bit 11, minutes from bit 5, and seconds halved, so an odd second is rounded down.
// 13:00:00 gives 0x6800.
unsigned DosTime(const DiskFile& f) { return (f.hour << 11) | (f.minute << 5) | (f.second / 2); }

// Every file of the fixture, under its path inside, with its bytes and date.
void ExpectShareDisk(DiskImage& image, bool exactSeconds) {
  std::map<std::string, DiskFile> expected;
  for (const DiskFile& f : fixtures::ShareDiskRoot()) expected[f.name] = f;
  for (const DiskFile& f : fixtures::ShareDiskSub()) expected["SUB/" + f.name] = f;
  std::size_t files = 0;
  bool sawFolder = false;
  for (std::size_t i = 0; i < image.Entries().size(); ++i) {
    const DiskEntry& entry = image.Entries()[i];
    if (entry.folder) {
      EXPECT_EQ(entry.path, "SUB");
      sawFolder = true;
      continue;
    }
    auto found = expected.find(entry.path);
    // An ASSERT here leaves only this helper; the calling test goes on with its next case.
    ASSERT_NE(found, expected.end()) << entry.path;
    const DiskFile& want = found->second;
    // The catalogue has to list SUB before any path with a slash in it, so that whoever walks it
    // in order can make the folder first.
    EXPECT_TRUE(sawFolder || entry.path.find('/') == std::string::npos) << "a folder stands before its files";
    EXPECT_EQ(entry.dosDate, DosDate(want)) << entry.path;
    // A ZIP archive keeps seconds to two, an ISO image whole ones; both
    // are within the two seconds of a DOS time.
    const unsigned precision = exactSeconds ? 0 : 5;
    // A shift by 5 drops the field of seconds and leaves hours and minutes to compare; a shift by
    // 0 compares the whole DOS time.
    EXPECT_EQ(entry.dosTime >> precision, DosTime(want) >> precision) << entry.path;
    std::string data;
    ASSERT_TRUE(image.Read(i, &data)) << image.Error();
    // A fixture file either names a real picture as its source or carries its contents as text.
    const std::string bytes =
        want.source.empty() ? want.text : fixtures::ReadWhole(fixtures::RealPic(want.source));
    EXPECT_EQ(data, bytes) << entry.path;
    EXPECT_EQ(entry.size, bytes.size());
    ++files;
  }
  // The lookup above catches a file too many, this count one too few.
  EXPECT_EQ(files, expected.size());
}

TEST_F(DiskImageTest, ReadsEveryDisketteSizeWithItsFilesDatesAndLabel) {
  for (int kilobytes : {160, 360, 720, 1440, 2880, 16384, 40000}) {
    SCOPED_TRACE(kilobytes);
    for (const std::string label : {"SHAREWARE", ""}) {
      DiskImage image;
      ASSERT_TRUE(image.Open(MakeDisk(kilobytes, label))) << image.Error();
      EXPECT_EQ(image.Kind(), DiskImageKind::Fat);
      EXPECT_EQ(image.Label(), label);
      ExpectShareDisk(image, true);
    }
  }
}

TEST_F(DiskImageTest, ReadsTheSameFilesFromAZipArchiveAndAnIsoImage) {
  // Both are made with the label SHARE_CD, but only the ISO image is expected to give it back; the
  // ZIP archive reports an empty one.
  const struct {
    const char* name;
    bool iso;
    DiskImageKind kind;
    const char* label;
  } cases[] = {{"disk.zip", false, DiskImageKind::Zip, ""},
               {"disk.iso", true, DiskImageKind::Iso, "SHARE_CD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fixtures::MakeArchive(Path(c.name), c.iso, "SHARE_CD", fixtures::ShareDiskRoot(),
                                      fixtures::ShareDiskSub(), Path("stage")));
    DiskImage image;
    ASSERT_TRUE(image.Open(Path(c.name))) << image.Error();
    EXPECT_EQ(image.Kind(), c.kind);
    EXPECT_EQ(image.Label(), c.label);
    ExpectShareDisk(image, false);
    // One pass gives the files asked for, in the archive's order.
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < image.Entries().size(); ++i) all.push_back(i);
    std::size_t given = 0;
    // The index handed to the callback is that of Entries(), which is what lets the data be
    // matched with its catalogue entry.
    ASSERT_TRUE(image.ReadEach(all, [&](std::size_t index, const std::string& data) {
      EXPECT_EQ(data.size(), image.Entries()[index].size);
      ++given;
      return true;
    })) << image.Error();
    // The number is fixed, so a file added to the lists of the share disk means a change here too.
    EXPECT_EQ(given, 6u);
  }
}

TEST_F(DiskImageTest, FindsAFileAsDosNamesIt) {
  DiskImage image;
  ASSERT_TRUE(image.Open(MakeDisk(360, "X")));
  // Case does not matter, either slash separates, and a slash at the start or end is ignored.
  // DEMO.PIC alone is not found, since it stands in SUB and the search does not go into folders by
  // itself.
  const struct {
    const char* path;
    const char* found;
  } cases[] = {{"LINEAR.PIC", "LINEAR.PIC"},
               {"linear.pic", "LINEAR.PIC"},
               {"/SUB/DEMO.PIC", "SUB/DEMO.PIC"},
               {"sub\\demo.pic", "SUB/DEMO.PIC"},
               {"SUB", "SUB"},
               {"DEMO.PIC", nullptr},
               {"SUB/", "SUB"},
               {"NOSUCH.PIC", nullptr}};
  for (const auto& c : cases) {
    const long index = image.Find(c.path);
    if (c.found == nullptr) {
      EXPECT_EQ(index, -1) << c.path;
    } else {
      // Fatal, because a negative index cast to size_t in the next line would read far outside the
      // entries.
      ASSERT_GE(index, 0) << c.path;
      EXPECT_EQ(image.Entries()[static_cast<std::size_t>(index)].path, c.found);
    }
  }
}

// The layout of a FAT12 fixture, read from its boot sector, to damage it.
struct Fat12 {
  std::string bytes;
  // Bytes per sector, sectors per cluster, reserved sectors, number of FAT copies, entries in the
  // root folder and sectors per FAT copy. They are read once, so a later edit of the boot sector
  // in bytes does not change the offsets worked out below.
  unsigned sector, cluster, reserved, fats, rootEntries, fatSectors;
  explicit Fat12(std::string image) : bytes(std::move(image)) {
    // Low byte first. The casts matter where char is signed: a byte of 0x80 or more would
    // otherwise spread its sign over the upper bits.
    auto word = [this](int at) {
      return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    sector = word(11);
    cluster = static_cast<unsigned char>(bytes[13]);
    reserved = word(14);
    fats = static_cast<unsigned char>(bytes[16]);
    rootEntries = word(17);
    fatSectors = word(22);
  }
  // The root folder follows the reserved sectors and all FAT copies. With 1 reserved sector and 2
  // FATs of 2 sectors, 512 bytes each, it starts at 5 * 512 = 2560.
  std::size_t Root() const { return (reserved + fats * fatSectors) * sector; }
  // A directory entry takes 32 bytes, so 112 root entries after offset 2560 put the data at 6144.
  std::size_t Data() const { return Root() + rootEntries * 32; }
  // Clusters are numbered from 2, the first one in the data area, so n must be at least 2; a
  // smaller one wraps around. With data at 6144 and clusters of 1024 bytes, cluster 5 is at 9216.
  std::size_t ClusterAt(unsigned n) const { return Data() + (n - 2) * cluster * sector; }
  // The directory entry of name (11 bytes, space-filled) in the folder at
  // offset, or npos.
  std::size_t Entry(std::size_t folder, std::size_t count, const char* name) const {
    for (std::size_t i = 0; i < count; ++i) {
      // Only the name is compared, not the attributes, so a volume label is found just as a file
      // is.
      if (bytes.compare(folder + 32 * i, 11, name) == 0) return folder + 32 * i;
    }
    return std::string::npos;
  }
  // The first cluster stands in bytes 26 and 27 of a directory entry.
  unsigned First(std::size_t entry) const {
    return static_cast<unsigned char>(bytes[entry + 26]) | static_cast<unsigned char>(bytes[entry + 27]) << 8;
  }
  // Writes low byte first; bits of value above the sixteenth are lost.
  void SetWord(std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  }
  // A FAT12 entry takes a byte and a half, so two entries share a byte. Entry 2 is the low 12 bits
  // of the word at offset 3, entry 3 the high 12 bits of the word at offset 4. The other four bits
  // belong to the neighbour and are kept, and value must fit in 12 bits or it would spill into
  // them.
  void SetFat(unsigned n, unsigned value) {
    // Every copy gets the same value, so the result does not depend on which FAT is read.
    for (unsigned f = 0; f < fats; ++f) {
      const std::size_t at = (reserved + f * fatSectors) * sector + n * 3 / 2;
      unsigned pair = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
      pair = (n & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
      SetWord(at, pair);
    }
  }
};

TEST_F(DiskImageTest, TakesTheRootLabelEntryOverTheBootSectorsAndTheBootSectorsWhenThereIsNone) {
  Fat12 disk(fixtures::ReadWhole(MakeDisk(360, "ROOTLABEL")));
  // The boot sector keeps its own label in the 11 bytes from offset 43, filled up with spaces. It
  // now differs from the root's entry, so the test can tell which one was taken.
  std::memcpy(&disk.bytes[43], "BOOTLABEL  ", 11);
  ASSERT_TRUE(fixtures::WriteWhole(Path("both.img"), disk.bytes));
  const std::size_t entry = disk.Entry(disk.Root(), disk.rootEntries, "ROOTLABEL  ");
  ASSERT_NE(entry, std::string::npos);
  disk.bytes[entry] = static_cast<char>(0xE5);  // the label entry deleted
  ASSERT_TRUE(fixtures::WriteWhole(Path("boot.img"), disk.bytes));
  // One object opens all three disks, so each Open must also replace the label of the disk before.
  DiskImage image;
  ASSERT_TRUE(image.Open(Path("both.img")));
  EXPECT_EQ(image.Label(), "ROOTLABEL");
  ASSERT_TRUE(image.Open(Path("boot.img")));
  EXPECT_EQ(image.Label(), "BOOTLABEL");
  // A label that mlabel gives a disk made without one.
  const std::string relabelled = MakeDisk(720, "");
  ASSERT_TRUE(fixtures::Run("mlabel", {"-i", QString::fromStdString(relabelled), "::GIVEN LATER"}));
  ASSERT_TRUE(image.Open(relabelled));
  EXPECT_EQ(image.Label(), "GIVEN LATER");
}

TEST_F(DiskImageTest, KnowsADiskByItsBootSectorOrItsFatNotByItsName) {
  // A DOS 1 diskette has no parameter block: its size and the media byte
  // of its FAT tell its geometry.
  Fat12 early(fixtures::ReadWhole(MakeDisk(160, "")));
  // The first 62 bytes hold the jump, the parameter block and the label and type fields after it;
  // the FAT behind the boot sector stays as it was.
  std::fill(early.bytes.begin(), early.bytes.begin() + 62, '\0');
  ASSERT_TRUE(fixtures::WriteWhole(Path("early.dsk"), early.bytes));
  // A larger disk: its first FAT partition behind a master boot record.
  std::string mbr(1024 * 512, '\0');
  const std::string volume = fixtures::ReadWhole(MakeDisk(1440, "PARTED"));
  // The first partition entry starts at byte 446: the active flag, the type at +4 (1 for FAT12),
  // the first sector at +8 and the number of sectors at +12, both low byte first. The bytes 00 04
  // thus read as 0x400 = 1024.
  mbr[446] = '\x80';
  mbr[446 + 4] = '\x01';
  mbr[446 + 8] = '\x00';
  mbr[446 + 9] = '\x04';  // the partition starts at sector 1024
  // 0x0B40 is 2880, the sectors of 512 bytes in a volume of 1440 KB.
  mbr[446 + 12] = '\x40';
  mbr[446 + 13] = '\x0B';  // 2880 sectors
  mbr[510] = '\x55';
  mbr[511] = '\xAA';
  // The block in front is 1024 sectors long, so the volume begins just where the partition entry
  // says.
  ASSERT_TRUE(fixtures::WriteWhole(Path("hard.vfd"), mbr + volume));
  ASSERT_TRUE(
      fixtures::WriteWhole(Path("graph.img"), fixtures::ReadWhole(fixtures::RealPic("DISK1988_LINEAR.PIC"))));
  const struct {
    const char* name;
    bool image;
    const char* label;
  } cases[] = {{"early.dsk", true, ""}, {"hard.vfd", true, "PARTED"}, {"graph.img", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The quick look and the full Open have to agree on each file, also on graph.img, whose name
    // promises an image while its bytes are a graph.
    EXPECT_EQ(LooksLikeDiskImage(Path(c.name)), c.image);
    DiskImage image;
    ASSERT_EQ(image.Open(Path(c.name)), c.image) << image.Error();
    if (!c.image) {
      EXPECT_EQ(image.Error(), "not a diskette image, a ZIP archive or an ISO 9660 image");
      continue;
    }
    EXPECT_EQ(image.Label(), c.label);
    ExpectShareDisk(image, true);
  }
}

// Each damage ends the reading with its message, at once.
TEST_F(DiskImageTest, HostileImagesGiveMessagesNeverHangs) {
  const std::string good = fixtures::ReadWhole(MakeDisk(360, "HOSTILE"));
  // Each damage is done to a fresh copy of the good disk, so the cases do not add up.
  auto edited = [&](const std::function<void(Fat12&)>& damage) {
    Fat12 disk(good);
    damage(disk);
    return disk.bytes;
  };
  // The names must be on the fixture disk: a missing one gives npos, and the edits would then
  // write outside the image.
  auto rootEntry = [](Fat12& d, const char* name) { return d.Entry(d.Root(), d.rootEntries, name); };
  auto subFolder = [&](Fat12& d) { return d.ClusterAt(d.First(rootEntry(d, "SUB        "))); };
  // The cuts at 600 and 6 * 512 bytes rest on the layout of a 360 KB disk: the first must fall
  // within the FATs, the second within the root folder.
  const struct {
    const char* name;
    std::string bytes;
    bool opens;  // the catalogue is read; the message comes with the file
    const char* message;
  } cases[] = {
      {"chain_loop", edited([&](Fat12& d) {
         const unsigned first = d.First(rootEntry(d, "LINEAR  PIC"));
         // The cluster names itself as its successor.
         d.SetFat(first, first);
         // A size of 0xFFFF makes the file need more than its first cluster; a short file would be
         // complete before the loop is met.
         d.SetWord(rootEntry(d, "LINEAR  PIC") + 28, 0xFFFF);
       }),
       true, "the FAT chain of LINEAR.PIC loops"},
      {"cluster_past_end", edited([&](Fat12& d) { d.SetWord(rootEntry(d, "LOG1    PIC") + 26, 0xF00); }),
       true, "LOG1.PIC: a cluster past the end of the disk"},
      {"chain_short", edited([&](Fat12& d) { d.SetWord(rootEntry(d, "LINEAR  PIC") + 28, 0xF000); }), true,
       "LINEAR.PIC: its chain ends before its size says"},
      {"larger_than_disk", edited([&](Fat12& d) {
         // The size is four bytes from offset 28, low word first. The 0xF000 bytes of chain_short
         // would fit on the disk and only outrun the chain; this size cannot fit, and the message
         // says so.
         const std::size_t e = rootEntry(d, "LINEAR  PIC");
         d.SetWord(e + 28, 0);
         d.SetWord(e + 30, 0x20);  // 2 MB on a disk of 360 KB
       }),
       true, "LINEAR.PIC is larger than the disk"},
      {"folder_holds_itself", edited([&](Fat12& d) {
         // The fifth entry of SUB, 128 bytes into it: eleven bytes of name, then the attribute
         // 0x10 that makes it a folder.
         std::memcpy(&d.bytes[subFolder(d) + 32 * 4], "LOOP       \x10", 12);
         // Its first cluster is that of SUB, so going down into LOOP would lead back to SUB
         // without end.
         d.SetWord(subFolder(d) + 32 * 4 + 26, d.First(rootEntry(d, "SUB        ")));
       }),
       false, "the folder SUB/LOOP contains itself"},
      {"folder_holds_the_root",
       edited([&](Fat12& d) { std::memcpy(&d.bytes[subFolder(d) + 32 * 4], "UP         \x10", 12); }), false,
       "the folder SUB/UP contains itself"},
      {"folder_chain_loop", edited([&](Fat12& d) {
         const unsigned first = d.First(rootEntry(d, "SUB        "));
         // The same loop as in chain_loop, but in a folder. Folders are read for the catalogue, so
         // here Open itself fails, not the later reading of a file.
         d.SetFat(first, first);
       }),
       false, "the FAT chain of SUB loops"},
      {"cut_in_data",
       [&] {
         Fat12 d(good);
         // Keeps everything up to the end of SUB's first cluster: the catalogue can still be read,
         // while file data behind it is gone.
         return good.substr(0, d.ClusterAt(d.First(rootEntry(d, "SUB        "))) + d.cluster * d.sector);
       }(),
       true, "cut short: a cluster of SUB/PAYROLL.PIC lies past the end of the file"},
      {"cut_in_fat", good.substr(0, 600), false, "cut short: the FAT lies past the end of the file"},
      {"cut_in_root", good.substr(0, 6 * 512), false,
       "cut short: the root folder lies past the end of the file"},
      {"no_data_room", edited([&](Fat12& d) { d.SetWord(19, 8); }), false,
       "a boot sector whose disk has no room for data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fixtures::WriteWhole(Path(c.name), c.bytes));
    DiskImage image;
    const bool opened = image.Open(Path(c.name));
    ASSERT_EQ(opened, c.opens) << image.Error();
    if (opened) {
      std::vector<std::size_t> all;
      for (std::size_t i = 0; i < image.Entries().size(); ++i) all.push_back(i);
      // The callback accepts everything, so a false result comes from the damage and not from the
      // caller.
      EXPECT_FALSE(image.ReadEach(all, [](std::size_t, const std::string&) { return true; }));
    }
    EXPECT_NE(image.Error().find(c.message), std::string::npos) << image.Error();
  }
}

// A ZIP archive of stored files, written here byte by byte, for names that
// zip itself never writes.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
  // The CRC-32 of ZIP, bit by bit. 0u - (crc & 1u) is all ones when the lowest bit is set and 0
  // otherwise, so the polynomial is applied only then.
  auto crc32 = [](const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
      crc ^= byte;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  // Writes the lowest byte first: 0x04034b50 in 4 bytes becomes 50 4B 03 04, the "PK" mark of a
  // file header.
  auto le = [](std::string* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  // The central directory grows beside the file part and is appended at the end, once all offsets
  // are known.
  std::string zip, central;
  for (const auto& [name, data] : files) {
    // Taken before the header is written, since the central directory must point at the header's
    // first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
    const std::uint32_t crc = crc32(data);
    // The run of fields that the file header and the central entry have in common, in the same
    // order; only what stands around it differs.
    auto common = [&](std::string* out) {
      le(out, 10, 2), le(out, 0, 2), le(out, 0, 2);                       // version, flags, stored
      le(out, 0x6800, 2), le(out, (14u << 9) | (9u << 5) | 12u, 2);       // 13:00:00, 12/09/1994
      le(out, crc, 4), le(out, data.size(), 4), le(out, data.size(), 4);  // crc, sizes
      le(out, name.size(), 2), le(out, 0, 2);                             // name, extra
    };
    le(&zip, 0x04034b50, 4);
    common(&zip);
    zip += name + data;
    le(&central, 0x02014b50, 4);
    le(&central, 20, 2);
    common(&central);
    // Comment length, disk number, internal and external attributes, all zero, then the offset of
    // the file's header.
    le(&central, 0, 2), le(&central, 0, 2), le(&central, 0, 2), le(&central, 0, 4), le(&central, offset, 4);
    central += name;
  }
  const std::uint32_t start = static_cast<std::uint32_t>(zip.size());
  zip += central;
  // The end record, from which a reader finds the directory: two disk numbers, the count of
  // entries twice, the directory's size and start, and an empty comment.
  le(&zip, 0x06054b50, 4);
  le(&zip, 0, 2), le(&zip, 0, 2), le(&zip, files.size(), 2), le(&zip, files.size(), 2);
  le(&zip, central.size(), 4), le(&zip, start, 4), le(&zip, 0, 2);
  return zip;
}

TEST_F(DiskImageTest, NamesThatWouldLeaveTheImageOrStandTwiceAreLeftOut) {
  ASSERT_TRUE(fixtures::WriteWhole(Path("names.zip"), StoredZip({{"DOS\\LINEAR.PIC", "one"},
                                                                 {"A.PIC", "first"},
                                                                 {"A.PIC", "second"},
                                                                 {"../EVIL.PIC", "out"},
                                                                 {"/ABS.PIC", "abs"},
                                                                 {"F", "file"},
                                                                 {"F/G.PIC", "in a file"},
                                                                 {"BAD\x01.PIC", "control"}})));
  DiskImage image;
  ASSERT_TRUE(image.Open(Path("names.zip"))) << image.Error();
  std::vector<std::string> paths;
  for (const DiskEntry& entry : image.Entries()) paths.push_back(entry.path + (entry.folder ? "/" : ""));
  // DOS/ has no entry in the archive and comes from the path of its file. The leading slash of
  // /ABS.PIC is dropped, the name kept; the second A.PIC, the path with "..", the file below the
  // file F and the name with a control character are left out.
  EXPECT_EQ(paths, (std::vector<std::string>{"DOS/", "DOS/LINEAR.PIC", "A.PIC", "ABS.PIC", "F"}));
  std::string data;
  // Entry 2 is A.PIC, and the first of the two files under that name is the one kept.
  ASSERT_TRUE(image.Read(2, &data)) << image.Error();
  EXPECT_EQ(data, "first");
  EXPECT_EQ(image.Entries()[1].dosDate, (14u << 9) | (9u << 5) | 12u);

  // On a FAT disk: a name that a folder holds twice.
  Fat12 disk(fixtures::ReadWhole(MakeDisk(360, "")));
  // Renames LOG1.PIC in place, so the root holds two entries called LINEAR.PIC.
  std::memcpy(&disk.bytes[disk.Entry(disk.Root(), disk.rootEntries, "LOG1    PIC")], "LINEAR  PIC", 11);
  ASSERT_TRUE(fixtures::WriteWhole(Path("twice.img"), disk.bytes));
  ASSERT_TRUE(image.Open(Path("twice.img"))) << image.Error();
  std::size_t linear = 0;
  for (const DiskEntry& entry : image.Entries()) linear += entry.path == "LINEAR.PIC";
  EXPECT_EQ(linear, 1u);
}

// Folders that share their clusters: each is read once, but together they
// would have the disk read hundreds of times over.
TEST_F(DiskImageTest, CrossLinkedFoldersAreReadOnlyUpToALimit) {
  Fat12 disk(fixtures::ReadWhole(MakeDisk(1440, "")));
  const unsigned total =
      static_cast<unsigned char>(disk.bytes[19]) | static_cast<unsigned char>(disk.bytes[20]) << 8;
  // The sectors behind the root folder, in whole clusters. Their numbers run from 2 to clusters +
  // 1, which is why the loop stops one short and the last one gets the end mark 0xFFF.
  const unsigned clusters = (total - static_cast<unsigned>(disk.Data() / disk.sector)) / disk.cluster;
  // One chain through every cluster, each full of deleted entries.
  for (unsigned n = 2; n < clusters + 1; ++n) disk.SetFat(n, n + 1);
  disk.SetFat(clusters + 1, 0xFFF);
  // 0xE5 as first byte marks an entry deleted. No entry begins with 0, which would end the folder,
  // so each folder goes on to the end of its chain.
  std::fill(disk.bytes.begin() + static_cast<long>(disk.Data()), disk.bytes.end(), '\xE5');
  // 200 folders of the root, each starting a little further along it.
  std::fill(disk.bytes.begin() + static_cast<long>(disk.Root()),
            disk.bytes.begin() + static_cast<long>(disk.Data()), '\0');
  // The root needs room for 200 entries. Each folder has some 1.4 MB of clusters to read, so fewer
  // than fifty of them pass the limit of 64 MB.
  for (unsigned i = 0; i < 200; ++i) {
    char name[12];
    // F and a number padded to ten places make the 11 bytes of a name; the twelfth byte of the
    // array is for the closing zero.
    std::snprintf(name, sizeof name, "F%-10u", i);
    const std::size_t at = disk.Root() + 32 * i;
    std::memcpy(&disk.bytes[at], name, 11);
    disk.bytes[at + 11] = 0x10;
    // A first cluster of its own for each folder, so none is the same folder as another although
    // their chains run together.
    disk.SetWord(at + 26, 2 + i);
  }
  ASSERT_TRUE(fixtures::WriteWhole(Path("crossed.img"), disk.bytes));
  DiskImage image;
  EXPECT_FALSE(image.Open(Path("crossed.img")));
  EXPECT_EQ(image.Error(), "folders of more than 64 MB");
}

TEST_F(DiskImageTest, AnArchiveThatInflatesWithoutEndIsStoppedAtTheLimit) {
  // 80 MB of zeros, some 80 KB in the archive.
  const std::string tree = Path("bomb");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tree)));
  {
    // The block closes the file before zip reads it. resize gives the zeros without a buffer of 80
    // MB here.
    QFile zeros(QString::fromStdString(tree + "/ZEROS.PIC"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    ASSERT_TRUE(zeros.resize(80LL << 20));
  }
  QProcess zip;
  // Run inside the folder, so that the archive stores the bare name ZEROS.PIC, which the message
  // repeats.
  zip.setWorkingDirectory(QString::fromStdString(tree));
  zip.start("zip", {"-q", "-9", QString::fromStdString(Path("bomb.zip")), "ZEROS.PIC"});
  ASSERT_TRUE(zip.waitForFinished(60000));
  ASSERT_LT(fixtures::ReadWhole(Path("bomb.zip")).size(), 1u << 20);
  DiskImage image;
  // Opening succeeds, as it reads the catalogue; the limit is met only when the file is read.
  ASSERT_TRUE(image.Open(Path("bomb.zip"))) << image.Error();
  std::string data;
  EXPECT_FALSE(image.Read(0, &data));
  EXPECT_EQ(image.Error(), "ZEROS.PIC is larger than 64 MB");
  // What was read before the stop may stay in data, but it must not exceed the limit by a megabyte
  // or more.
  EXPECT_TRUE(data.size() < (65u << 20));
}

TEST_F(DiskImageTest, APipeOrAFolderIsRefusedWithoutWaiting) {
  // Opening a pipe to read normally waits for a writer, and none ever comes here, so the kind of
  // file has to be known before such an open.
  ASSERT_EQ(::mkfifo(Path("pipe.img").c_str(), 0600), 0);
  for (const std::string name : {"pipe.img", "."}) {
    DiskImage image;
    EXPECT_FALSE(image.Open(Path(name)));
    EXPECT_EQ(image.Error(), "not a regular file");
    EXPECT_FALSE(LooksLikeDiskImage(Path(name)));
  }
}

TEST(DosDates, HostTimesComeBackAsTheSameDosDate) {
  // An ordinary time, 13:45:30, then the two ends of the range: 1 January 1980 at midnight and 31
  // December 2107 at 23:59:58, where 127 is the last year that seven bits hold.
  const struct {
    unsigned date, time;
  } cases[] = {{(14u << 9) | (9u << 5) | 12u, (13u << 11) | (45u << 5) | 15u},
               {(0u << 9) | (1u << 5) | 1u, 0u},
               {(127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u}};
  for (const auto& c : cases) {
    unsigned date = 0, time = 0;
    HostToDosDate(DosDateToHost(c.date, c.time), &date, &time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
  unsigned date = 0, time = 0;
  HostToDosDate(0, &date, &time);  // 1970: before DOS's first day
  // An earlier time is raised to 1 January 1980, since the year field cannot go below 0.
  EXPECT_EQ(date, (1u << 5) | 1u);
}

}  // namespace
