// ShellExecute: how a program is found, what it is given, and the numbers it
// returns. The programs started are the recorder ArgvRecorder, built beside
// this test, and copies of it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell/shell.h"
#include "platform/shell/show_hint.h"

namespace {

namespace fs = std::filesystem;

class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelt-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = fs::canonical(pattern);
    record_ = directory_ / "record.txt";
    setenv("KORVELT_ARGV_RECORD", record_.c_str(), 1);
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    previous_ = fs::current_path();
    fs::create_directory(directory_ / "work");
    fs::current_path(directory_ / "work");
  }
  void TearDown() override {
    fs::current_path(previous_);
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(directory_);
  }

  // Puts a copy of the recorder into a folder of PATH under the name given.
  void InstallOnPath(const std::string& name, fs::perms permissions = fs::perms::owner_all) {
    fs::create_directories(directory_ / "bin");
    fs::copy_file(fs::path(KORVELT_BIN_DIR) / "ArgvRecorder", directory_ / "bin" / name);
    fs::permissions(directory_ / "bin" / name, permissions);
    setenv("PATH", (directory_ / "bin").c_str(), 1);
  }

  // The recorder's lines: its working directory, then its arguments. Waits
  // for the started program to write them.
  std::vector<std::string> Recorded() {
    for (int i = 0; i < 1000 && !fs::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(record_);
    return lines;
  }

  fs::path directory_;
  fs::path record_;
  fs::path previous_;
  std::string oldPath_;
};

TEST_F(ShellExecuteTest, ParametersReachTheProgramAsSeparateWordsOfData) {
  const char* parameters = "PIC.PRN  a;b $(touch${IFS}pwned) `touch x` |cat >out 'q' \"r s\" && *";
  UINT result = ShellExecute(nullptr, "open", "ARGVRECORDER.EXE", parameters, nullptr, SW_SHOWMAXIMIZED);
  EXPECT_GE(result, 33u);
  EXPECT_EQ(Recorded(),
            (std::vector<std::string>{(directory_ / "work").string(), "PIC.PRN", "a;b", "$(touch${IFS}pwned)",
                                      "`touch", "x`", "|cat", ">out", "'q'", "\"r", "s\"", "&&", "*"}));
  EXPECT_TRUE(fs::is_empty(directory_ / "work"));
}

TEST_F(ShellExecuteTest, NoParametersGiveNoArguments) {
  EXPECT_GE(ShellExecute(nullptr, "open", "ArgvRecorder", nullptr, nullptr, SW_SHOWNORMAL), 33u);
  EXPECT_EQ(Recorded().size(), 1u);
  EXPECT_GE(ShellExecute(nullptr, nullptr, "ArgvRecorder", "   ", nullptr, SW_SHOWNORMAL), 33u);
  EXPECT_EQ(Recorded().size(), 1u);
}

