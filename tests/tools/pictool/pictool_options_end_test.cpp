// "--" ends pictool's options: every word after it is a file, whatever it
// begins with, for every command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_child.h"

namespace {

namespace fs = std::filesystem;
using pictool_child::Names;

// The inputs' own names begin with "--", so a command can only read them if it takes those words
// as files.
class PictoolOptionsEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart; remove_all clears what
    // an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("korvelt_options_end_tests." + std::to_string(getpid()));
    fs::remove_all(root_);
    work_ = root_ / "work";
    fs::create_directories(work_ / "out");
    fs::copy_file(std::string(KORVELT_TEST_DATA) + "/realpic/DISK0588_DEMI.PIC", work_ / "--y.pic");
    fs::copy_file(std::string(KORVELT_SAMPLES) + "/BARS.PRN", work_ / "--y.prn");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, work_;
};

TEST_F(PictoolOptionsEndTest, WordsAfterTheEndOfOptionsAreFiles) {
  const struct {
    std::vector<std::string> arguments;
    const char* written;  // the file made, "" for none
  } cases[] = {
      {{"dump", "--", "--y.pic", "--z.prn"}, "--z.prn"},
      {{"compile", "--", "--y.prn", "--z.pic"}, "--z.pic"},
      {{"render", "--size", "200x150", "--", "--y.pic", "--z.png"}, "--z.png"},
      {{"render", "--format", "svg", "--", "--y.pic", "--help"}, "--help"},
      {{"render", "--out-dir", "out", "--", "--y.pic"}, "out/--y.png"},
      {{"sheet", "--label", "DISK", "--", "--z.pdf", "--y.pic"}, "--z.pdf"},
      {{"trace", "--", "--y.pic"}, ""},
      {{"sheet", "--trace", "--label", "DISK", "--", "--y.pic"}, ""},
  };
  // All cases share one folder, so each removes the file it made before the next one runs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.written);
    const pictool_child::Run run = pictool_child::Pictool(work_, c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With no file to look at, the result is expected on standard output, and its size shows that
    // the picture was really read.
    if (std::string(c.written).empty()) {
      EXPECT_GT(run.out.size(), 100u);
    } else {
      // file_size throws when the file is missing, which ends the whole test instead of failing
      // this case alone.
      EXPECT_GT(fs::file_size(work_ / c.written), 50u);
      fs::remove(work_ / c.written);
    }
  }
  // The cases removed their own outputs, so any further name here is a file that a command made
  // under a wrong name.
  EXPECT_EQ(Names(work_), (std::vector<std::string>{"--y.pic", "--y.prn", "out"}));
}

// After "--" an option is a file name like any other, and a second "--" too.
TEST_F(PictoolOptionsEndTest, AnOptionAfterTheEndIsAFileName) {
  // No file is called --help, so an error that names it, with nothing on standard output, shows
  // that the word was opened and not obeyed.
  const pictool_child::Run help = pictool_child::Pictool(work_, {"dump", "--", "--help", "OUT.PRN"});
  EXPECT_EQ(help.exitCode, 1);
  EXPECT_EQ(help.out, "");
  // rfind from position 0 can match only at the start: it gives 0 for a message that begins so and
  // npos otherwise, leaving the system's reason after it open.
  EXPECT_EQ(help.err.rfind("pictool: Error: cannot open input file --help", 0), 0u) << help.err;
  const pictool_child::Run twice = pictool_child::Pictool(work_, {"trace", "--", "--"});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_EQ(twice.err.rfind("pictool: --: cannot be opened", 0), 0u) << twice.err;
  // Before "--", a word that begins with "--" is still an option.
  EXPECT_EQ(pictool_child::Pictool(work_, {"trace", "--y.pic"}).exitCode, 2);
  // The dump that failed on its input must not have made OUT.PRN either.
  EXPECT_EQ(Names(work_), (std::vector<std::string>{"--y.pic", "--y.prn", "out"}));
}

}  // namespace
