// KERNEL: libraries, global memory, the file calls and the string helpers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/kernel.h"

namespace {

// The three spellings differ in case and in a leading DOS directory, yet must give one and the
// same handle, so the lookup has to go by the bare file name without regard to case.
TEST(KernelTest, BwccLoadsWhateverTheSpellingAndUnknownLibrariesDoNot) {
  HINSTANCE bwcc = LoadLibrary("BWCC.DLL");
  EXPECT_NE(bwcc, nullptr);
  EXPECT_EQ(LoadLibrary("bwcc.dll"), bwcc);
  EXPECT_EQ(LoadLibrary("C:\\WINDOWS\\SYSTEM\\BWCC.DLL"), bwcc);
  EXPECT_EQ(LoadLibrary("NOSUCH.DLL"), nullptr);
  FreeLibrary(bwcc);
  // A lambda without captures converts to a plain function pointer, which MakeProcInstance must
  // hand back unchanged even with a null instance.
  DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return TRUE; };
  EXPECT_EQ(MakeProcInstance(proc, nullptr), proc);
}

TEST(KernelTest, GlobalBlocksAreZeroedSizedAndHugeOnesRefused) {
  // One byte past the limit is refused, and so is the largest 32-bit size, to which nothing could
  // be added without wrapping round to a small number.
  EXPECT_EQ(GlobalAlloc(GHND, GLOBAL_BLOCK_LIMIT + 1), nullptr);
  EXPECT_EQ(GlobalAlloc(GHND, 0xFFFFFFFFu), nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 1000u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_FALSE(GlobalUnlock(block));  // no lock left
  // Null means success here: GlobalFree gives the handle back only when it fails.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
}

TEST(KernelTest, FreeSpaceIsTheMachinesAvailableMemory) { EXPECT_GT(HostFreeMemory(), 1024u * 1024u); }

TEST(KernelTest, FilesReadAndSought) {
  // mkdtemp writes the folder's final name over the X's, so this must be a writable array and not
  // a pointer to a literal.
  char dir[] = "/tmp/korvelt-kernel-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/DATA.BIN";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fwrite("0123456789", 1, 10, out), 10u);
  EXPECT_EQ(std::fclose(out), 0);

  HFILE in = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(in, HFILE_ERROR);
  char buffer[20] = {};
  EXPECT_EQ(_hread(in, buffer, 4), 4);
  EXPECT_STREQ(buffer, "0123");
  // Origin 1 counts from the current position: 4 bytes read plus 2 gives 6, which leaves 4 of the
  // 10 bytes for the next read.
  EXPECT_EQ(_llseek(in, 2, 1), 6);
  EXPECT_EQ(_hread(in, buffer, 20), 4);  // only what is left
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(_llseek(in, 0, 2), 10);
  // At the end of the file a read gives 0, not an error.
  EXPECT_EQ(_hread(in, buffer, 5), 0);
  EXPECT_EQ(_lclose(in), 0);

  EXPECT_EQ(_lopen((std::string(dir) + "/MISSING.BIN").c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lopen(dir, OF_READ), HFILE_ERROR);  // a directory is no file
  EXPECT_EQ(_lclose(HFILE_ERROR), HFILE_ERROR);
  // rmdir removes only an empty folder, so the file goes first.
  unlink(path.c_str());
  rmdir(dir);
}

// A named pipe with no writer would keep an ordinary open waiting for ever:
// if any of these waited, the test would hang rather than fail.
TEST(KernelTest, OnlyRegularFilesAreOpenedAndNothingWaits) {
  char dir[] = "/tmp/korvelt-kernel-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::filesystem::path root = dir;
  std::ofstream(root / "GRAPH.PIC") << "bytes";
  ASSERT_EQ(mkfifo((root / "PIPE.PIC").c_str(), 0600), 0);
  std::filesystem::create_directory(root / "FOLDER.PIC");
  std::filesystem::create_symlink(root / "GRAPH.PIC", root / "LINK.PIC");
  std::filesystem::create_symlink(root / "PIPE.PIC", root / "TOPIPE.PIC");
  std::filesystem::create_symlink("/dev/zero", root / "ZERO.PIC");

  struct Case {
    const char* name;
    bool opens;
    // The errno expected on failure; it is not compared for names that open.
    int error;
  } cases[] = {
      {"GRAPH.PIC", true, 0},         {"LINK.PIC", true, 0},      {"PIPE.PIC", false, ENXIO},
      {"TOPIPE.PIC", false, ENXIO},   {"ZERO.PIC", false, ENXIO}, {"FOLDER.PIC", false, EISDIR},
      {"MISSING.PIC", false, ENOENT},
  };
  for (const Case& c : cases) {
    const std::string path = (root / c.name).string();
    // Cleared so that an error left by the previous case cannot pass for this one's.
    errno = 0;
    int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    EXPECT_EQ(fd >= 0, c.opens) << c.name;
    if (fd >= 0) {
      // The descriptor reads as an ordinary one: it does not return EAGAIN.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
      close(fd);
    } else {
      EXPECT_EQ(errno, c.error) << c.name;
    }
    // None of these modes creates or truncates, so the contents stay "bytes" for the later opens.
    for (const char* mode : {"r", "rb", "r+"}) {
      FILE* file = HostFileOpen(path.c_str(), mode);
      EXPECT_EQ(file != nullptr, c.opens) << c.name << " " << mode;
      if (file != nullptr) {
        char buffer[8] = {};
        EXPECT_EQ(std::fread(buffer, 1, 5, file), 5u) << c.name;
        EXPECT_STREQ(buffer, "bytes");
        std::fclose(file);
      }
    }
    HFILE handle = _lopen(path.c_str(), OF_READ);
    EXPECT_EQ(handle != HFILE_ERROR, c.opens) << c.name;
    if (handle != HFILE_ERROR) _lclose(handle);
  }
  // Writing modes are fopen's own: a new file is made.
  FILE* made = HostFileOpen((root / "NEW.PRN").c_str(), "wb");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "NEW.PRN"));
  // Links are removed without being followed, so /dev/zero is not touched.
  std::filesystem::remove_all(root);
}

// lstrcpyn cuts as TextCutLength does (tests/base/utf8_test.cpp).
TEST(KernelTest, TextIsCutBetweenCharacters) {
  char buffer[8];
  // Size 5 leaves 4 bytes for text. The characters take 2, 1 and 2 bytes, so the last would end at
  // byte 5 and is dropped whole, leaving 3 bytes.
  lstrcpyn(buffer, "\xc3\xa9t\xc3\xa9", 5);
  EXPECT_STREQ(buffer, "\xc3\xa9t");
  // One byte of room cannot hold a two-byte character, so only the terminator is written.
  lstrcpyn(buffer, "\xc3\xa9", 2);
  EXPECT_STREQ(buffer, "");
}

TEST(KernelTest, StringHelpersStayInsideTheirBuffers) {
  char buffer[8];
  // The filler makes a write past the given size visible: size 4 covers three letters and the
  // terminator at index 3, so index 4 must still hold 'x'.
  std::memset(buffer, 'x', sizeof buffer);
  lstrcpyn(buffer, "ABCDEFGHIJ", 4);
  EXPECT_STREQ(buffer, "ABC");
  EXPECT_EQ(buffer[4], 'x');
  lstrcpyn(buffer, "Z", 0);  // nothing may be written
  EXPECT_STREQ(buffer, "ABC");
  lstrcpy(buffer, "Q");
  EXPECT_STREQ(buffer, "Q");
}

}  // namespace
