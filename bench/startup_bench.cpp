// Start-up to exit of `pictool render` on a small graph, as a batch user
// meets it: one process per file; and the same beside a bare Qt program
// that only starts Qt as pictool does and exits (bare_qt), in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// The time is pictool's; bare_qt_ms is the bare program's, taken in turn
// with it, and ratio is pictool's time over the bare program's.
void BM_PictoolRenderAgainstBareQt(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  double pictool = 0, bare = 0;
  for (auto _ : state) {
    const double bareSeconds = bench::RunSeconds({kBareQt});
    std::remove(kOutput.c_str());
    const double pictoolSeconds = bench::RunSeconds({kPictool, "render", kInput, kOutput});
    if (bareSeconds < 0 || pictoolSeconds < 0) {
      state.SkipWithError("a program failed");
      break;
    }
    bare += bareSeconds;
    pictool += pictoolSeconds;
    state.SetIterationTime(pictoolSeconds);
  }
  if (bare > 0) {
    state.counters["bare_qt_ms"] = 1000 * bare / static_cast<double>(state.iterations());
    state.counters["ratio"] = pictool / bare;
  }
}
BENCHMARK(BM_PictoolRenderAgainstBareQt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
