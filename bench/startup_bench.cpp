// Start-up to exit of `pictool render` on a small graph, as a batch user
// meets it: one process per file; and the same beside a bare Qt program
// that only starts Qt as pictool does and exits (bare_qt), in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

const std::string kPictool = KORVELT_BIN_DIR "/pictool";
const std::string kBareQt = KORVELT_BIN_DIR "/bare_qt";
const std::string kInput = KORVELT_TEST_DATA "/realpic/DISK1988_LINEAR.PIC";
const std::string kOutput = "/tmp/korvelt-bench-startup.png";

void BM_PictoolRenderSmallGraphToPng(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (auto _ : state) {
    std::remove(kOutput.c_str());  // a new file, as a batch of new pictures writes them
    const double seconds = bench::RunSeconds({kPictool, "render", kInput, kOutput});
    if (seconds < 0) {
      state.SkipWithError("pictool render failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_PictoolRenderSmallGraphToPng)->Unit(benchmark::kMillisecond)->UseManualTime();

// The time is pictool's; bare_qt_ms is the bare program's median, taken in
// the same run, and ratio pictool's median time over the bare program's.
void BM_PictoolRenderAgainstBareQt(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<double> pictool, bare;
  for (auto _ : state) {
    std::remove(kOutput.c_str());
    const double seconds = bench::RunSeconds({kPictool, "render", kInput, kOutput});
    if (seconds < 0) {
      state.SkipWithError("pictool render failed");
      return;
    }
    pictool.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  for (std::size_t i = 0; i < pictool.size(); ++i) {
    const double seconds = bench::RunSeconds({kBareQt});
    if (seconds < 0) {
      state.SkipWithError("bare_qt failed");
      return;
    }
    bare.push_back(seconds);
  }
  state.counters["pictool_ms"] = 1000 * bench::Median(pictool);
  state.counters["bare_qt_ms"] = 1000 * bench::Median(bare);
  state.counters["ratio"] = bench::Median(pictool) / bench::Median(bare);
}
BENCHMARK(BM_PictoolRenderAgainstBareQt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
