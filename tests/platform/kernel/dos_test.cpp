// The DOS layer on a temporary tree: drive letters and DOS paths onto host
// directories, names found without regard to case, the current drive and
// directory of each drive, the directory search, file dates and the volume
// label with its file control blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/dos.h"
#include "tests/platform/kernel/c_drive_test.h"

namespace fs = std::filesystem;

namespace {

class DosTest : public CDriveTest {
 protected:
  // This user's label file of drive C:'s file system, its folder made.
  static fs::path LabelFile() {
    const fs::path file = DosUserLabelFile(3);
    fs::create_directories(file.parent_path());
    return file;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Cwd() {
    char buffer[256];
    return _getcwd(buffer, sizeof buffer) != nullptr ? buffer : "(null)";
  }
  static std::vector<std::string> Find(const char* pattern, unsigned attributes = _A_NORMAL) {
    std::vector<std::string> names;
    find_t found{};
    for (unsigned rc = _dos_findfirst(pattern, attributes, &found); rc == 0; rc = _dos_findnext(&found)) {
      names.push_back(found.name);
    }
    _dos_findclose(&found);
    return names;
  }
};

TEST_F(DosTest, DosPathsFindHostNamesWithoutRegardToCase) {
  Touch(root_ / "Data" / "Graph1.pic");
  Touch(root_ / "Data" / "sub" / "deep.PIC");
  fs::create_directory(root_ / "current");
  fs::current_path(root_ / "current");
  const std::string r = root_.string();

  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\DATA\\GRAPH1.PIC", r + "/Data/Graph1.pic"},
      {"c:\\data\\graph1.pic", r + "/Data/Graph1.pic"},
      {"C:/Data/GRAPH1.pic", r + "/Data/Graph1.pic"},
      {"..\\DATA\\SUB\\DEEP.PIC", r + "/Data/sub/deep.PIC"},
      {"\\DATA\\SUB", r + "/Data/sub"},
      // What does not exist is kept as written, from the first missing part.
      {"C:\\DATA\\NEW.PIC", r + "/Data/NEW.PIC"},
      {"C:\\NOPE\\GRAPH1.PIC", r + "/NOPE/GRAPH1.PIC"},
      {"PIC.PRN", r + "/current/PIC.PRN"},
      // ".." stops at the drive's root: no name reaches outside its drive.
      {"..\\..\\..\\..\\ETC\\PASSWD", r + "/ETC/PASSWD"},
      {"C:\\..\\..\\DATA", r + "/Data"},
      // A drive letter without a backslash starts at that drive's current
      // directory.
      {"c:..\\data", r + "/Data"},
      {"C:", r + "/current"},
      {"Q:\\X.PIC", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DosToHostPath(c.dos), c.host) << c.dos;

  // A host path that exists is taken as it stands.
  EXPECT_EQ(DosToHostPath((r + "/Data/Graph1.pic").c_str()), r + "/Data/Graph1.pic");
}

TEST_F(DosTest, HostPathsBecomeUpperCaseDosPaths) {
  fs::create_directories(root_ / "Data" / "sub");
  EXPECT_EQ(HostToDosPath((root_ / "Data" / "sub").string()), "C:\\DATA\\SUB");
  EXPECT_EQ(HostToDosPath(root_.string()), "C:\\");
  EXPECT_EQ(HostToDosPath((root_ / "Data" / "x.pic").string()), "C:\\DATA\\X.PIC");
  EXPECT_EQ(HostToDosPath("Data"), "C:\\DATA");
  // Outside every drive there is no DOS name; the host path stays as it is.
  EXPECT_EQ(HostToDosPath("/proc/self"), "/proc/self");

  fs::current_path(root_ / "Data" / "sub");
  EXPECT_EQ(Cwd(), "C:\\DATA\\SUB");
  char small[8];
  EXPECT_EQ(_getcwd(small, sizeof small), nullptr);
}

TEST_F(DosTest, FilesOpenUnderTheirDosNames) {
  Touch(root_ / "graph1.pic", "mixed");
  FILE* file = DosFileOpen("GRAPH1.PIC", "rb");
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, 5, file), 5u);
  std::fclose(file);
  EXPECT_STREQ(buffer, "mixed");