TEST_F(ShellExecuteTest, NamesAreFoundWithAndWithoutExeAndWithoutRegardToCase) {
  InstallOnPath("MyEdit");
  InstallOnPath("Tool.Exe");
  struct Case {
    const char* name;
    UINT expected;  // 33: started
  } cases[] = {
      {"argvrecorder", 33},
      {"ARGVRECORDER.EXE", 33},
      {"ArgvRecorder.exe", 33},
      {"MYEDIT.EXE", 33},
      {"myedit", 33},
      {"MyEdit", 33},
      {"TOOL", 33},
      {"tool.exe", 33},
      {"MYEDI", 2},
      {"MYEDIT.COM", 2},
      {"NO_SUCH_PROGRAM.EXE", 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    UINT result = ShellExecute(nullptr, "open", c.name, "x", nullptr, SW_SHOWNORMAL);
    if (c.expected == 33) {
      EXPECT_GE(result, 33u) << c.name;
      EXPECT_EQ(Recorded().size(), 2u) << c.name;
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
    }
  }
}

TEST_F(ShellExecuteTest, ProgramPathsAreLookedForThereOnly) {
  InstallOnPath("MyEdit");
  std::string inBin = (directory_ / "bin" / "MYEDIT.EXE").string();
  EXPECT_GE(ShellExecute(nullptr, "open", inBin.c_str(), "p", nullptr, SW_SHOWNORMAL), 33u);
  EXPECT_EQ(Recorded().size(), 2u);
  std::string elsewhere = (directory_ / "work" / "MyEdit").string();
  EXPECT_EQ(ShellExecute(nullptr, "open", elsewhere.c_str(), "p", nullptr, SW_SHOWNORMAL), 2u);
  std::string noFolder = (directory_ / "nothing" / "MyEdit").string();
  EXPECT_EQ(ShellExecute(nullptr, "open", noFolder.c_str(), "p", nullptr, SW_SHOWNORMAL), 3u);
}

TEST_F(ShellExecuteTest, ProgramsThatMayNotRunAreRefused) {
  InstallOnPath("plain.exe", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ShellExecute(nullptr, "open", "PLAIN.EXE", "", nullptr, SW_SHOWNORMAL), 5u);
  std::ofstream(directory_ / "bin" / "junk") << "no program at all\n";
  fs::permissions(directory_ / "bin" / "junk", fs::perms::owner_all);
  EXPECT_EQ(ShellExecute(nullptr, "open", "junk", "", nullptr, SW_SHOWNORMAL), 11u);
  EXPECT_EQ(ShellExecute(nullptr, "print", "ArgvRecorder", "", nullptr, SW_SHOWNORMAL), 31u);
}

TEST_F(ShellExecuteTest, WorkingDirectoryIsTheOneGivenWhenItExists) {
  fs::create_directory(directory_ / "Docs");
  std::string docs = (directory_ / "Docs").string();
  EXPECT_GE(ShellExecute(nullptr, "open", "ArgvRecorder", "", docs.c_str(), SW_SHOWNORMAL), 33u);
  EXPECT_EQ(Recorded().at(0), docs);

  std::string missing = (directory_ / "missing").string();
  EXPECT_GE(ShellExecute(nullptr, "open", "ArgvRecorder", "", missing.c_str(), SW_SHOWNORMAL), 33u);
  EXPECT_EQ(Recorded().at(0), (directory_ / "work").string());

  std::ofstream(directory_ / "afile") << "x";
  std::string file = (directory_ / "afile").string();
  EXPECT_EQ(ShellExecute(nullptr, "open", "ArgvRecorder", "", file.c_str(), SW_SHOWNORMAL), 3u);
}

TEST_F(ShellExecuteTest, BundledEditorStandsForWriteAndNotepad) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::ofstream(directory_ / "work" / "PIC.PRN") << "END;\r\n";
  for (const char* name : {"WRITE.EXE", "NOTEPAD.EXE", "write"}) {
    ASSERT_GE(ShellExecute(nullptr, "open", name, "PIC.PRN", nullptr, SW_SHOWMAXIMIZED), 33u) << name;
    long pid = LastShellExecuteProcess();
    std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename().string();
    EXPECT_TRUE(exe == "write" || exe == "notepad") << name << " " << exe;
    kill(static_cast<pid_t>(pid), SIGTERM);
  }
}

// The show command reaches the program as its start-up hint, in place of a
// hint that we were given ourselves; its command line stays as it was.
TEST_F(ShellExecuteTest, ShowCommandReachesTheProgramAsItsStartUpHint) {
  InstallOnPath("ArgvRecorder");
  setenv(SHOW_HINT_VARIABLE, "hidden", 1);
  const std::string showRecord = (directory_ / "show.txt").string();
  setenv("KORVELT_SHOW_RECORD", showRecord.c_str(), 1);
  struct Case {
    int showCommand;
    const char* word;
  } cases[] = {
      {SW_SHOWMAXIMIZED, "maximized"},
      {SW_SHOWMINIMIZED, "minimized"},
      {SW_MINIMIZE, "minimized"},
      {SW_SHOWMINNOACTIVE, "minimized"},
      {SW_SHOWNORMAL, "normal"},
      {SW_SHOW, "normal"},
      {SW_RESTORE, "normal"},
      {SW_HIDE, "hidden"},
      {42, "normal"},
  };
  for (const Case& c : cases) {
    ASSERT_GE(ShellExecute(nullptr, "open", "ArgvRecorder", "PIC.PRN", nullptr, c.showCommand), 33u);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{(directory_ / "work").string(), "PIC.PRN"}));
    std::ifstream in(showRecord);
    std::string word((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(word, c.word) << c.showCommand;
    fs::remove(showRecord);
  }
  unsetenv(SHOW_HINT_VARIABLE);
  unsetenv("KORVELT_SHOW_RECORD");
}

