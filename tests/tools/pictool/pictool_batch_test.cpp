// pictool render --out-dir: many graphs drawn at once on all cores, each
// picture byte for byte the one that pictool render writes for its file
// alone; failures told file by file while the others are drawn, and a
// progress line for a terminal only.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/pictool/pictool_run.h"

namespace {

namespace fs = std::filesystem;

// A batch of the real graphs in every format may take a while on a busy
// machine.
constexpr int kBatchWait = 120000;

// A file that cannot be opened gives an empty string, not an error, so callers that compare two
// files must rule out empty ones.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A PDF file holds the second it was made.
std::string WithoutCreationDate(const std::string& pdf) {
  // Only the digits between D: and Z go; the rest of the PDF still has to match byte for byte.
  return std::regex_replace(pdf, std::regex("/CreationDate \\(D:[0-9]+Z\\)"), "/CreationDate ()");
}

// The thirteen real graphs.
const char* const kGraphs[] = {"DISK0571_PAYROLL.PIC",  "DISK0588_DEMI.PIC",     "DISK0588_DEMO.PIC",
                               "DISK1875_RFP_ASET.PIC", "DISK1875_RFP_RETN.PIC", "DISK1988_DIFFAFT.PIC",
                               "DISK1988_DIFFBEFO.PIC", "DISK1988_EXPONENT.PIC", "DISK1988_INTAFT.PIC",
                               "DISK1988_LINEAR.PIC",   "DISK1988_LOG1.PIC",     "DISK1988_PLOTSRCH.PIC",
                               "DISK1988_POLYNOM3.PIC"};

QString RealPic(const char* name) { return QString(KORVELT_TEST_DATA "/realpic/") + name; }

// DISK1988_LOG1.PIC gives DISK1988_LOG1, to which the tests add the ending of the picture they
// expect from the batch.
std::string Stem(const char* name) { return fs::path(name).stem().string(); }

// Gives each test an empty folder named after the process id, so that test programs running side
// by side do not meet. Tests within one process get the same name, which is why SetUp clears it
// first.
class PictoolBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("korvelt_batch_tests." + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Makes the folder if it is not there; one that already exists keeps its files.
  fs::path Folder(const std::string& name) {
    fs::path path = folder_ / name;
    fs::create_directories(path);
    return path;
  }

  fs::path folder_;
};

// For each case, draws the graphs one by one into alone, then all of them with one command into
// together, and compares the two folders name by name.
TEST_F(PictoolBatchTest, EveryPictureIsTheOneRenderWritesForItsFileAlone) {
  struct Case {
    const char* format;  // nullptr: no --format, which draws PNG files
    QStringList jobs;    // -j N, or none for one thread per core
    QStringList options;
  };
  // The options go to both ways of drawing, the jobs to the batch only, so the number of threads
  // must not change a picture.
  const Case cases[] = {
      {nullptr, {}, {}},
      {"png", {"-j", "1"}, {}},
      {"png", {"-j", "3"}, {"--line", "206", "--size", "900x640"}},
      {"svg", {"-j", "4"}, {}},
      {"pdf", {"-j", "4"}, {}},
  };
  for (const Case& c : cases) {
    const std::string ending = c.format == nullptr ? "png" : c.format;
    const std::string what = ending + " " + (c.jobs + c.options).join(' ').toStdString();
    const fs::path alone = Folder("alone"), together = Folder("together");
    QStringList batch =
        QStringList{"render", "--out-dir", QString::fromStdString(together.string())} + c.jobs;
    // The single render gets no --format; there the ending of the output name is all that tells it
    // the format.
    if (c.format != nullptr) batch << "--format" << c.format;
    for (const char* graph : kGraphs) {
      const fs::path out = alone / (Stem(graph) + "." + ending);
      ToolRun run =
          Pictool(QStringList{"render", RealPic(graph), QString::fromStdString(out.string())} + c.options,
                  kBatchWait);
      ASSERT_EQ(run.exitCode, 0) << what << " " << graph << ": " << run.err;
      batch << RealPic(graph);
    }
    ToolRun run = Pictool(batch + c.options, kBatchWait);
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
    // No terminal, no progress line.
    EXPECT_EQ(run.err, "") << what;
    for (const char* graph : kGraphs) {
      const std::string name = Stem(graph) + "." + ending;
      std::string expected = ReadAll(alone / name), drawn = ReadAll(together / name);
      if (ending == "pdf") {
        expected = WithoutCreationDate(expected);
        drawn = WithoutCreationDate(drawn);
      }
      // Two missing files would both read as empty and pass as equal.
      ASSERT_FALSE(expected.empty()) << what << " " << name;
      // Compared outside EXPECT_EQ so that a failure does not print two whole pictures.
      EXPECT_TRUE(drawn == expected) << what << " " << name;
    }
    // The names were checked one by one above; the count shows that nothing else was left in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(together), fs::directory_iterator()),
              static_cast<long>(std::size(kGraphs)))
        << what;
    // The next case may use the same names, and a picture left from this one could hide that it
    // drew nothing.
    fs::remove_all(alone);
    fs::remove_all(together);
  }
}

