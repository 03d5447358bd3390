// Start-up to exit of pictool's one-file commands, as a script or a
// thumbnailer meets them, one process per file, each beside its floor taken
// in the same run, in turn (A B A B ...): --version, the dump and the
// compiler of a real graph against /bin/true, which does nothing; render of
// the graph into a PNG and an SVG file against bare_qt, a program that
// starts Qt as pictool does and saves a small PNG file. Every file goes into
// a folder under TMPDIR, which is also the runtime folder of both sides.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

const std::string kPictool = KORVELT_BIN_DIR "/pictool";
const std::string kBareQt = KORVELT_BIN_DIR "/bare_qt";
const std::string kTrue = "/bin/true";
const std::string kInput = KORVELT_TEST_DATA "/realpic/DISK1988_LINEAR.PIC";

// A run's folder, the runtime folder of the programs started in it: Qt
// asks for one, and neither side should make its own.
class RunFolder {
 public:
  RunFolder() : folder_("startup-bench") {
    if (!folder_.Made()) return;
    const std::string runtime = Path("runtime");
    made_ = ::mkdir(runtime.c_str(), 0700) == 0;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  bool Made() const { return made_; }
  std::string Path(const char* name) const { return (folder_.Path() / name).string(); }

 private:
  bench::TempFolder folder_;
  bool made_ = false;
};

// One run of a program that writes output, into a new file as a batch of
// new pictures writes them.
double Writing(const std::vector<std::string>& arguments, const std::string& output) {
  std::remove(output.c_str());
  return bench::RunSeconds(arguments);
}

void BM_PictoolRenderSmallGraphToPng(benchmark::State& state) {
  const RunFolder folder;
  const std::string output = folder.Path("graph.png");
  for (auto _ : state) {
    const double seconds = folder.Made() ? Writing({kPictool, "render", kInput, output}, output) : -1;
    if (seconds < 0) {
      state.SkipWithError("pictool render failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_PictoolRenderSmallGraphToPng)->Unit(benchmark::kMillisecond)->UseManualTime();

// The time is /bin/true's; true_ms and pictool_ms are the medians, ratio
// the median of the pairwise ratios pictool / true.
void BM_PictoolVersionAgainstTrue(benchmark::State& state) {
  const RunFolder folder;
  if (!folder.Made()) return state.SkipWithError("no temporary folder");
  bench::Interleave(
      state, "true", [] { return bench::RunSeconds({kTrue}); }, "pictool",
      [] { return bench::RunSeconds({kPictool, "--version"}); });
}
BENCHMARK(BM_PictoolVersionAgainstTrue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_PictoolDumpAgainstTrue(benchmark::State& state) {
  const RunFolder folder;
  if (!folder.Made()) return state.SkipWithError("no temporary folder");
  const std::string listing = folder.Path("graph.prn");
  bench::Interleave(
      state, "true", [] { return bench::RunSeconds({kTrue}); }, "pictool",
      [&] { return Writing({kPictool, "dump", kInput, listing}, listing); });
}
BENCHMARK(BM_PictoolDumpAgainstTrue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_PictoolCompileAgainstTrue(benchmark::State& state) {
  const RunFolder folder;
  const std::string listing = folder.Path("graph.prn");
  const std::string graph = folder.Path("graph.pic");
  if (!folder.Made() || bench::RunSeconds({kPictool, "dump", kInput, listing}) < 0)
    return state.SkipWithError("no listing to compile");
  bench::Interleave(
      state, "true", [] { return bench::RunSeconds({kTrue}); }, "pictool",
      [&] { return Writing({kPictool, "compile", listing, graph}, graph); });
}
BENCHMARK(BM_PictoolCompileAgainstTrue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// The time is the bare program's; bare_qt_ms and pictool_ms are the
// medians, ratio the median of the pairwise ratios pictool / bare program.
// The argument picks the picture: 0 a PNG file, 1 an SVG file; and the
// second whether the bare program ends as a Qt program ends (0) or at once,
// as pictool ends (1).
void BM_PictoolRenderAgainstBareQt(benchmark::State& state) {
  const RunFolder folder;
  if (!folder.Made()) return state.SkipWithError("no temporary folder");
  const std::string picture = folder.Path(state.range(0) == 0 ? "graph.png" : "graph.svg");
  const std::string small = folder.Path("small.png");
  std::vector<std::string> bare{kBareQt, small};
  if (state.range(1) == 1) bare.push_back("--end-at-once");
  bench::Interleave(
      state, "bare_qt", [&] { return Writing(bare, small); }, "pictool",
      [&] { return Writing({kPictool, "render", kInput, picture}, picture); });
}
BENCHMARK(BM_PictoolRenderAgainstBareQt)
    ->ArgNames({"svg", "bare_ends_at_once"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
