// Start-up to exit of `pictool render` on a small graph, as a batch user
// meets it: one process per file; and the same beside a bare Qt program
// that only starts Qt as pictool does and exits (bare_qt), the two run in
// turn in one run. The picture goes into a folder under TMPDIR.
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

void BM_PictoolRenderSmallGraphToPng(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder folder("startup-bench");
  const std::string output = (folder.Path() / "graph.png").string();
  for (auto _ : state) {
    std::remove(output.c_str());  // a new file, as a batch of new pictures writes them
    const double seconds = folder.Made() ? bench::RunSeconds({kPictool, "render", kInput, output}) : -1;
    if (seconds < 0) {
      state.SkipWithError("pictool render failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_PictoolRenderSmallGraphToPng)->Unit(benchmark::kMillisecond)->UseManualTime();

// The time is the bare program's; pictool_ms and bare_qt_ms are the
// medians, ratio the median of the pairwise ratios pictool / bare program.
void BM_PictoolRenderAgainstBareQt(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder folder("startup-bench");
  if (!folder.Made()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string output = (folder.Path() / "graph.png").string();
  bench::Interleave(
      state, "bare_qt", [] { return bench::RunSeconds({kBareQt}); }, "pictool",
      [&] {
        std::remove(output.c_str());
        return bench::RunSeconds({kPictool, "render", kInput, output});
      });
}
BENCHMARK(BM_PictoolRenderAgainstBareQt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
