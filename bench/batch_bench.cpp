// How render --out-dir scales with the cores: the 13 real graphs 80 times
// over under names of their own (1 040 files) through one `pictool render
// --out-dir DIR -j N`, with one thread for every core the benchmark may run
// on, against -j 1 on the same files, at the viewer's size and as thumbnails
// (--fit 128). The two sides run in turn (bench::Interleave), each into a
// new, empty folder; ratio is the median of the pairwise ratios, -j 1's time
// over that of all cores, so that it reads as the speed-up. The iteration's
// time is the batch on all cores.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

namespace fs = std::filesystem;

const std::string kPictool = KORVELT_BIN_DIR "/pictool";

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
  bench::Interleave(
      state, "all_cores",
      [&] {
        fresh();
        return bench::RunSeconds(allCores);
      },
      "one_core",
      [&] {
        fresh();
        return bench::RunSeconds(oneCore);
      });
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
