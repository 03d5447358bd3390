// pictool (or the program) started as a child process of the test, with
// what the child is to be before it starts (another user, limits, a folder
// of its own) done between fork and exec: its exit status or signal, and
// what it wrote to standard output and standard error (each a file of the
// test's folder).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pictoolchild {

struct Outcome {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;     // the signal that ended it, 0 for none
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts program (a path) with arguments in folder, prepare run in the
// child first (it returns false when the child cannot be made so: exit
// code 125).
inline pid_t StartProgram(const std::string& program, const std::filesystem::path& folder,
                          const std::filesystem::path& logs, const std::vector<std::string>& arguments,
                          const std::function<bool()>& prepare = {}) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = (logs / "stdout.txt").string(), err = (logs / "stderr.txt").string();
  pid_t pid = fork();
  if (pid == 0) {
    int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (outFd < 0 || errFd < 0) _exit(126);
    dup2(outFd, 1);
    dup2(errFd, 2);
    close(outFd);
    close(errFd);
    // Only the three standard descriptors go to pictool, as from a shell.
    close_range(3, ~0u, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (prepare && !prepare()) _exit(125);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// pictool, started as StartProgram starts a program.
inline pid_t Start(const std::filesystem::path& folder, const std::filesystem::path& logs,
                   const std::vector<std::string>& arguments, const std::function<bool()>& prepare = {}) {
  return StartProgram(std::string(KORVELT_BIN_DIR) + "/pictool", folder, logs, arguments, prepare);
}

inline Outcome Wait(pid_t pid, const std::filesystem::path& logs) {
  Outcome run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  run.out = Slurp(logs / "stdout.txt");
  run.err = Slurp(logs / "stderr.txt");
  return run;
}

// The files in the tree below folder as they stand now; one that goes
// while they are counted may or may not count.
inline std::size_t FilesBelow(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind;
    count += entry->is_regular_file(kind) ? 1 : 0;
  }
  return count;
}

// Waits until the tree below folder holds more than count files; false
// when pid ended first or a minute has gone by.
inline bool WaitForFilesBelow(pid_t pid, const std::filesystem::path& folder, std::size_t count) {
  for (int i = 0; i < 60000; ++i) {
    if (FilesBelow(folder) > count) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    usleep(1000);
  }
  return false;
}

// What folder holds, but for the runtime folder that Qt makes under TMPDIR
// where the session has none (runtime-USER), meant to last.
inline std::vector<std::string> LeftIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("runtime-", 0) != 0) names.push_back(name);
  }
  return names;
}

inline Outcome Pictool(const std::filesystem::path& folder, const std::filesystem::path& logs,
                       const std::vector<std::string>& arguments, const std::function<bool()>& prepare = {}) {
  return Wait(Start(folder, logs, arguments, prepare), logs);
}

}  // namespace pictoolchild
