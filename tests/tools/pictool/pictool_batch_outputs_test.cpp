// render --out-dir into a folder that already holds some of its names: a
// name that stands is dealt with as render deals with OUT (replaced with its
// permissions kept, a link replaced, a folder or a read-only file refused,
// an input refused), the others are new files; a folder that cannot be
// listed is written all the same; and a batch killed outright leaves only
// whole pictures.
#include <gtest/gtest.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/tools/pictool/pictool_process.h"

namespace {

namespace fs = std::filesystem;
using pictoolchild::Outcome;
using pictoolchild::Slurp;

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string RealPic(const std::string& name) { return std::string(KORVELT_TEST_DATA) + "/realpic/" + name; }

const std::string kGraphs[] = {"DISK0588_DEMI.PIC", "DISK1988_LINEAR.PIC", "DISK0571_PAYROLL.PIC",
                               "DISK1875_RFP_ASET.PIC", "DISK1988_LOG1.PIC"};

class PictoolBatchOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-batch-outputs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    chmod(directory_.c_str(), 0755);
    graphs_ = directory_ / "graphs";
    out_ = directory_ / "out";
    logs_ = directory_ / "logs";
    alone_ = directory_ / "alone";
    for (const fs::path& folder : {graphs_, out_, logs_, alone_}) fs::create_directory(folder);
    // Five graphs named A to E, each drawn alone as render draws it.
    for (std::size_t i = 0; i < std::size(kGraphs); ++i) {
      const std::string name(1, static_cast<char>('A' + i));
      Put(graphs_ / (name + ".PIC"), Slurp(RealPic(kGraphs[i])));
      inputs_.push_back((graphs_ / (name + ".PIC")).string());
      const Outcome run =
          Pictool({"render", inputs_.back(), (alone_ / (name + ".png")).string(), "--size", "400x300"});
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }
  void TearDown() override {
    fs::permissions(out_, fs::perms::all);
    fs::remove_all(directory_);
  }

  Outcome Pictool(const std::vector<std::string>& arguments, const std::function<bool()>& prepare = {}) {
    return pictoolchild::Pictool(directory_, logs_, arguments, prepare);
  }

