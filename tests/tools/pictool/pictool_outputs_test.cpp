// Where pictool's outputs go: a link found at OUT is replaced whatever its
// text (through /proc too), never written through to another file; the
// names that render --out-dir makes are its own; a device, a pipe or a
// descriptor that the user names still takes the output; an existing OUT
// that the user may not write is refused and kept; every failure says the
// system's reason; and bytes that a terminal would obey are shown escaped.
#include <gtest/gtest.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/tools/pictool/pictool_process.h"

namespace {

using pictoolchild::Outcome;
using pictoolchild::Slurp;

void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The bytes of a regular file standing under the name itself; "" for a
// link, a pipe or anything else (a pipe is never opened to wait on it).
std::string FileAt(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  return Slurp(path);
}

const char kVictim[] = "the user's own file, which no output may change\n";

class PictoolOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-outputs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    chmod(directory_.c_str(), 0755);
    work_ = directory_ / "work";
    logs_ = directory_ / "logs";
    std::filesystem::create_directory(work_);
    std::filesystem::create_directory(logs_);
    Put(work_ / "A.PIC", Slurp(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMI.PIC"));
    Put(work_ / "A.PRN", Slurp(std::string(KORVELT_SAMPLES) + "/BARS.PRN"));
    Put(directory_ / "victim", kVictim);
  }
  void TearDown() override {
    std::filesystem::permissions(work_, std::filesystem::perms::all);
    std::filesystem::remove_all(directory_);
  }

  Outcome Pictool(const std::vector<std::string>& arguments, const std::function<bool()>& prepare = {}) {
    return pictoolchild::Pictool(work_, logs_, arguments, prepare);
  }

  // The work folder's names, so that a file left beside an output shows.
  std::vector<std::string> Names(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path directory_, work_, logs_;
};

// One command for each kind of output, and what its output begins with.
struct Command {
  const char* name;
  std::vector<std::string> arguments;  // OUT is the word "OUT"
  std::string begins;
};

const Command kCommands[] = {
    {"dump", {"dump", "A.PIC", "OUT"}, "FONT  1;\r\n"},
    {"compile", {"compile", "A.PRN", "OUT"}, std::string("\x01\x00\x00\x00", 4)},
    {"render", {"render", "A.PIC", "OUT", "--format", "png", "--size", "200x150"}, "\x89PNG"},
    {"sheet", {"sheet", "OUT.pdf", "A.PIC", "--label", "DISK"}, "%PDF"},
};

std::vector<std::string> WithOutput(const Command& command, const std::string& out) {
  std::vector<std::string> arguments = command.arguments;
  for (std::string& word : arguments) {
    if (word == "OUT") word = out;
    if (word == "OUT.pdf") word = out + ".pdf";
  }
  return arguments;
}

std::string OutputName(const Command& command, const std::string& out) {
  return std::string(command.name) == "sheet" ? out + ".pdf" : out;
}

// A link at OUT, whichever way its text reaches another file: the link is
// replaced by the output, the file it led to stays as it was.
TEST_F(PictoolOutputsTest, ALinkAtTheOutputIsReplacedWhateverItsText) {
  const std::string victim = (directory_ / "victim").string();
  const struct {
    const char* what;
    std::string text;
  } links[] = {
      {"through /proc/self/root", "/proc/self/root" + victim},
      {"through /proc/self/cwd", "/proc/self/cwd/../victim"},
      {"through /proc/thread-self/root", "/proc/thread-self/root" + victim},
      {"relative", "../victim"},
      {"absolute", victim},
  };
  for (const Command& command : kCommands) {
    for (const auto& link : links) {
      SCOPED_TRACE(std::string(command.name) + ", a link " + link.what);
      const std::string out = OutputName(command, "OUT");
      std::filesystem::remove(work_ / out);
      ASSERT_EQ(symlink(link.text.c_str(), (work_ / out).c_str()), 0);
      Outcome run = Pictool(WithOutput(command, "OUT"));
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(Slurp(directory_ / "victim"), kVictim);
      EXPECT_FALSE(std::filesystem::is_symlink(work_ / out));
      EXPECT_EQ(FileAt(work_ / out).rfind(command.begins, 0), 0u);
    }
  }
}

// render --out-dir names its outputs itself: a link planted under such a
// name is replaced, whether it leads to a file, a device or a pipe.
TEST_F(PictoolOutputsTest, ALinkPlantedInTheOutputFolderIsReplaced) {
  const std::filesystem::path pictures = directory_ / "pictures";
  std::filesystem::create_directory(pictures);
  const std::string fifo = (directory_ / "listener").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Someone reads the pipe, so that a write into it would succeed.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string victim = (directory_ / "victim").string();
  const struct {
    const char* what;
    std::string text;
  } links[] = {
      {"to a file", victim},
      {"to a file through /proc/self/root", "/proc/self/root" + victim},
      {"to a file through /proc/self/cwd", "/proc/self/cwd/../victim"},
      {"to a pipe", fifo},
      {"to a pipe through /proc/self/root", "/proc/self/root" + fifo},
      {"to a device", "/dev/null"},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.what);
    std::filesystem::remove(pictures / "A.png");
    ASSERT_EQ(symlink(link.text.c_str(), (pictures / "A.png").c_str()), 0);
    Outcome run =
        Pictool({"render", "--out-dir", pictures.string(), "A.PIC", "--size", "200x150", "-j", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(std::filesystem::is_symlink(pictures / "A.png"));
    EXPECT_EQ(FileAt(pictures / "A.png").rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(Slurp(directory_ / "victim"), kVictim);
    char byte = 0;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "the pipe received the picture";
  }
  close(reader);
  EXPECT_EQ(Names(pictures), std::vector<std::string>{"A.png"});
}

// What the user names as a device, a pipe or a descriptor takes the
// output as it would from any tool: /dev/stdout sent to a file, a pipe with
// its reader, a link typed to that pipe, /dev/null.
TEST_F(PictoolOutputsTest, ADevicePipeOrDescriptorThatTheUserNamesTakesTheOutput) {
  ASSERT_EQ(Pictool({"dump", "A.PIC", "PLAIN.PRN"}).exitCode, 0);
  const std::string listing = Slurp(work_ / "PLAIN.PRN");
  ASSERT_GT(listing.size(), 100u);

  Outcome toStdout = Pictool({"dump", "A.PIC", "/dev/stdout"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, listing);
  Outcome toDescriptor = Pictool({"dump", "A.PIC", "/proc/self/fd/1"});
  EXPECT_EQ(toDescriptor.exitCode, 0) << toDescriptor.err;
  EXPECT_EQ(toDescriptor.out, listing);
  EXPECT_EQ(Pictool({"dump", "A.PIC", "/dev/null"}).exitCode, 0);

  const std::string fifo = (work_ / "PIPE").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("PIPE", (work_ / "TO_PIPE").c_str()), 0);
  for (const char* name : {"PIPE", "TO_PIPE"}) {
    SCOPED_TRACE(name);
    // The reader opens first without waiting, then reads to the end in a
    // thread of its own while pictool writes.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string received;
    pid_t pid = pictoolchild::Start(work_, logs_, {"dump", "A.PIC", name});
    std::thread drain([&] {
      for (int waited = 0; waited < 600;) {
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 100) == 0) {
          ++waited;
          continue;
        }
        char buffer[4096];
        const ssize_t got = read(reader, buffer, sizeof buffer);
        if (got > 0) {
          received.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
          break;
        }
      }
    });
    Outcome run = pictoolchild::Wait(pid, logs_);
    drain.join();
    close(reader);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(received, listing);
    EXPECT_TRUE(std::filesystem::is_symlink(work_ / "TO_PIPE"));
  }
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Drops to the user nobody in the child; false when that is not possible.
bool BecomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return false;
  return setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// An existing output that the user may not write is refused with the
// command's own message and left as it is: a file without write permission
// (for everyone, the superuser too), and a file of another user that an
// ordinary user cannot write in a folder where that user may make files.
TEST_F(PictoolOutputsTest, AnOutputThatTheUserMayNotWriteIsRefusedAndKept) {
  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    mode_t mode;
    bool asNobody;
  } owners[] = {
      {"no write permission", 0444, false},
      {"another user's file", 0644, true},
  };
  std::filesystem::permissions(work_, std::filesystem::perms::all);
  for (const auto& owner : owners) {
    if (owner.asNobody && !root) {
      // An ordinary user cannot make a file of another user to try it on.
      continue;
    }
    for (const Command& command : kCommands) {
      SCOPED_TRACE(std::string(command.name) + ", " + owner.what);
      const std::string out = OutputName(command, "OUT");
      Put(work_ / out, "the old output");
      ASSERT_EQ(chmod((work_ / out).c_str(), owner.mode), 0);
      Outcome run =
          Pictool(WithOutput(command, "OUT"), owner.asNobody ? BecomeNobody : std::function<bool()>{});
      ASSERT_NE(run.exitCode, 125) << "the child could not become nobody";
      EXPECT_EQ(run.exitCode, 1);
      const bool library = std::string(command.name) == "dump" || std::string(command.name) == "compile";
      EXPECT_EQ(run.err, library
                             ? "pictool: Error: cannot open output file " + out + ": Permission denied\n\n"
                             : "pictool: " + out + ": cannot be written: Permission denied\n");
      EXPECT_EQ(Slurp(work_ / out), "the old output");
      EXPECT_EQ(Names(work_), (std::vector<std::string>{"A.PIC", "A.PRN", out}));
      std::filesystem::remove(work_ / out);
    }
  }
}

// Each failure to open or write says why, in the system's words.
TEST_F(PictoolOutputsTest, FailuresSayTheSystemsReason) {
  std::filesystem::create_directory(work_ / "FOLDER.PNG");
  std::filesystem::create_directory(work_ / "FOLDER.PIC");
  const std::string tooLong = std::string(300, 'n') + ".png";
  const auto fewDescriptors = [] {
    // Standard input, output and error, and one more: the input's.
    struct rlimit limit = {4, 4};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  };
  const struct {
    std::vector<std::string> arguments;
    std::function<bool()> prepare;
    std::string message;
  } cases[] = {
      {{"render", "A.PIC", "FOLDER.PNG"}, {}, "pictool: FOLDER.PNG: cannot be written: Is a directory\n"},
      {{"render", "A.PIC", tooLong}, {}, "pictool: " + tooLong + ": cannot be written: File name too long\n"},
      {{"render", "FOLDER.PIC", "OUT.PNG"}, {}, "pictool: FOLDER.PIC: cannot be opened: Is a directory\n"},
      {{"render", "NONE.PIC", "OUT.PNG"},
       {},
       "pictool: NONE.PIC: cannot be opened: No such file or directory\n"},
      {{"dump", "A.PIC", "FOLDER.PNG"},
       {},
       "pictool: Error: cannot open output file FOLDER.PNG: Is a directory\n\n"},
      {{"compile", "A.PRN", tooLong},
       {},
       "pictool: Error: cannot open output file " + tooLong + ": File name too long\n\n"},
      {{"dump", "A.PIC", "OUT.PRN"},
       fewDescriptors,
       "pictool: Error: cannot open output file OUT.PRN: Too many open files\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + " " + c.arguments[2].substr(0, 20));
    Outcome run = Pictool(c.arguments, c.prepare);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_EQ(Names(work_), (std::vector<std::string>{"A.PIC", "A.PRN", "FOLDER.PIC", "FOLDER.PNG"}));
}

// Makes the child's folder FULL a file system of its own that is full
// already but for the old outputs written into it before; false where the
// child may not mount one.
bool FullDiskAt(const std::filesystem::path& full, const std::vector<std::string>& oldOutputs) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("korvelt-full", full.c_str(), "tmpfs", 0, "size=256k") != 0) return false;
  for (const std::string& name : oldOutputs) Put(full / name, "the old output");
  const int filler = open((full / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (filler < 0) return false;
  const std::string block(4096, 'f');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);
  return true;
}

// A disk that is really full: the system's ENOSPC, named in the message;
// the old output stays and nothing is left beside it.
TEST_F(PictoolOutputsTest, AFullDiskIsNamedAsSuch) {
  const std::filesystem::path full = directory_ / "full";
  std::filesystem::create_directory(full);
  const std::string in = (work_ / "A.PIC").string(), listing = (work_ / "A.PRN").string();
  const struct {
    std::vector<std::string> arguments;
    const char* output;
    std::string message;
  } cases[] = {
      {{"dump", in, "OUT.PRN"},
       "OUT.PRN",
       "pictool: Error: write error -1 at bytecount 1710: No space left on device\n\n"},
      {{"compile", listing, "OUT.PIC"},
       "OUT.PIC",
       "pictool: Error: write error -1 at bytecount 0: No space left on device\n\n"},
      {{"render", in, "OUT.SVG"},
       "OUT.SVG",
       "pictool: OUT.SVG: cannot be written: the file was cut short: No space left on device\n"},
      {{"render", in, "OUT.PNG", "--size", "3000x3000"},
       "OUT.PNG",
       "pictool: OUT.PNG: cannot be written: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // The check runs in the child too, before pictool replaces it.
    std::vector<std::string> arguments = c.arguments;
    const std::string output = c.output;
    auto prepare = [&full, output] { return FullDiskAt(full, {output}) && chdir(full.c_str()) == 0; };
    Outcome run = pictoolchild::Pictool(full, logs_, arguments, prepare);
    if (run.exitCode == 125) GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(run.exitCode, 1);
    const std::size_t tail = std::min(run.err.size(), c.message.size());
    EXPECT_EQ(run.err.substr(run.err.size() - tail), c.message) << run.err;
  }
}

// A listing's line and a file name may hold any byte: what would steer the
// terminal (ESC, BEL, CR) is shown escaped on standard error.
TEST_F(PictoolOutputsTest, BytesThatSteerATerminalAreShownEscaped) {
  Put(work_ / "BAD.PRN", "\x1b[31mXYZ\x07;\r\nEND;\r\n");
  Outcome compile = Pictool({"compile", "BAD.PRN", "OUT.PIC"});
  EXPECT_EQ(compile.exitCode, 1);
  EXPECT_EQ(compile.err, "pictool: Error: onbekend keyword \"\\x1B[31mXYZ\\x07\" in regel   42\n\n");
  const std::string name =
      "a\x1b[2J\xc2\x9b"
      "b\xe9.pic";
  Outcome render = Pictool({"render", name, "OUT.PNG"});
  EXPECT_EQ(render.exitCode, 1);
  EXPECT_EQ(render.err,
            "pictool: a\\x1B[2J\\xC2\\x9Bb\\xE9.pic: cannot be opened: No such file or directory\n");
  Outcome dump = Pictool({"dump", name, "OUT.PRN"});
  EXPECT_EQ(
      dump.err,
      "pictool: Error: cannot open input file a\\x1B[2J\\xC2\\x9Bb\\xE9.pic: No such file or directory\n\n");
  // Printable text of any script passes as it is.
  Outcome letters = Pictool({"render", "caf\xc3\xa9.pic", "OUT.PNG"});
  EXPECT_EQ(letters.err, "pictool: caf\xc3\xa9.pic: cannot be opened: No such file or directory\n");
}

}  // namespace
