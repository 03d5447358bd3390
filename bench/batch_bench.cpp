// How render --out-dir scales with the cores: the 13 real graphs 80 times
// over under names of their own (1 040 files) through one `pictool render
// --out-dir DIR -j N`, with one thread for every core the benchmark may run
// on, against -j 1 on the same files, at the viewer's size and as thumbnails
// (--fit 128). The two sides run in turn (bench::Interleave), each into a
// new, empty folder; ratio is the median of the pairwise ratios, -j 1's time
// over that of all cores, so that it reads as the speed-up. The iteration's
// time is the batch on all cores.
//
// On a machine shared with other work the batch gets fewer cores than it
// has threads: the CPU time of each side (user and system, *_cpu_ms) and
// all_cores_used, the batch's CPU time over its time, say how many it got,
// and cpu_growth, how much more CPU time the same pictures took on all
// cores than on one (threads waiting on each other spin or share caches).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

namespace fs = std::filesystem;

const std::string kPictool = KORVELT_BIN_DIR "/pictool";

// The seconds from start to exit of a run, as bench::RunSeconds gives them,
// and the CPU seconds that the run's processes took meanwhile.
double RunCounted(const std::vector<std::string>& arguments, std::vector<double>* cpu) {
  auto used = [] {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = used();
  const double seconds = bench::RunSeconds(arguments);
  cpu->push_back(used() - before);
  return seconds;
}

// The real graphs, copies times over, into folder; their names.
std::vector<std::string> RealGraphs(const fs::path& folder, int copies) {
  std::vector<std::string> names;
  fs::create_directories(folder);
  for (int copy = 1; copy <= copies; ++copy) {
    for (const auto& entry : fs::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
      if (entry.path().extension() != ".PIC") continue;
      const fs::path graph = folder / (entry.path().stem().string() + "_" + std::to_string(copy) + ".PIC");
      fs::copy_file(entry.path(), graph);
      names.push_back(graph.string());
    }
  }
  return names;
}

// state.range(0): 0 for the viewer's size, else the side of --fit.
void BM_BatchOnAllCoresAgainstOne(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder temp("batch-bench");
  if (!temp.Made()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path out = temp.Path() / "out";
  const std::vector<std::string> graphs = RealGraphs(temp.Path() / "graphs", 80);
  auto command = [&](int jobs) {
    std::vector<std::string> arguments = {kPictool,     "render", "--out-dir",
                                          out.string(), "-j",     std::to_string(jobs)};
    if (state.range(0) > 0) {
      arguments.push_back("--fit");
      arguments.push_back(std::to_string(state.range(0)));
    }
    arguments.insert(arguments.end(), graphs.begin(), graphs.end());
    return arguments;
  };
  const std::vector<std::string> allCores = command(bench::Cores()), oneCore = command(1);
  // Each run into new files: a picture that replaces one is synced to the
  // disk before its rename, and a folder that already holds the names is
  // the other way of the batch.
  auto fresh = [&out] {
    fs::remove_all(out);
    fs::create_directories(out);
  };
  state.counters["files"] = static_cast<double>(graphs.size());
  state.counters["cores"] = bench::Cores();
  std::vector<double> allCpu, oneCpu, allTimes;
  const bool ran = bench::Interleave(
      state, "all_cores",
      [&] {
        fresh();
        allTimes.push_back(RunCounted(allCores, &allCpu));
        return allTimes.back();
      },
      "one_core",
      [&] {
        fresh();
        return RunCounted(oneCore, &oneCpu);
      });
  if (!ran) return;
  std::vector<double> used;
  for (std::size_t i = 0; i < allCpu.size(); ++i) used.push_back(allCpu[i] / allTimes[i]);
  state.counters["all_cores_cpu_ms"] = 1000 * bench::Median(allCpu);
  state.counters["one_core_cpu_ms"] = 1000 * bench::Median(oneCpu);
  state.counters["all_cores_used"] = bench::Median(used);
  state.counters["cpu_growth"] = bench::Median(allCpu) / bench::Median(oneCpu);
}
BENCHMARK(BM_BatchOnAllCoresAgainstOne)
    ->ArgName("fit")
    ->Arg(0)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(11);

}  // namespace

BENCHMARK_MAIN();