// The bad files stand second and fourth among five, so good graphs come before, between and after
// them. The exit code is 1 although three pictures are written.
TEST_F(PictoolBatchTest, EachFailureIsToldWithItsFileAndTheOthersAreDrawn) {
  const fs::path out = Folder("out");
  const std::string notPic = (folder_ / "NOTES.PIC").string();
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before pictool starts.
  std::ofstream(notPic) << "a note, no graph";
  const std::string missing = (folder_ / "GONE.PIC").string();
  ToolRun run = Pictool({"render", "--out-dir", QString::fromStdString(out.string()), RealPic(kGraphs[0]),
                         QString::fromStdString(notPic), RealPic(kGraphs[1]), QString::fromStdString(missing),
                         RealPic(kGraphs[2]), "-j", "2"},
                        kBatchWait);
  EXPECT_EQ(run.exitCode, 1);
  // Each message whole, in whichever order the threads came to them.
  EXPECT_NE(run.err.find("pictool: " + notPic + ": not a PIC file\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("pictool: " + missing + ": cannot be opened: No such file or directory\n"),
            std::string::npos)
      << run.err;
  // Two line ends mean exactly the two messages found above, with nothing said about the graphs
  // that were drawn.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(out / (Stem(kGraphs[i]) + ".png"))) << kGraphs[i];
  EXPECT_FALSE(fs::exists(out / "NOTES.png"));
  EXPECT_FALSE(fs::exists(out / "GONE.png"));

  // A folder that is not there fails the whole command, told once.
  const std::string nowhere = (folder_ / "nowhere").string();
  ToolRun lost =
      Pictool({"render", "--out-dir", QString::fromStdString(nowhere), RealPic(kGraphs[0])}, kBatchWait);
  EXPECT_EQ(lost.exitCode, 1);
  EXPECT_EQ(lost.err, "pictool: " + nowhere + ": cannot be written: No such file or directory\n");
}

// Pictures are named by the stem alone: GRAPH.PIC and GRAPH.pic from different folders both become
// GRAPH.png. The second case names the same file twice, with another graph between.
TEST_F(PictoolBatchTest, TwoFilesForOnePictureAreAWrongCommandLine) {
  const fs::path out = Folder("out");
  const fs::path first = Folder("first") / "GRAPH.PIC", second = Folder("second") / "GRAPH.pic";
  fs::copy_file(RealPic(kGraphs[0]).toStdString(), first);
  fs::copy_file(RealPic(kGraphs[1]).toStdString(), second);
  const QString dir = QString::fromStdString(out.string());
  struct Case {
    QStringList files;
    std::string clash;  // the picture both would write
  };
  const Case cases[] = {
      {{QString::fromStdString(first.string()), QString::fromStdString(second.string())}, "GRAPH.png"},
      {{RealPic(kGraphs[0]), RealPic(kGraphs[1]), RealPic(kGraphs[0])}, Stem(kGraphs[0]) + ".png"},
  };
  for (const Case& c : cases) {
    ToolRun run = Pictool(QStringList{"render", "--out-dir", dir} + c.files, kBatchWait);
    // A clash is a wrong command line, code 2 with the usage, unlike the code 1 of a file that
    // fails while others are drawn.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(" would both be drawn into " + (out / c.clash).string() + "\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("usage: pictool"), std::string::npos);
    // Nothing is drawn at all.
    EXPECT_TRUE(fs::is_empty(out));
  }
}

TEST_F(PictoolBatchTest, WrongCommandLines) {
  const QString dir = QString::fromStdString(Folder("out").string());
  // In order: no input files, zero threads, a count that is no number, -j without --out-dir, an
  // unknown format, and --out-dir given to trace.
  const QStringList wrong[] = {
      {"render", "--out-dir", dir},
      {"render", "--out-dir", dir, RealPic(kGraphs[0]), "-j", "0"},
      {"render", "--out-dir", dir, RealPic(kGraphs[0]), "-j", "many"},
      {"render", RealPic(kGraphs[0]), "out.png", "-j", "2"},
      {"render", "--out-dir", dir, RealPic(kGraphs[0]), "--format", "bmp"},
      {"trace", "--out-dir", dir, RealPic(kGraphs[0])},
  };
  for (const QStringList& arguments : wrong) {
    ToolRun run = Pictool(arguments, kBatchWait);
    EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
    EXPECT_NE(run.err.find("usage: pictool"), std::string::npos) << arguments.join(' ').toStdString();
  }
  EXPECT_TRUE(fs::is_empty(dir.toStdString()));
}

// On a terminal, standard error shows how many files are drawn, in place,
// and takes the line away at the end.
TEST_F(PictoolBatchTest, ATerminalSeesTheProgressLine) {
  const std::string out = Folder("out").string();
  // Built before the fork, so the child only has to collect pointers into these strings.
  std::vector<std::string> arguments = {KORVELT_BIN_DIR "/pictool", "render", "--out-dir", out};
  for (const char* graph : kGraphs) arguments.push_back(RealPic(graph).toStdString());
  int terminal = -1;
  // The child's standard input, output and error all become the new terminal; the parent reads
  // what it shows from the other end.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    unsetenv("QT_QPA_PLATFORM");
    execv(argv[0], argv.data());
    // Reached only when execv fails; 127 then fails the exit code check, and _exit keeps the child
    // from running on as a second copy of the tests.
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  // Read to the end before waiting: a child blocked on a full terminal buffer would never exit.
  // Once the child has closed its side, read returns 0 or an error, and both end the loop.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, got);
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  // The very first bytes must be a carriage return and the sequence that clears to the end of the
  // line, then a count such as "pictool: 1 of 13 drawn"; 13 is the size of kGraphs.
  EXPECT_TRUE(std::regex_search(seen, std::regex("^\r\033\\[Kpictool: [0-9]+ of 13 drawn"))) << seen;
  // Carriage return, escape, [ and K are the four bytes that leave the line empty.
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
  // A line end would move the terminal down and leave a stale count above.
  EXPECT_EQ(seen.find('\n'), std::string::npos) << seen;
}

}  // namespace
