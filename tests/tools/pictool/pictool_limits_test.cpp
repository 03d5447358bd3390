// pictool under the limits a user may set: too few descriptors or too little
// memory is a failure with a message and exit code 1, never a crash, and
// leaves no file behind; render --out-dir draws with no more threads than
// the cores it may use, and within a descriptor limit draws every picture
// as it draws it without one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_child.h"

namespace {

namespace fs = std::filesystem;
using pictool_child::Limits;
using pictool_child::Names;
using pictool_child::ReadAll;

constexpr rlim_t kMegabyte = 1 << 20;

const char* const kGraphs[] = {"DISK0571_PAYROLL.PIC",  "DISK0588_DEMI.PIC",     "DISK0588_DEMO.PIC",
                               "DISK1875_RFP_ASET.PIC", "DISK1875_RFP_RETN.PIC", "DISK1988_DIFFAFT.PIC",
                               "DISK1988_DIFFBEFO.PIC", "DISK1988_EXPONENT.PIC", "DISK1988_INTAFT.PIC",
                               "DISK1988_LINEAR.PIC",   "DISK1988_LOG1.PIC",     "DISK1988_PLOTSRCH.PIC",
                               "DISK1988_POLYNOM3.PIC"};

class PictoolLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvelt_limits_tests." + std::to_string(getpid()));
    fs::remove_all(root_);
    work_ = root_ / "work";
    fs::create_directories(work_ / "out");
    fs::copy_file(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMI.PIC", work_ / "A.PIC");
  }
  void TearDown() override { fs::remove_all(root_); }

  // count graphs G0.PIC, G1.PIC, ... made of the real ones in turn.
  std::vector<std::string> PlaceGraphs(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back("G" + std::to_string(i) + ".PIC");
      fs::copy_file(std::string(KORVELT_TEST_DATA) + "/realpic/" + kGraphs[i % 13], work_ / names.back());
    }
    return names;
  }

  pictool_child::Run Pictool(const std::vector<std::string>& arguments, const Limits& limits = {},
                             const std::function<void(pid_t)>& watch = {}) {
    return pictool_child::Pictool(work_, arguments, limits, watch);
  }

  fs::path root_, work_;
};

std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Whether a picture ends as its kind ends, as a whole file does; the kind
// is the ending of its name, in either case (OUT.PNG).
bool IsWhole(const fs::path& path) {
  const std::string text = ReadAll(path);
  std::string kind = path.extension().string();
  for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string ending = kind == ".png"   ? std::string("IEND\xAE\x42\x60\x82", 8)
                             : kind == ".svg" ? "</svg>\n"
                                              : "%%EOF\n";
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Qt ends the process when it cannot open what it needs; pictool says so
// before it starts Qt, for every command that draws.
TEST_F(PictoolLimitsTest, TooFewDescriptorsFailWithAMessage) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;  // the start of standard error
  } cases[] = {
      {{"render", "A.PIC", "OUT.PNG"}, "pictool: A.PIC: cannot be drawn: Too many open files\n"},
      {{"render", "A.PIC", "OUT.SVG"}, "pictool: A.PIC: cannot be drawn: Too many open files\n"},
      {{"render", "--out-dir", "out", "A.PIC"}, "pictool: out: cannot be written: Too many open files\n"},
      {{"trace", "A.PIC"}, "pictool: A.PIC: cannot be drawn: Too many open files\n"},
      {{"sheet", "OUT.PDF", "A.PIC", "--label", "DISK"},
       "pictool: OUT.PDF: cannot be printed: Too many open files\n"},
      {{"sheet", "--trace", "A.PIC", "--label", "DISK"},
       "pictool: A.PIC: cannot be printed: Too many open files\n"},
      {{"dump", "A.PIC", "OUT.PRN"}, "pictool: Error: cannot open output file OUT.PRN"},
  };
  for (rlim_t descriptors : {4, 5, 8, 12}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1] + " with " + std::to_string(descriptors));
      Limits limits;
      limits.descriptors = descriptors;
      const pictool_child::Run run = Pictool(c.arguments, limits);
      if (descriptors > 4 && c.arguments.front() == "dump") {
        EXPECT_EQ(run.exitCode, 0) << run.err;  // the dump needs no more than its two files
        fs::remove(work_ / "OUT.PRN");
        continue;
      }
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err.substr(0, std::string(c.message).size()), c.message);
      EXPECT_EQ(Names(work_), (std::vector<std::string>{"A.PIC", "out"}));
      EXPECT_TRUE(fs::is_empty(work_ / "out"));
    }
  }
}

// A batch within a descriptor limit that leaves room for one thread or two:
// every graph is drawn, each picture the one drawn without the limit.
TEST_F(PictoolLimitsTest, ABatchWithinADescriptorLimitDrawsEveryPicture) {
  const std::vector<std::string> graphs = PlaceGraphs(26);
  fs::create_directory(work_ / "free");
  ASSERT_EQ(Pictool(Concat({"render", "--out-dir", "free"}, graphs)).exitCode, 0);
  for (rlim_t descriptors : {21, 24, 32}) {
    SCOPED_TRACE(descriptors);
    fs::remove_all(work_ / "out");
    fs::create_directory(work_ / "out");
    Limits limits;
    limits.descriptors = descriptors;
    const pictool_child::Run run = Pictool(Concat({"render", "--out-dir", "out"}, graphs), limits);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(Names(work_ / "out"), Names(work_ / "free"));
    for (const std::string& name : Names(work_ / "free")) {
      EXPECT_TRUE(ReadAll(work_ / "out" / name) == ReadAll(work_ / "free" / name)) << name;
    }
  }
}

