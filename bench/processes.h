// Programs run as a user runs them, one process each, timed from start to
// exit.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The seconds from the start of arguments[0] (looked up in PATH when it
// holds no slash) to its exit, standard input read from input when one is
// named and standard output and error thrown away; a negative number when
// it could not start or did not exit with 0.
inline double RunSeconds(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The middle of times, which the other processes of a busy machine move
// less than they move the mean.
inline double Median(std::vector<double> times) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// The cores this process may run on, as nproc counts them.
inline int Cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return CPU_COUNT(&cores);
}

// The machine's load over the last minute, as uptime gives it; the other
// processes of a shared machine move every time taken on it.
inline double Load() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// A folder of the run's own under TMPDIR (or /tmp where it is not set),
// gone with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/korvelt-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One side of a comparison: the seconds of one run, negative when it failed.
using Side = std::function<double()>;

// Runs the two sides in turn, one of each per iteration (A B A B ...), so
// that the load of the machine as it drifts falls on both alike. The time
// of the iteration is first's; the counters give each side's median in
// milliseconds (firstName_ms, secondName_ms), ratio as the median of the
// pairwise ratios second / first, and the load before and after. false,
// with the benchmark skipped, when a run failed.
inline bool Interleave(benchmark::State& state, const std::string& firstName, const Side& first,
                       const std::string& secondName, const Side& second) {
  std::vector<double> firstTimes, secondTimes, ratios;
  const double loadBefore = Load();
  for (auto _ : state) {
    const double a = first();
    const double b = a < 0 ? -1 : second();
    if (a < 0 || b < 0) {
      state.SkipWithError(((a < 0 ? firstName : secondName) + " failed").c_str());
      return false;
    }
    firstTimes.push_back(a);
    secondTimes.push_back(b);
    ratios.push_back(b / a);
    state.SetIterationTime(a);
  }
  state.counters[firstName + "_ms"] = 1000 * Median(firstTimes);
  state.counters[secondName + "_ms"] = 1000 * Median(secondTimes);
  state.counters["ratio"] = Median(ratios);
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = Load();
  return true;
}

}  // namespace bench
