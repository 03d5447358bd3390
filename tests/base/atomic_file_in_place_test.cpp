// Writing into the target itself, as a thumbnailer's caller needs it: the
// reader that made the file and holds it open reads the new bytes through
// its own descriptor, what the file held before is gone, a link is never
// written through, and a failed write leaves no part of a picture behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/atomic_file.h"
#include "tests/base/base_test_util.h"

namespace {

using basetest::ReadFile;
using basetest::WriteFile;

class AtomicFileInPlaceTest : public basetest::FolderTest {
 protected:
  void TearDown() override {
    AtomicFileFault = nullptr;
    if (reader_ >= 0) ::close(reader_);
    basetest::FolderTest::TearDown();
  }

  // The caller's side: it makes the file and keeps it open for reading.
  void MakeAndHold(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
    reader_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }

  // What the caller reads back through its own descriptor.
  std::string ReadThroughHeld() const {
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(reader_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return bytes;
  }

  static bool Write(AtomicFile& file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
  }

  int reader_ = -1;
};

// The file that the caller holds open is the one written, whether the
// bytes come through the file's own stream or from a writer that opens the
// file by name, and nothing of a longer old content is left after them.
TEST_F(AtomicFileInPlaceTest, TheCallersOpenFileGetsTheBytes) {
  const std::string target = PathOf("tumbler-ABC123.png");
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "a writer by name" : "the file's own stream");
    MakeAndHold(target, std::string(5000, 'o'));
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    AtomicFile file;
    ASSERT_TRUE(file.OpenInPlace(target.c_str()));
    EXPECT_TRUE(file.WritesIntoTarget());
    if (byName) {
      std::FILE* writer = std::fopen(file.WriterPath(), "wb");
      ASSERT_NE(writer, nullptr);
      std::fputs("the picture", writer);
      ASSERT_EQ(std::fclose(writer), 0);
    } else {
      ASSERT_TRUE(Write(file, "the picture"));
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadThroughHeld(), "the picture");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written";
    EXPECT_EQ(Names(), std::vector<std::string>{"tumbler-ABC123.png"}) << "no other file was made";
    ::close(reader_);
    reader_ = -1;
  }
}

// A caller that reads the name after the writer has ended (in a sandbox of
// its own) finds the file made; a failure removes the file made, and
// empties the one that the caller made.
TEST_F(AtomicFileInPlaceTest, AFailureLeavesNoPartOfThePicture) {
  const std::string made = PathOf("gnome-desktop-thumbnailer.png");
  {
    AtomicFile file;
    ASSERT_TRUE(file.OpenInPlace(made.c_str()));
    ASSERT_TRUE(Write(file, "the picture"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile(made), "the picture");
  }
  std::filesystem::remove(made);
  {
    AtomicFile file;
    ASSERT_TRUE(file.OpenInPlace(made.c_str()));
    ASSERT_TRUE(Write(file, "half a pic"));
    file.Abort();
    EXPECT_FALSE(std::filesystem::exists(made));
  }
  static AtomicStep failing;
  AtomicFileFault = [](AtomicStep step) { return step == failing ? ENOSPC : 0; };
  const std::string held = PathOf("tumbler-XYZ.png");
  for (AtomicStep step : {AtomicStep::Write, AtomicStep::Close}) {
    SCOPED_TRACE(static_cast<int>(step));
    failing = step;
    MakeAndHold(held, "");
    {
      AtomicFile file;
      ASSERT_TRUE(file.OpenInPlace(held.c_str()));
      Write(file, std::string(100000, 'x'));
      EXPECT_FALSE(file.Commit());
      EXPECT_EQ(file.FailedStep(), step);
      EXPECT_EQ(file.Error(), ENOSPC);
    }
    EXPECT_TRUE(std::filesystem::exists(held)) << "the caller's own file stays";
    EXPECT_EQ(ReadThroughHeld(), "");
    ::close(reader_);
    reader_ = -1;
  }
}

// What stands under the name and may not be written into: a link (its
// target is never touched), a folder, a file without write permission.
TEST_F(AtomicFileInPlaceTest, RefusesWhatMayNotBeWrittenInto) {
  const std::string other = PathOf("other");
  WriteFile(other, "someone's file");
  const std::string link = PathOf("link.png");
  std::filesystem::create_symlink(other, link);
  const std::string folder = PathOf("folder.png");
  std::filesystem::create_directory(folder);
  const std::string locked = PathOf("locked.png");
  WriteFile(locked, "kept");
  ::chmod(locked.c_str(), 0444);
  const std::pair<std::string, int> cases[] = {{link, ELOOP}, {folder, EISDIR}, {locked, EACCES}};
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    AtomicFile file;
    EXPECT_FALSE(file.OpenInPlace(path.c_str()));
    EXPECT_EQ(errno, error);
    EXPECT_EQ(file.Error(), error);
  }
  EXPECT_EQ(ReadFile(other), "someone's file");
  EXPECT_EQ(ReadFile(locked), "kept");
  ::chmod(locked.c_str(), 0644);
}

}  // namespace