TEST(ShowHintTest, TheWordsOfTheHintReadBackAsTheirShowing) {
  struct Case {
    const char* value;
    ShowHint hint;
  } cases[] = {
      {"maximized", ShowHint::Maximized}, {"minimized", ShowHint::Minimized}, {"normal", ShowHint::Normal},
      {"hidden", ShowHint::Hidden},       {nullptr, ShowHint::None},          {"", ShowHint::None},
      {"MAXIMIZED", ShowHint::None},      {"maximized ", ShowHint::None},     {"3", ShowHint::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadShowHint(c.value), c.hint) << (c.value ? c.value : "(unset)");
  for (int command = 0; command <= 10; ++command) {
    EXPECT_NE(ReadShowHint(ShowHintWord(command)), ShowHint::None) << command;
  }
}

// Pic2Prn starts the editor maximized: the editor's process is given the hint.
TEST_F(ShellExecuteTest, TheBundledEditorIsToldToShowItselfMaximized) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::ofstream(directory_ / "work" / "PIC.PRN") << "END;\r\n";
  ASSERT_GE(ShellExecute(nullptr, "open", "WRITE.EXE", "PIC.PRN", nullptr, SW_SHOWMAXIMIZED), 33u);
  long pid = LastShellExecuteProcess();
  // The new program's environment shows only once its exec has set it up.
  std::vector<std::string> variables;
  for (int i = 0; i < 500 && variables.empty(); ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');) variables.push_back(variable);
    if (variables.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_EQ(std::count(variables.begin(), variables.end(), "KORVELT_SHOW=maximized"), 1);
}

// What ShellExecute would start, found without starting it, and whether it
// is the bundled editor: only the accessories that stand for WRITE.EXE and
// NOTEPAD.EXE are, whatever else bears their names.
TEST_F(ShellExecuteTest, FindsTheProgramItWouldStartAndKnowsTheBundledEditor) {
  InstallOnPath("notepad.exe");
  const struct {
    const char* name;
    bool found;
    bool bundled;
  } cases[] = {
      {"WRITE.EXE", true, true},     {"write", true, true},    {"NOTEPAD.EXE", true, true},
      {"ArgvRecorder", true, false}, {"/bin/sh", true, false}, {"NO_SUCH_EDITOR.EXE", false, false},
  };
  for (const auto& c : cases) {
    const std::string program = ShellFindProgram(c.name);
    EXPECT_EQ(!program.empty(), c.found) << c.name;
    if (program.empty()) continue;
    EXPECT_EQ(program[0], '/') << c.name;
    EXPECT_EQ(ShellIsBundledEditor(program), c.bundled) << c.name << " " << program;
  }
  // The copy on PATH under the editor's name is no bundled editor.
  EXPECT_FALSE(ShellIsBundledEditor((directory_ / "bin" / "notepad.exe").string()));
  EXPECT_EQ(ShellFindProgram(""), "");
}

// Installed, the program sits in PREFIX/bin beside the system's commands
// (/usr/bin/write is no editor) and its accessories in PREFIX/lib/korvelt.
// The probe stands for the program: a copy of ShellProbe in PREFIX/bin.
TEST_F(ShellExecuteTest, InstalledAccessoriesComeBeforeTheProgramsOwnFolder) {
  fs::path prefix = directory_ / "some" / "prefix";
  fs::create_directories(prefix / "bin");
  fs::copy_file(fs::path(KORVELT_BIN_DIR) / "ShellProbe", prefix / "bin" / "korvelt");
  // The system's "write" beside the program: it only says it ran, and the
  // record appears whole, as the recorder's does.
  std::ofstream(prefix / "bin" / "write")
      << "#!/bin/sh\necho other-write > \"$KORVELT_ARGV_RECORD.partial\"\n"
         "/bin/mv \"$KORVELT_ARGV_RECORD.partial\" \"$KORVELT_ARGV_RECORD\"\n";
  fs::permissions(prefix / "bin" / "write", fs::perms::owner_all);
  InstallOnPath("MyEdit");

  auto probe = [&](const char* name) {
    std::string command = (prefix / "bin" / "korvelt").string() + " " + name + " PIC.PRN";
    std::FILE* pipe = popen(command.c_str(), "r");
    char line[32] = "";
    if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
    if (pipe != nullptr) pclose(pipe);
    return std::string(line);
  };
  std::vector<std::string> accessory{(directory_ / "work").string(), "PIC.PRN"};

  // Without the accessories' folder the program's own folder serves.
  EXPECT_EQ(probe("WRITE.EXE"), "33\n");
  EXPECT_EQ(Recorded(), std::vector<std::string>{"other-write"});

  fs::create_directories(prefix / "lib" / "korvelt");
  fs::copy_file(fs::path(KORVELT_BIN_DIR) / "ArgvRecorder", prefix / "lib" / "korvelt" / "write");
  for (const char* name : {"WRITE.EXE", "write", "Write"}) {
    EXPECT_EQ(probe(name), "33\n") << name;
    EXPECT_EQ(Recorded(), accessory) << name;
  }
  // A program of the user's own is still found on PATH.
  EXPECT_EQ(probe("MYEDIT.EXE"), "33\n");
  EXPECT_EQ(Recorded(), accessory);

  // The installation moved elsewhere as a whole still finds its own.
  fs::path moved = directory_ / "moved";
  fs::rename(prefix, moved);
  prefix = moved;
  EXPECT_EQ(probe("WRITE.EXE"), "33\n");
  EXPECT_EQ(Recorded(), accessory);
}

TEST_F(ShellExecuteTest, FinishedProgramsLeaveNoZombie) {
  ASSERT_GE(ShellExecute(nullptr, "open", "ArgvRecorder", "", nullptr, SW_SHOWNORMAL), 33u);
  long pid = LastShellExecuteProcess();
  ASSERT_GT(pid, 0);
  Recorded();
  fs::path proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 1000 && fs::exists(proc); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(proc));
}

}  // namespace
