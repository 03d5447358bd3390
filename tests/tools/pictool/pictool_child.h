// pictool started as a child of the test under the system's limits that a
// user may set (ulimit -v, ulimit -n, the cores it may run on), in a folder
// of the test's own, with how it ended and what it wrote.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pictool_child {

struct Limits {
  std::optional<rlim_t> memory;       // RLIMIT_AS, in bytes
  std::optional<rlim_t> descriptors;  // RLIMIT_NOFILE
  int cores = 0;                      // run on the first N cores only (0: as the test runs)
};

struct Run {
  int exitCode = -1;  // -1 when the child did not exit on its own
  int signal = 0;     // the signal that ended it, if one did
  std::string out, err;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs pictool with arguments in folder; while it runs, watch (when given)
// is called with its process id again and again. Standard output and error
// go to files beside folder, so that the folder holds only what pictool
// leaves in it.
inline Run Pictool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const Limits& limits = {}, const std::function<void(pid_t)>& watch = {}) {
  std::vector<std::string> words{std::string(KORVELT_BIN_DIR) + "/pictool"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string outPath = folder.string() + ".stdout", errPath = folder.string() + ".stderr";
  const std::string where = folder.string();
  cpu_set_t cores;
  CPU_ZERO(&cores);
  for (int i = 0; i < limits.cores; ++i) CPU_SET(i, &cores);

  Run run;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls from here to the program.
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(125);
    close_range(3, ~0U, 0);
    if (chdir(where.c_str()) != 0) _exit(126);
    if (limits.cores > 0) sched_setaffinity(0, sizeof cores, &cores);
    if (limits.memory) {
      struct rlimit limit = {*limits.memory, *limits.memory};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.descriptors) {
      struct rlimit limit = {*limits.descriptors, *limits.descriptors};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    for (;;) {
      const pid_t ended = waitpid(pid, &status, watch ? WNOHANG : 0);
      if (ended == pid || ended < 0) break;
      watch(pid);
      usleep(1000);
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pictool_child