// Memory that runs short, as ulimit -v makes it: each command ends with
// exit code 0 or 1, never on a signal; a failure names its file and says
// why; no new file is left behind, and every picture written is whole.
TEST_F(PictoolLimitsTest, MemoryThatRunsShortIsAFailureNeverACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
  const std::vector<std::string> graphs = PlaceGraphs(60);
  // A listing of a gigabyte without a line end, which takes no disk.
  { std::ofstream listing(work_ / "BIG.PRN", std::ios::binary); }
  fs::resize_file(work_ / "BIG.PRN", std::uintmax_t(1) << 30);
  const struct {
    std::vector<std::string> arguments;
    rlim_t megabytes;
  } cases[] = {
      {Concat({"render", "--out-dir", "out", "-j", "64"}, graphs), 300},
      {Concat({"render", "--out-dir", "out"}, graphs), 250},
      {Concat({"render", "--out-dir", "out", "--format", "pdf", "-j", "64"}, graphs), 300},
      {Concat({"render", "--out-dir", "out", "--format", "svg"}, graphs), 200},
      {{"render", "A.PIC", "out/OUT.PNG", "--size", "8000x8000"}, 300},
      {{"render", "A.PIC", "out/OUT.PNG", "--size", "8000x8000"}, 420},
      {Concat({"sheet", "out/OUT.PDF", "--label", "DISK"}, graphs), 100},
      {Concat({"sheet", "out/OUT.PDF", "--label", "DISK"}, graphs), 110},
      {{"compile", "BIG.PRN", "out/OUT.PIC"}, 200},
  };
  const std::regex failure("(pictool: [^\n]*: Cannot allocate memory|pictool: Error: BIG.PRN: [^\n]*)\n\n?");
  for (const auto& c : cases) {
    std::string words;
    for (std::size_t i = 0; i < 5 && i < c.arguments.size(); ++i) words += c.arguments[i] + " ";
    SCOPED_TRACE(words + "in " + std::to_string(c.megabytes) + " MB");
    Limits limits;
    limits.memory = c.megabytes * kMegabyte;
    const pictool_child::Run run = Pictool(c.arguments, limits);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
    if (run.exitCode == 1) {
      EXPECT_TRUE(std::regex_search(run.err, failure)) << run.err;
    }
    std::vector<std::string> names = Names(work_ / "out");
    for (const std::string& name : names) {
      EXPECT_NE(name[0], '.') << name;  // a new file left behind
      if (name != "OUT.PIC") {
        EXPECT_TRUE(IsWhole(work_ / "out" / name)) << name;
      }
    }
    fs::remove_all(work_ / "out");
    fs::create_directory(work_ / "out");
    EXPECT_EQ(Names(work_).size(), graphs.size() + 3);
  }
}

// A listing of a gigabyte without a line end: its first line is too long,
// told at once, in little memory.
TEST_F(PictoolLimitsTest, AListingWithoutLineEndsIsReadInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  {
    std::ofstream listing(work_ / "BIG.PRN", std::ios::binary);
    listing << "COLOR1;\r\nCOLOR2;\r\nMOVE 1 2";
  }
  fs::resize_file(work_ / "BIG.PRN", std::uintmax_t(1) << 30);
  Limits limits;
  limits.memory = 200 * kMegabyte;
  const pictool_child::Run run = Pictool({"compile", "BIG.PRN", "OUT.PIC"}, limits);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "pictool: Error: BIG.PRN: regel 3 is langer dan 65536 tekens\n\n");
  EXPECT_EQ(Names(work_), (std::vector<std::string>{"A.PIC", "BIG.PRN", "out"}));
}

// -j asks for at most as many threads as there are files and cores: a
// larger number draws with one thread for each core it may use.
TEST_F(PictoolLimitsTest, ABatchRunsNoMoreThreadsThanCores) {
  const std::vector<std::string> graphs = PlaceGraphs(40);
  for (int cores : {1, 2}) {
    SCOPED_TRACE(cores);
    fs::remove_all(work_ / "out");
    fs::create_directory(work_ / "out");
    Limits limits;
    limits.cores = cores;
    std::size_t most = 0;
    auto countThreads = [&most](pid_t pid) {
      std::error_code error;
      std::size_t threads = 0;
      for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
           !error && it != end; it.increment(error)) {
        ++threads;
      }
      most = std::max(most, threads);
    };
    const pictool_child::Run run =
        Pictool(Concat({"render", "--out-dir", "out", "-j", "32767"}, graphs), limits, countThreads);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Names(work_ / "out").size(), graphs.size());
    // The main thread and one for each core; Qt may keep one of its own.
    EXPECT_LE(most, static_cast<std::size_t>(cores) + 2);
  }
}

}  // namespace
