// pictool's command line as a script meets it: an input that is missing or
// cannot be read is the command's failure (exit 1) for every command, named
// before anything is written; every message on standard error names the
// program; a wrong command line says what is wrong, the command's usage and
// where the help is, not the whole usage; and each command has a help of its
// own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_child.h"

namespace {

namespace fs = std::filesystem;
using pictool_child::Names;

// Runs pictool in a small scratch folder and checks its exit code, both output streams and the
// names left in the folder. The fixture builds the folder afresh for each test and keeps its first
// listing in inputs_. Each test then walks a table of command lines, and the two failure tests
// list the folder again after each run, so a stray output file shows up as a difference from
// inputs_.
class PictoolCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() / ("korvelt_command_line_tests." + std::to_string(getpid()));
    // A run that was killed may have left a folder under the same process id, and copy_file fails
    // when its target already exists.
    fs::remove_all(root_);
    work_ = root_ / "work";
    // FOLDER is the input that exists but cannot be read as a file; making it creates work_ on the
    // way.
    fs::create_directories(work_ / "FOLDER");
    const std::string data = KORVELT_TEST_DATA;
    fs::copy_file(data + "/realpic/DISK0588_DEMI.PIC", work_ / "A.PIC");
    // The name ends like a graph's but the content is not one, so trace gets past opening the file
    // and fails on what it holds.
    fs::copy_file(data + "/pic/malformed/text_not_a_graph.pic", work_ / "NOTE.PIC");
    // Taken last, since a file added after this would count as one that pictool wrote.
    inputs_ = Names(work_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, work_;
  std::vector<std::string> inputs_;
};

TEST_F(PictoolCommandLineTest, AnInputThatCannotBeReadFailsWithOneAndNothingWritten) {
  // Shared by render, trace and sheet. Dump and compile word theirs differently, with "Error:" and
  // an empty line at the end, so their cases spell it out.
  const std::string missing = "pictool: MISSING.PIC: cannot be opened: No such file or directory\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"render", "MISSING.PIC", "OUT.PNG"}, missing},
      {{"render", "--out-dir", ".", "MISSING.PIC"}, missing},
      {{"trace", "MISSING.PIC"}, missing},
      {{"trace", "NOTE.PIC"}, "pictool: NOTE.PIC: not a PIC file\n"},
      {{"sheet", "OUT.PDF", "MISSING.PIC"}, missing},
      {{"sheet", "--trace", "MISSING.PIC"}, missing},
      {{"sheet", "OUT.PDF", "A.PIC", "FOLDER", "MISSING.PIC"},
       "pictool: FOLDER: cannot be opened: Is a directory\n" + missing},
      {{"dump", "MISSING.PIC", "OUT.PRN"},
       "pictool: Error: cannot open input file MISSING.PIC: No such file or directory\n\n"},
      {{"compile", "MISSING.PRN", "OUT.PIC"},
       "pictool: Error: cannot open input file MISSING.PRN: No such file or directory\n\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    // Several cases start with the same command, so a failure is labelled with the whole command
    // line.
    for (const std::string& word : c.arguments) line += word + " ";
    SCOPED_TRACE(line);
    const pictool_child::Run run = pictool_child::Pictool(work_, c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    // The whole text is compared, so the case with FOLDER and MISSING.PIC also requires that sheet
    // reports both bad inputs, in command line order, instead of stopping at the first.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << "nothing is logged before the input is known to be good";
    EXPECT_EQ(Names(work_), inputs_);
  }
}

TEST_F(PictoolCommandLineTest, AWrongCommandLineSaysWhatIsWrongAndWhereTheHelpIs) {
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;  // the first line
    std::string usage;      // the command's usage line that follows, "" for none
    std::string hint;       // the last line
  } cases[] = {
      {{}, "pictool: a command is needed", "", "Try 'pictool --help' for more information."},
      {{"bogus", "A.PIC"},
       "pictool: unknown command bogus",
       "",
       "Try 'pictool --help' for more information."},
      {{"dump", "A.PIC"},
       "pictool: dump needs IN and OUT",
       "usage: pictool dump IN OUT",
       "Try 'pictool dump --help' for more information."},
      {{"render", "--size", "0x0", "A.PIC", "OUT.PNG"},
       "pictool: bad value for --size",
       "usage: pictool render IN OUT",
       "Try 'pictool render --help' for more information."},
      {{"sheet", "OUT.PDF"},
       "pictool: sheet needs at least one FILE",
       "usage: pictool sheet OUT.pdf",
       "Try 'pictool sheet --help' for more information."},
      {{"trace", "--per-pages", "6", "A.PIC"},
       "pictool: unknown option --per-pages",
       "usage: pictool trace IN",
       "Try 'pictool trace --help' for more information."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.complaint);
    const pictool_child::Run run = pictool_child::Pictool(work_, c.arguments);
    // Two sets a wrong command line apart from an input that fails, which exits with 1.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Searching backwards from position 0 can match only at the start, and the added newline makes
    // the complaint the entire first line.
    EXPECT_EQ(run.err.rfind(c.complaint + "\n", 0), 0u) << run.err;
    const std::string last = c.hint + "\n";
    // The size is tested first because the subtraction would wrap around on a shorter output.
    EXPECT_TRUE(run.err.size() >= last.size() &&
                run.err.compare(run.err.size() - last.size(), last.size(), last) == 0)
        << run.err;
    if (c.usage.empty()) {
      EXPECT_EQ(run.err, c.complaint + "\n" + last);
    } else {
      // The search starts at the newline that ends the complaint, so the usage has to open the
      // second line. "pictool: dump needs IN and OUT" has 30 characters, so its usage must be
      // found at 31.
      EXPECT_EQ(run.err.find(c.usage, c.complaint.size()), c.complaint.size() + 1) << run.err;
    }
    // The usage of the other commands is not repeated.
    for (const char* other : {"pictool compile", "pictool dump", "options:"}) {
      // A word that belongs to the command's own usage is skipped: the dump case holds "pictool
      // dump" in both usage and hint, and is searched only for the other two.
      if (c.usage.find(other) == std::string::npos) {
        EXPECT_EQ(run.err.find(other), std::string::npos) << other;
      }
    }
    EXPECT_EQ(Names(work_), inputs_);
  }
}

TEST_F(PictoolCommandLineTest, EachCommandHasAHelpOfItsOwn) {
  const struct {
    std::vector<std::string> arguments;
    // The first entry must open the help; the others may stand anywhere in it.
    std::vector<std::string> told;
    // Matched as plain substrings, so a new option that merely begins with one of these words
    // would fail the case too.
    std::vector<std::string> untold;
  } cases[] = {
      {{"render", "--help"},
       {"usage: pictool render IN OUT", "render --out-dir DIR", "--fit N", "--in-place", "--format", "-j N",
        "--font-face NAME", "--  "},
       {"pictool dump", "pictool sheet", "--per-page", "--label"}},
      {{"sheet", "-h"},
       {"usage: pictool sheet OUT.pdf", "sheet --trace", "--per-page N", "--landscape", "--label TEXT",
        "--client WxH"},
       {"pictool render", "--fit", "--size", "-j N"}},
      {{"trace", "--help"}, {"usage: pictool trace IN", "--size WxH", "--line ID"}, {"--per-page", "--fit"}},
      {{"dump", "--help"}, {"usage: pictool dump IN OUT", "Pic2Prn"}, {"--size", "pictool compile"}},
      {{"compile", "--help"}, {"usage: pictool compile IN OUT", "Prn2Pic"}, {"--size", "pictool dump"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const pictool_child::Run run = pictool_child::Pictool(work_, c.arguments);
    EXPECT_EQ(run.exitCode, 0);
    // Help that was asked for is a success and goes to standard output, while the hint after a
    // wrong command line goes to standard error.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(c.told.front(), 0), 0u) << run.out;
    for (const std::string& word : c.told) EXPECT_NE(run.out.find(word), std::string::npos) << word;
    for (const std::string& word : c.untold) EXPECT_EQ(run.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