  // Writing an existing name writes that file; a new name is made as written.
  file = DosFileOpen("Graph1.Pic", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(Read(root_ / "graph1.pic"), "new");
  file = DosFileOpen("PIC.PRN", "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(fs::exists(root_ / "PIC.PRN"));
  EXPECT_EQ(DosFileOpen("Q:\\X", "rb"), nullptr);
}

TEST_F(DosTest, EveryDriveKeepsItsOwnCurrentDirectory) {
  char pattern[] = "/tmp/korvelt-dos-d-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path other = fs::canonical(pattern);
  fs::create_directory(other / "Sub");
  fs::create_directory(root_ / "work");
  DosMapDrive(4, other.c_str());
  fs::current_path(root_ / "work");

  unsigned drive = 0;
  _dos_getdrive(&drive);
  EXPECT_EQ(drive, 3u);

  // A change of directory on another drive waits until that drive is made
  // current, as in DOS.
  EXPECT_EQ(_chdir("D:\\SUB"), 0);
  EXPECT_EQ(fs::current_path(), root_ / "work");
  EXPECT_EQ(DosToHostPath("D:X.PIC"), (other / "Sub" / "X.PIC").string());
  EXPECT_EQ(_chdrive(4), 0);
  EXPECT_EQ(fs::current_path(), other / "Sub");
  EXPECT_EQ(Cwd(), "D:\\SUB");
  _dos_getdrive(&drive);
  EXPECT_EQ(drive, 4u);

  // Back on C: the directory left there is current again.
  unsigned count = 0;
  _dos_setdrive(3, &count);
  EXPECT_EQ(count, 26u);
  EXPECT_EQ(fs::current_path(), root_ / "work");
  EXPECT_EQ(Cwd(), "C:\\WORK");

  EXPECT_EQ(_chdir("\\"), 0);
  EXPECT_EQ(Cwd(), "C:\\");
  EXPECT_EQ(_chdir("C:\\NOWHERE"), -1);
  EXPECT_EQ(Cwd(), "C:\\");
  fs::remove_all(other);
}

TEST_F(DosTest, DriveWithoutMediumCannotBeEntered) {
  DosMapDrive(1, nullptr);
  fs::current_path(root_);
  EXPECT_EQ(DosDriveRoot(1), "");
  EXPECT_EQ(_chdir("a:\\"), -1);
  EXPECT_EQ(_chdrive(1), -1);
  unsigned drive = 0;
  _dos_getdrive(&drive);
  EXPECT_EQ(drive, 3u);
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(DosTest, MachineDrivesComeBackAfterAReset) {
  DosResetDrives();
  EXPECT_EQ(DosDriveRoot(3), "/");
  EXPECT_EQ(DosDriveRoot(26), "");
  EXPECT_EQ(DosDriveRoot(0), "");
  DosMapDrive(3, root_.c_str());
  DosUnmapDrive(3);
  EXPECT_EQ(DosDriveRoot(3), "/");
}

TEST_F(DosTest, UpperCaseStartDirectoryLeadsBackEvenBesideACaseTwin) {
  // Two directories that differ only in case: the one that the layer named
  // is the one that its upper-case name finds again.
  for (const char* start : {"work", "Work"}) {
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "Work");
    fs::current_path(root_ / start);
    std::string saved = Cwd();
    EXPECT_EQ(saved, "C:\\WORK");
    fs::current_path(root_);
    EXPECT_EQ(_chdir(saved.c_str()), 0);
    EXPECT_EQ(fs::current_path(), root_ / start) << start;
  }
}

TEST_F(DosTest, SearchListsOrdinaryFilesWithDosNamesInUpperCase) {
  for (const char* name :
       {"b.pic", "A.BMP", "A.Pic", "c.rle", "longername.pic", "x.pict", ".hidden.pic", "two.dots.pic",
        "sp ace.pic", "ok_1.PIC", "noext", "q.pic", "Q.PIC", "graph.pic~"}) {
    Touch(root_ / name);
  }
  fs::create_directory(root_ / "dir.pic");
  fs::create_symlink(root_ / "b.pic", root_ / "link.pic");

  EXPECT_EQ(Find("*.PIC"), (std::vector<std::string>{"A.PIC", "B.PIC", "LINK.PIC", "OK_1.PIC", "Q.PIC"}));
  EXPECT_EQ(Find("*.pic"), Find("*.PIC"));
  EXPECT_EQ(Find("*.BMP"), (std::vector<std::string>{"A.BMP"}));
  EXPECT_EQ(Find("?.PIC"), (std::vector<std::string>{"A.PIC", "B.PIC", "Q.PIC"}));
  EXPECT_EQ(Find("*"), (std::vector<std::string>{"NOEXT"}));
  EXPECT_EQ(Find("*.*"), (std::vector<std::string>{"A.BMP", "A.PIC", "B.PIC", "C.RLE", "LINK.PIC", "NOEXT",
                                                   "OK_1.PIC", "Q.PIC"}));
  EXPECT_EQ(Find("C:\\*.RLE"), (std::vector<std::string>{"C.RLE"}));
  EXPECT_TRUE(Find("*.XYZ").empty());
  EXPECT_TRUE(Find("C:\\NOWHERE\\*.PIC").empty());

  std::vector<std::string> withDirectories = Find("*.PIC", _A_SUBDIR);
  EXPECT_NE(std::find(withDirectories.begin(), withDirectories.end(), "DIR.PIC"), withDirectories.end());
}

// The long-name search lists what a user of today keeps: long names, mixed
// case, blanks and UTF-8 whole, 8.3 names in upper case as DOS gives them.
TEST_F(DosTest, LongNameSearchListsEveryNameWhole) {
  for (const char* name : {"b.pic", "A.BMP", "A.Pic", "Demo graph.pic", "DISK0571_PAYROLL.PIC",
                           "\xc3\xa9t\xc3\xa9.PIC", "x.pict", "graph.pic~", ".hidden.pic", "back\\slash.pic",
                           "c:odd.pic", "two.dots.pic", "q.pic", "Q.PIC"}) {
    Touch(root_ / name);
  }
  fs::create_directory(root_ / "dir.pic");
  fs::create_symlink(root_ / "b.pic", root_ / "link.pic");
  auto find = [](const char* pattern) {
    std::vector<std::string> names;
    DosLongFind found{};
    for (unsigned rc = DosLongFindFirst(pattern, _A_NORMAL, &found); rc == 0; rc = DosLongFindNext(&found)) {
      names.push_back(found.name);
    }
    DosLongFindClose(&found);
    return names;
  };
  using Names = std::vector<std::string>;
  // Q.PIC and q.pic are two files: the second is listed under its own name.
  const Names pics{"A.PIC", "B.PIC", "Demo graph.pic", "DISK0571_PAYROLL.PIC", "LINK.PIC",
                   "Q.PIC", "q.pic", "two.dots.pic",   "\xc3\xa9t\xc3\xa9.PIC"};
  EXPECT_EQ(find("*.PIC"), pics);
  EXPECT_EQ(find("*.pic"), pics);
  EXPECT_EQ(find("C:\\*.PIC"), pics);
  EXPECT_EQ(find("*.BMP"), (Names{"A.BMP"}));
  EXPECT_EQ(find("?.PIC"), (Names{"A.PIC", "B.PIC", "Q.PIC", "q.pic"}));
  EXPECT_EQ(find("*graph*"), (Names{"Demo graph.pic", "graph.pic~"}));
  EXPECT_EQ(find("*.*").size(), pics.size() + 3);  // A.BMP, graph.pic~ and x.pict besides
  EXPECT_TRUE(find("*.RLE").empty());
  EXPECT_TRUE(find("C:\\NOWHERE\\*.PIC").empty());
  // The search of DOS still lists its 8.3 names alone.
  EXPECT_EQ(Find("*.PIC"), (Names{"A.PIC", "B.PIC", "LINK.PIC", "Q.PIC"}));

  // Every name listed opens under the name the search gave.
  for (const std::string& name : find("*.*")) {
    FILE* file = DosFileOpen(name.c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    if (file != nullptr) std::fclose(file);
  }
}

TEST(DosPatternTest, LongNamesFitPatternsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.PIC", "Demo graph.pic", true},
      {"*.PIC", "x.pictures", false},
      {"*.pic", "a.PIC", true},
      {"*.PIC", "archive.tar.pic", true},
      {"*.PIC", "pic", false},
      {"?.pic", "\xc3\xa9.pic", true},
      {"??.pic", "\xc3\xa9.pic", false},
      {"*.*", "noext", true},
      {"*", "noext", true},
      {"A*B", "AxxB", true},
      {"A*B", "AxxBc", false},
      {"*a*a*", "banana", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosLongNameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  for (const char* listed : {"A.PIC", "Demo graph.pic", "\xc3\xa9t\xc3\xa9.pic", "10:30 notes.pic"}) {
    EXPECT_TRUE(DosLongNameListed(listed)) << listed;
  }
  for (const char* refused : {".hidden.pic", "back\\slash.pic", "c:odd.pic", ""}) {
    EXPECT_FALSE(DosLongNameListed(refused)) << refused;
  }
}

TEST_F(DosTest, SplitPathKeepsLongNamesWhole) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath("C:\\Long Folder\\DISK0571_PAYROLL.backup.PIC", drive, dir, name, ext);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(dir, "\\Long Folder\\");
  EXPECT_STREQ(name, "DISK0571_PAYROLL.backup");
  EXPECT_STREQ(ext, ".PIC");
}

TEST(DosPatternTest, NamesFitPatternsAsInDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.PIC", "GRAPH1.PIC", true},  {"*.PIC", "graph1.pic", true}, {"*.pic", "GRAPH1.PIC", true},
      {"*.PIC", "GRAPH1.BMP", false}, {"*.*", "NOEXT", true},        {"*", "NOEXT", true},
      {"*", "A.PIC", false},          {"?.PIC", "A.PIC", true},      {"?.PIC", "AB.PIC", false},
      {"A*.P?C", "ABC.PXC", true},    {"A*.P?C", "BBC.PXC", false},  {"*.RLE", "X.RLE", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosNameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  for (const char* fits : {"A.PIC", "graph1.pic", "12345678.123", "NOEXT", "ok_1.PIC", "A-B.$$$"}) {
    EXPECT_TRUE(DosFitsName(fits)) << fits;
  }
  for (const char* refused : {"longername.pic", "x.pict", ".hidden", "two.dots.pic", "sp ace.pic", "name.",
                              "", "\xc3\xa9t\xc3\xa9.pic"}) {
    EXPECT_FALSE(DosFitsName(refused)) << refused;
  }
}

TEST_F(DosTest, SearchInAnotherDirectoryAndAfterItsEnd) {
  Touch(root_ / "Data" / "one.pic", "12345");
  find_t found{};
  ASSERT_EQ(_dos_findfirst("C:\\DATA\\*.PIC", _A_NORMAL, &found), 0u);
  EXPECT_STREQ(found.name, "ONE.PIC");
  EXPECT_EQ(found.size, 5);
  EXPECT_EQ(found.attrib & _A_SUBDIR, 0);
  EXPECT_NE(_dos_findnext(&found), 0u);
  EXPECT_NE(_dos_findnext(&found), 0u);
  // Begun again in the same record, a search starts afresh.
  ASSERT_EQ(_dos_findfirst("C:\\DATA\\*.PIC", _A_NORMAL, &found), 0u);
  ASSERT_EQ(_dos_findfirst("C:\\DATA\\*.PIC", _A_NORMAL, &found), 0u);
  EXPECT_STREQ(found.name, "ONE.PIC");
  _dos_findclose(&found);
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

void SetModified(const fs::path& path, time_t when) {
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST_F(DosTest, DatesAreModificationTimesInLocalTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    unsigned date, time;
  } cases[] = {
      {1994, 9, 13, 14, 30, 58, (14u << 9) | (9u << 5) | 13u, (14u << 11) | (30u << 5) | 29u},
      {1995, 8, 13, 0, 0, 1, (15u << 9) | (8u << 5) | 13u, 0u},
      {2024, 2, 29, 23, 59, 59, (44u << 9) | (2u << 5) | 29u, (23u << 11) | (59u << 5) | 29u},
      // DOS cannot tell a time before 1980.
      {1975, 6, 1, 12, 0, 0, (0u << 9) | (1u << 5) | 1u, 0u},
  };
  fs::path file = root_ / "dated.pic";
  Touch(file);
  for (const Case& c : cases) {
    SetModified(file, LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    FILE* open = DosFileOpen("DATED.PIC", "rb");
    ASSERT_NE(open, nullptr);
    unsigned date = 0, time = 0;
    EXPECT_EQ(_dos_getftime(fileno(open), &date, &time), 0u);
    std::fclose(open);
    EXPECT_EQ(date, c.date) << c.year;
    EXPECT_EQ(time, c.time) << c.year;

    find_t found{};
    ASSERT_EQ(_dos_findfirst("DATED.PIC", _A_NORMAL, &found), 0u);
    EXPECT_EQ(found.wr_date, c.date);
    EXPECT_EQ(found.wr_time, c.time);
    _dos_findclose(&found);
  }
  unsigned date = 0, time = 0;
  EXPECT_NE(_dos_getftime(-1, &date, &time), 0u);
}

TEST_F(DosTest, SplitsPathsAsTheRuntimeDoes) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\DATA\\GRAPH1.PIC", "C:", "\\DATA\\", "GRAPH1", ".PIC"},
      {"GRAPH1", "", "", "GRAPH1", ""},
      {"a:\\x.pic", "a:", "\\", "x", ".pic"},
      {"C:\\A.B\\NAME", "C:", "\\A.B\\", "NAME", ""},
      {"longfilename.text", "", "", "longfilename", ".text"},
      {"/tmp/dir/two.dots.pic", "", "/tmp/dir/", "two.dots", ".pic"},
      {"C:\\WORK\\..", "C:", "\\WORK\\", "..", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  char name[_MAX_FNAME];
  _splitpath("C:\\X\\ONLY.PIC", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "ONLY");
}

// ---- Volume label ----------------------------------------------------------

// A disk that is no FAT medium carries this user's label, kept in his
// configuration folder per file system: nothing at the drive's root, where
// another user's label would be everybody's.
TEST_F(DosTest, LabelComesFromTheLabelFileCutAndPadded) {
  EXPECT_EQ(DosUserLabelFile(3).rfind(config_.string() + "/korvelt/labels/", 0), 0u) << DosUserLabelFile(3);
  struct Case {
    const char* content;
    const char* label;
  } cases[] = {
      {"DATA\n", "DATA       "},
      {"DATA", "DATA       "},
      {"My Disk   \r\n", "My Disk    "},
      {"ABCDEFGHIJKLMNOP\n", "ABCDEFGHIJK"},
      {"FIRST\nSECOND\n", "FIRST      "},
      // Cut between characters: the "É" that would straddle the end goes.
      {"AAAAAAAAAA\xc3\x89"
       "B\n",
       "AAAAAAAAAA "},
      {"\xc3\x89T\xc3\x89 94\n", "\xc3\x89T\xc3\x89 94   "},
      {"   \n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::ofstream(LabelFile(), std::ios::binary) << c.content;
    EXPECT_EQ(DosGetVolumeLabel(3), c.label) << c.content;
  }
  fs::remove(LabelFile());
  // A directory that is no mount point has no label of its own.
  EXPECT_EQ(DosGetVolumeLabel(3), "");
  EXPECT_EQ(DosGetVolumeLabel(17), "");
}

// Only a regular file is the label file: a link there is not
// followed (it would name the disk after the first line of any file the
// user can read), and a named pipe is never waited on.
TEST_F(DosTest, LabelFileThatIsNoRegularFileIsPassedOver) {
  const fs::path secret = root_.parent_path() / (root_.filename().string() + "-secret");
  std::ofstream(secret) << "PASSWORD123\n";
  const fs::path pipe = root_.parent_path() / (root_.filename().string() + "-pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path label = LabelFile();
  struct Case {
    const char* kind;
    void (*make)(const fs::path& label, const fs::path& secret, const fs::path& pipe);
  } cases[] = {
      {"link to a file",
       [](const fs::path& l, const fs::path& s, const fs::path&) { fs::create_symlink(s, l); }},
      {"link to a pipe",
       [](const fs::path& l, const fs::path&, const fs::path& p) { fs::create_symlink(p, l); }},
      {"pipe",
       [](const fs::path& l, const fs::path&, const fs::path&) { ASSERT_EQ(mkfifo(l.c_str(), 0600), 0); }},
      {"folder", [](const fs::path& l, const fs::path&, const fs::path&) { fs::create_directory(l); }},
  };
  for (const Case& c : cases) {
    c.make(label, secret, pipe);
    EXPECT_EQ(DosGetVolumeLabel(3), "") << c.kind;
    fs::remove(label);
  }
  fs::remove(secret);
  fs::remove(pipe);
}

TEST_F(DosTest, NewLabelIsWrittenToTheLabelFile) {
  EXPECT_EQ(DosSetVolumeLabel(3, "NEW"), 0);
  EXPECT_EQ(Read(LabelFile()), "NEW\n");
  EXPECT_EQ(DosGetVolumeLabel(3), "NEW        ");
  EXPECT_EQ(DosSetVolumeLabel(3, "AAAAAAAAAA\xc3\x89"), 0);
  EXPECT_EQ(Read(LabelFile()), "AAAAAAAAAA\n");
  EXPECT_EQ(DosSetVolumeLabel(3, "ABCDEFGHIJKLMN"), 0);
  EXPECT_EQ(DosGetVolumeLabel(3), "ABCDEFGHIJK");

  // What DOS refuses in a label leaves the label as it was.
  for (const char* refused : {"", "   ", "A.B", "A*", "A?B", "X\\Y", "../up", "a\nb", "C:"}) {
    EXPECT_EQ(DosSetVolumeLabel(3, refused), -1) << refused;
  }
  EXPECT_EQ(DosGetVolumeLabel(3), "ABCDEFGHIJK");
  EXPECT_EQ(DosSetVolumeLabel(17, "NEW"), -1);
  // Nothing is made at the drive's root; the label file is the user's own.
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_EQ(fs::status(config_ / "korvelt" / "labels").permissions() & fs::perms::others_all,
            fs::perms::none);

  // Another user's label of the same disk is his own.
  const fs::path other = root_.string() + "-other-user";
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  EXPECT_EQ(DosGetVolumeLabel(3), "");
  EXPECT_EQ(DosSetVolumeLabel(3, "HIS"), 0);
  EXPECT_EQ(DosGetVolumeLabel(3), "HIS        ");
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  EXPECT_EQ(DosGetVolumeLabel(3), "ABCDEFGHIJK");
  fs::remove_all(other);
}

TEST_F(DosTest, LabelFileThatIsALinkIsReplacedNotFollowed) {
  fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside");
  std::ofstream(outside) << "KEEP\n";
  fs::create_symlink(outside, LabelFile());
  EXPECT_EQ(DosSetVolumeLabel(3, "MINE"), 0);
  EXPECT_EQ(Read(outside), "KEEP\n");
  EXPECT_FALSE(fs::is_symlink(LabelFile()));
  EXPECT_EQ(DosGetVolumeLabel(3), "MINE       ");
  fs::remove(outside);
}

// A label that cannot be kept (the configuration folder is a file) fails
// with the reason, and the disk keeps its label.
TEST_F(DosTest, ALabelThatCannotBeKeptFailsWithTheReason) {
  ASSERT_EQ(DosSetVolumeLabel(3, "OLD"), 0);
  const fs::path blocked = root_.string() + "-blocked";
  std::ofstream(blocked) << "a file where the folder would be\n";
  setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
  errno = 0;
  EXPECT_EQ(DosSetVolumeLabel(3, "NEW"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(DosGetVolumeLabel(3), "");
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  EXPECT_EQ(DosGetVolumeLabel(3), "OLD        ");
  fs::remove(blocked);
}

// The blocks of the program's label code: search with an extended FCB for
// the volume-label attribute, and rename through the disk transfer area.
struct LabelFcb {
  unsigned char bytes[44] = {0xFF, 0, 0, 0, 0, 0, 0x08};
  explicit LabelFcb(int drive) {
    bytes[7] = static_cast<unsigned char>(drive);
    std::memset(bytes + 8, '?', 11);
  }
};

TEST_F(DosTest, FcbSearchAndRenameOfTheLabel) {
  unsigned char dta[64];
  std::memset(dta, 0xEE, sizeof dta);
  DosSetDiskTransferArea(dta);
  LabelFcb search(3);

  EXPECT_EQ(DosFcbFindFirst(search.bytes), 0xFF);

  std::ofstream(LabelFile()) << "DATA\n";
  ASSERT_EQ(DosFcbFindFirst(search.bytes), 0);
  EXPECT_EQ(dta[0], 0xFF);
  EXPECT_EQ(dta[6], 0x08);
  EXPECT_EQ(dta[7], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 8), 11), "DATA       ");
  EXPECT_EQ(dta[40], 0xEE);  // 40 bytes and no more

  std::memcpy(dta + 24, "ABC        ", 11);
  EXPECT_EQ(DosFcbRename(dta), 0);
  EXPECT_EQ(Read(LabelFile()), "ABC\n");

  // Drive 0 is the current drive.
  LabelFcb current(0);
  ASSERT_EQ(DosFcbFindFirst(current.bytes), 0);
  EXPECT_EQ(dta[7], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 8), 11), "ABC        ");

  // A refused name renames nothing.
  std::memcpy(dta + 24, "A.B        ", 11);
  EXPECT_EQ(DosFcbRename(dta), 0xFF);
  EXPECT_EQ(DosGetVolumeLabel(3), "ABC        ");

  // A block that does not ask for the label finds nothing.
  unsigned char plain[44] = {0};
  plain[0] = 3;
  std::memset(plain + 1, '?', 11);
  EXPECT_EQ(DosFcbFindFirst(plain), 0xFF);

  // The search for the label attribute alone names it as DOS does.
  std::ofstream(LabelFile()) << "DISK0571ABC\n";
  EXPECT_EQ(Find("C:\\*.*", _A_VOLID), std::vector<std::string>{"DISK0571.ABC"});
}

}  // namespace
