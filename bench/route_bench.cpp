// pictool beside the other routes a user has to the same pictures, each
// measured in the same run as pictool, as a ratio of median times:
//  - one graph of 6 400 records (2 000 filled polygons, 2 000 lines, 200
//    labels) into a PNG file, against rsvg-convert on pictool's own SVG of
//    the graph;
//  - the 13 real graphs 80 times over under names of their own (1 040
//    files), through `pictool render --out-dir` against one `pictool
//    render` per file under `xargs -P$(nproc)`.
// The two sides run in turn (bench::Interleave); ratio is the median of the
// pairwise ratios, the other route's time over pictool's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_graphs.h"
#include "bench/processes.h"

namespace {

namespace fs = std::filesystem;

const std::string kPictool = KORVELT_BIN_DIR "/pictool";

// The time is pictool's; rsvg_ms is rsvg-convert's median.
void BM_SixThousandRecordsAgainstRsvg(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder temp("route-bench");
  const fs::path& folder = temp.Path();
  const std::string graph = (folder / "GRAPH.PIC").string(), svg = (folder / "graph.svg").string();
  const std::string png = (folder / "pictool.png").string(), rsvgPng = (folder / "rsvg.png").string();
  if (!temp.Made() || !bench::WriteGraph(graph, bench::PolygonsLinesAndLabels()) ||
      bench::RunSeconds({kPictool, "render", graph, svg}) < 0) {
    state.SkipWithError("no graph or no SVG of it");
    return;
  }
  if (bench::RunSeconds({"rsvg-convert", "--version"}) < 0) {
    state.SkipWithError("rsvg-convert is not installed (librsvg2-bin)");
    return;
  }
  // Each run writes a new file: pictool syncs a file it replaces before
  // the rename.
  bench::Interleave(
      state, "pictool",
      [&] {
        fs::remove(png);
        return bench::RunSeconds({kPictool, "render", graph, png});
      },
      "rsvg",
      [&] {
        fs::remove(rsvgPng);
        return bench::RunSeconds({"rsvg-convert", svg, "-o", rsvgPng});
      });
}
BENCHMARK(BM_SixThousandRecordsAgainstRsvg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The time is the batch render's; xargs_ms is the per-file route's median.
void BM_ThousandGraphsAgainstXargs(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder temp("route-bench");
  if (!temp.Made()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path& folder = temp.Path();
  const fs::path graphs = folder / "graphs", batchOut = folder / "batch", perFileOut = folder / "per-file";
  fs::create_directories(graphs);
  std::vector<std::string> batch = {kPictool, "render", "--out-dir", batchOut.string()};
  const std::string list = (folder / "pairs").string();
  std::ofstream pairs(list);
  for (int copy = 1; copy <= 80; ++copy) {
    for (const auto& entry : fs::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
      if (entry.path().extension() != ".PIC") continue;
      const std::string name = entry.path().stem().string() + "_" + std::to_string(copy);
      const fs::path graph = graphs / (name + ".PIC");
      fs::copy_file(entry.path(), graph);
      batch.push_back(graph.string());
      pairs << graph.string() << ' ' << (perFileOut / (name + ".png")).string() << '\n';
    }
  }
  pairs.close();
  const std::vector<std::string> perFile = {"xargs",  "-P",    std::to_string(bench::Cores()), "-n", "2",
                                            kPictool, "render"};
  // Each run into new files (a replaced one is synced before the rename).
  auto fresh = [](const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
  };
  state.counters["files"] = static_cast<double>(batch.size() - 4);
  bench::Interleave(
      state, "batch",
      [&] {
        fresh(batchOut);
        return bench::RunSeconds(batch);
      },
      "xargs",
      [&] {
        fresh(perFileOut);
        return bench::RunSeconds(perFile, list);
      });
}
BENCHMARK(BM_ThousandGraphsAgainstXargs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