  std::vector<std::string> Batch(const std::vector<std::string>& files) const {
    std::vector<std::string> arguments{"render", "--out-dir", out_.string(), "--size", "400x300", "-j", "3"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
  }

  std::string Alone(const std::string& name) const { return Slurp(alone_ / name); }

  fs::path directory_, graphs_, out_, logs_, alone_;
  std::vector<std::string> inputs_;
};

TEST_F(PictoolBatchOutputsTest, ANameThatStandsIsTreatedAsRenderTreatsOut) {
  const fs::path victim = directory_ / "victim";
  Put(victim, "the user's own file");
  Put(out_ / "A.png", "an old picture");
  ASSERT_EQ(chmod((out_ / "A.png").c_str(), 0640), 0);
  ASSERT_EQ(symlink(victim.c_str(), (out_ / "B.png").c_str()), 0);
  Put(out_ / "C.png", "a picture kept");
  ASSERT_EQ(chmod((out_ / "C.png").c_str(), 0444), 0);
  fs::create_directory(out_ / "D.png");
  Put(out_ / "notes.txt", "the user's notes");

  const Outcome run = Pictool(Batch(inputs_));
  EXPECT_EQ(run.exitCode, 1);
  const std::string refusedC =
      "pictool: " + (out_ / "C.png").string() + ": cannot be written: Permission denied\n";
  const std::string refusedD =
      "pictool: " + (out_ / "D.png").string() + ": cannot be written: Is a directory\n";
  EXPECT_TRUE(run.err == refusedC + refusedD || run.err == refusedD + refusedC) << run.err;

  EXPECT_EQ(Slurp(out_ / "A.png"), Alone("A.png"));
  struct stat info {};
  ASSERT_EQ(stat((out_ / "A.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_FALSE(fs::is_symlink(out_ / "B.png"));
  EXPECT_EQ(Slurp(out_ / "B.png"), Alone("B.png"));
  EXPECT_EQ(Slurp(victim), "the user's own file");
  EXPECT_EQ(Slurp(out_ / "C.png"), "a picture kept");
  EXPECT_TRUE(fs::is_directory(out_ / "D.png"));
  EXPECT_EQ(Slurp(out_ / "E.png"), Alone("E.png"));
  EXPECT_EQ(Slurp(out_ / "notes.txt"), "the user's notes");
  EXPECT_EQ(Names(out_),
            (std::vector<std::string>{"A.png", "B.png", "C.png", "D.png", "E.png", "notes.txt"}));
  EXPECT_TRUE(fs::is_empty(out_ / "D.png"));
}

// An output that is an input, under any name: a hard link, a link, the
// input itself in the output folder. The others are drawn.
TEST_F(PictoolBatchOutputsTest, AnOutputThatIsAnInputIsRefused) {
  ASSERT_EQ(link(inputs_[0].c_str(), (out_ / "A.png").c_str()), 0);
  ASSERT_EQ(symlink(inputs_[1].c_str(), (out_ / "B.png").c_str()), 0);
  const fs::path itself = out_ / "P.png";
  fs::copy_file(inputs_[2], itself);
  const std::string graph = Slurp(inputs_[0]);
  const Outcome run = Pictool(Batch({inputs_[0], inputs_[1], itself.string(), inputs_[3]}));
  EXPECT_EQ(run.exitCode, 1);
  for (const char* name : {"A.png", "B.png", "P.png"}) {
    const std::string message = "pictool: " + (out_ / name).string() + ": is an input file\n";
    EXPECT_NE(run.err.find(message), std::string::npos) << name << ": " << run.err;
  }
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
  EXPECT_EQ(Slurp(inputs_[0]), graph);
  EXPECT_EQ(Slurp(out_ / "A.png"), graph);
  EXPECT_TRUE(fs::is_symlink(out_ / "B.png"));
  EXPECT_EQ(Slurp(itself), Slurp(RealPic(kGraphs[2])));
  EXPECT_EQ(Slurp(out_ / "D.png"), Alone("D.png"));
  EXPECT_EQ(Names(out_), (std::vector<std::string>{"A.png", "B.png", "D.png", "P.png"}));
}

// A folder that may be written but not listed: each name is then looked
// at as it is written, and every picture is as render writes it.
TEST_F(PictoolBatchOutputsTest, AFolderThatCannotBeListedIsWrittenAllTheSame) {
  Put(out_ / "A.png", "an old picture");
  std::function<bool()> prepare;
  if (geteuid() == 0) {
    // The superuser lists any folder: nobody, the folder's owner, may not.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody to be";
    ASSERT_EQ(chown(out_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown((out_ / "A.png").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    prepare = [nobody] {
      return setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
    };
  }
  ASSERT_EQ(chmod(out_.c_str(), 0300), 0);
  const Outcome run = Pictool(Batch(inputs_), prepare);
  ASSERT_NE(run.exitCode, 125) << "the child could not become nobody";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  fs::permissions(out_, fs::perms::all);
  for (const char* name : {"A.png", "B.png", "C.png", "D.png", "E.png"}) {
    EXPECT_EQ(Slurp(out_ / name), Alone(name)) << name;
  }
  EXPECT_EQ(Names(out_), (std::vector<std::string>{"A.png", "B.png", "C.png", "D.png", "E.png"}));
}

// Killed outright while it draws, with no handler to run: the pictures
// being written have no names yet, and nothing but whole pictures stays.
TEST_F(PictoolBatchOutputsTest, AKilledBatchLeavesOnlyWholePictures) {
  const int probe = open(out_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "the folder's file system makes no unnamed files";
  close(probe);
  std::vector<std::string> files;
  for (int copy = 0; copy < 60; ++copy) {
    const fs::path graph = graphs_ / ("G" + std::to_string(copy) + ".PIC");
    fs::copy_file(RealPic("DISK1988_DIFFAFT.PIC"), graph);
    files.push_back(graph.string());
  }
  std::vector<std::string> arguments{"render", "--out-dir", out_.string(), "--size", "6000x4000", "-j", "4"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const pid_t pid = pictoolchild::Start(directory_, logs_, arguments);
  bool begun = false;
  for (int i = 0; i < 6000 && !begun; ++i) {
    begun = !fs::is_empty(out_);
    if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(begun) << "the batch wrote nothing";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  const Outcome run = pictoolchild::Wait(pid, logs_);
  EXPECT_EQ(run.signal, SIGKILL);
  const std::vector<std::string> names = Names(out_);
  EXPECT_LT(names.size(), files.size()) << "the kill came after the batch";
  for (const std::string& name : names) {
    ASSERT_NE(name.front(), '.') << name << " was left behind";
    const std::string bytes = Slurp(out_ / name);
    ASSERT_GE(bytes.size(), 12u) << name;
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12)) << name;
  }
}

}  // namespace
