// Diskette images, ZIP archives and ISO 9660 images made as their users make
// them: with mkfs.fat, mcopy, mmd and mlabel, zip and xorriso, each started
// with an argument vector. The real graphs go in with dates of their own.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

// A file to put on a disk: its name there, the real graph it copies (a
// file of tests/data/realpic, or text of its own when source is empty) and
// its date, written as local time.
struct DiskFile {
  std::string name;
  std::string source;
  int year, month, day, hour, minute, second;
  std::string text;  // the content when there is no source
};

inline std::string RealPic(const std::string& name) {
  return std::string(KORVELT_TEST_DATA "/realpic/") + name;
}

// The graphs of one shareware disk, as its folder held them.
inline std::vector<DiskFile> ShareDiskRoot() {
  return {{"LINEAR.PIC", "DISK1988_LINEAR.PIC", 1994, 9, 12, 13, 45, 30, ""},
          {"EXPONENT.PIC", "DISK1988_EXPONENT.PIC", 1993, 2, 1, 8, 5, 2, ""},
          {"LOG1.PIC", "DISK1988_LOG1.PIC", 1992, 12, 31, 23, 59, 58, ""},
          {"README.TXT", "", 1994, 9, 12, 13, 46, 0, "Graphs of the disk\r\n"}};
}
inline std::vector<DiskFile> ShareDiskSub() {
  return {{"PAYROLL.PIC", "DISK0571_PAYROLL.PIC", 1991, 6, 3, 10, 0, 0, ""},
          {"DEMO.PIC", "DISK0588_DEMO.PIC", 1990, 1, 15, 17, 30, 10, ""}};
}

// Whether the programs that make the fixtures are there.
inline bool HaveTools(const QStringList& programs) {
  for (const QString& program : programs) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return false;
  }
  return true;
}

// Runs program with arguments; true when it ended with status 0. mtools
// reads no configuration of the machine's.
inline bool Run(const QString& program, const QStringList& arguments, std::string* output = nullptr) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("MTOOLS_SKIP_CHECK", "1");
  environment.insert("MTOOLSRC", "/dev/null");
  environment.insert("MTOOLS_NO_VFAT", "1");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return false;
  const QByteArray all = process.readAll();
  if (output != nullptr) *output = all.toStdString();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), all.constData());
    return false;
  }
  return true;
}

// The file's date as a host time.
inline std::time_t LocalTime(const DiskFile& file) {
  std::tm fields{};
  fields.tm_year = file.year - 1900;
  fields.tm_mon = file.month - 1;
  fields.tm_mday = file.day;
  fields.tm_hour = file.hour;
  fields.tm_min = file.minute;
  fields.tm_sec = file.second;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

inline bool SetDate(const std::string& path, const DiskFile& file) {
  const std::time_t when = LocalTime(file);
  struct utimbuf times {
    when, when
  };
  return ::utime(path.c_str(), &times) == 0;
}

// The files written into folder (made if need be) with their dates.
inline bool StageFiles(const std::string& folder, const std::vector<DiskFile>& files) {
  QDir().mkpath(QString::fromStdString(folder));
  for (const DiskFile& file : files) {
    const std::string path = folder + "/" + file.name;
    QFile::remove(QString::fromStdString(path));
    if (!file.source.empty()) {
      if (!QFile::copy(QString::fromStdString(RealPic(file.source)), QString::fromStdString(path)))
        return false;
      QFile(QString::fromStdString(path)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    } else {
      std::ofstream out(path, std::ios::binary);
      out << file.text;
      if (!out.flush()) return false;
    }
    if (!SetDate(path, file)) return false;
  }
  return true;
}

inline QStringList Paths(const std::string& folder, const std::vector<DiskFile>& files) {
  QStringList paths;
  for (const DiskFile& file : files) paths << QString::fromStdString(folder + "/" + file.name);
  return paths;
}

// A FAT diskette image of kilobytes KB at image: root files in the root,
// sub files in the folder SUB, labelled label ("" for none). A 160 KB disk
// has the geometry of DOS's own: one sector a cluster, 64 root entries.
inline bool MakeFatImage(const std::string& image, int kilobytes, const std::string& label,
                         const std::vector<DiskFile>& root, const std::vector<DiskFile>& sub,
                         const std::string& work) {
  QFile::remove(QString::fromStdString(image));
  QStringList format = {"-C"};
  // Beyond diskettes: a FAT16 disk of 16 MB, a FAT32 one of 40 MB.
  if (kilobytes > 2880) format << "-F" << (kilobytes >= 40000 ? "32" : "16");
  if (kilobytes == 160)
    format << "-s"
           << "1"
           << "-r"
           << "64"
           << "-M"
           << "0xFE";
  if (!label.empty()) format << "-n" << QString::fromStdString(label);
  format << QString::fromStdString(image) << QString::number(kilobytes);
  if (!Run("mkfs.fat", format)) return false;
  const QString target = QString::fromStdString(image);
  if (!StageFiles(work + "/root", root) || !StageFiles(work + "/sub", sub)) return false;
  if (!root.empty() && !Run("mcopy", QStringList{"-i", target, "-m"} + Paths(work + "/root", root) << "::"))
    return false;
  if (!sub.empty()) {
    if (!Run("mmd", {"-i", target, "::SUB"})) return false;
    if (!Run("mcopy", QStringList{"-i", target, "-m"} + Paths(work + "/sub", sub) << "::SUB")) return false;
  }
  return true;
}

// A FAT16 disk of 16 MB with more files than a diskette holds: folders D0,
// D1, ... of perFolder copies each of one real graph (G1.PIC, G2.PIC, ...),
// copied in by mcopy as a tree.
inline bool MakeManyGraphsImage(const std::string& image, int folders, int perFolder,
                                const std::string& work) {
  QFile::remove(QString::fromStdString(image));
  QStringList copy = {"-i", QString::fromStdString(image), "-s", "-m"};
  for (int folder = 0; folder < folders; ++folder) {
    const std::string tree = work + "/D" + std::to_string(folder);
    QDir(QString::fromStdString(tree)).removeRecursively();
    if (!QDir().mkpath(QString::fromStdString(tree))) return false;
    for (int i = 1; i <= perFolder; ++i) {
      const QString name = QString::fromStdString(tree + "/G" + std::to_string(i) + ".PIC");
      if (!QFile::copy(QString::fromStdString(RealPic("DISK1988_LOG1.PIC")), name)) return false;
    }
    copy << QString::fromStdString(tree);
  }
  return Run("mkfs.fat", {"-C", "-F", "16", QString::fromStdString(image), "16384"}) &&
         Run("mcopy", copy << "::");
}

// A ZIP archive or an ISO 9660 image of the same files (root and SUB/).
inline bool MakeArchive(const std::string& archive, bool iso, const std::string& volume,
                        const std::vector<DiskFile>& root, const std::vector<DiskFile>& sub,
                        const std::string& work) {
  const std::string tree = work + "/tree";
  QDir(QString::fromStdString(tree)).removeRecursively();
  if (!StageFiles(tree, root) || !StageFiles(tree + "/SUB", sub)) return false;
  QFile::remove(QString::fromStdString(archive));
  if (iso) {
    return Run("xorriso", {"-as", "mkisofs", "-quiet", "-R", "-V", QString::fromStdString(volume), "-o",
                           QString::fromStdString(archive), QString::fromStdString(tree)});
  }
  QProcess zip;
  zip.setWorkingDirectory(QString::fromStdString(tree));
  QStringList names = {"-q", "-r", "-X", QString::fromStdString(archive), "."};
  zip.start("zip", names);
  return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

}  // namespace fixtures
