// pictool beside the other routes a user has to the same pictures, each
// measured in the same run as pictool, as a ratio of median times:
//  - one graph of 6 400 records (2 000 filled polygons, 2 000 lines, 200
//    labels) into a PNG file, against rsvg-convert on pictool's own SVG of
//    the graph;
//  - the 13 real graphs 80 times over under names of their own (1 040
//    files), through `pictool render --out-dir` against one `pictool
//    render` per file under `xargs -P$(nproc)`.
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

fs::path WorkFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("korvelt-route-bench-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The time is pictool's; rsvg_ms is rsvg-convert's median, and ratio
// rsvg-convert's median time over pictool's.
void BM_SixThousandRecordsAgainstRsvg(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path folder = WorkFolder("rsvg");
  const std::string graph = (folder / "GRAPH.PIC").string(), svg = (folder / "graph.svg").string();
  const std::string png = (folder / "pictool.png").string(), rsvgPng = (folder / "rsvg.png").string();
  if (!bench::WriteGraph(graph, bench::PolygonsLinesAndLabels()) ||
      bench::RunSeconds({kPictool, "render", graph, svg}) < 0) {
    state.SkipWithError("no graph or no SVG of it");
    return;
  }
  if (bench::RunSeconds({"rsvg-convert", "--version"}) < 0) {
    state.SkipWithError("rsvg-convert is not installed (librsvg2-bin)");
    return;
  }
  // pictool's runs first, then as many of rsvg-convert's: taken in turn,
  // each would start in the caches that the other left.
  std::vector<double> pictool, rsvg;
  for (auto _ : state) {
    fs::remove(png);  // a new file: pictool syncs a file it replaces before the rename
    const double seconds = bench::RunSeconds({kPictool, "render", graph, png});
    if (seconds < 0) {
      state.SkipWithError("pictool failed");
      return;
    }
    pictool.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  for (std::size_t i = 0; i < pictool.size(); ++i) {
    fs::remove(rsvgPng);
    const double seconds = bench::RunSeconds({"rsvg-convert", svg, "-o", rsvgPng});
    if (seconds < 0) {
      state.SkipWithError("rsvg-convert failed");
      return;
    }
    rsvg.push_back(seconds);
  }
  state.counters["pictool_ms"] = 1000 * bench::Median(pictool);
  state.counters["rsvg_ms"] = 1000 * bench::Median(rsvg);
  state.counters["ratio"] = bench::Median(rsvg) / bench::Median(pictool);
  fs::remove_all(folder);
}
BENCHMARK(BM_SixThousandRecordsAgainstRsvg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The time is the batch render's; xargs_ms is the per-file route's median,
// and ratio the per-file route's median time over the batch's.
void BM_ThousandGraphsAgainstXargs(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path folder = WorkFolder("xargs");
  const fs::path graphs = folder / "graphs", batchOut = folder / "batch", perFileOut = folder / "per-file";
  fs::create_directories(graphs);
  fs::create_directories(batchOut);
  fs::create_directories(perFileOut);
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
  // The batch's runs first, then as many of the per-file route's, each
  // into new files (a replaced one is synced before the rename).
  auto fresh = [](const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
  };
  std::vector<double> together, apart;
  for (auto _ : state) {
    fresh(batchOut);
    const double seconds = bench::RunSeconds(batch);
    if (seconds < 0) {
      state.SkipWithError("render --out-dir failed");
      return;
    }
    together.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  for (std::size_t i = 0; i < together.size(); ++i) {
    fresh(perFileOut);
    const double seconds = bench::RunSeconds(perFile, list);
    if (seconds < 0) {
      state.SkipWithError("xargs failed");
      return;
    }
    apart.push_back(seconds);
  }
  state.counters["files"] = static_cast<double>(batch.size() - 4);
  state.counters["batch_ms"] = 1000 * bench::Median(together);
  state.counters["xargs_ms"] = 1000 * bench::Median(apart);
  state.counters["ratio"] = bench::Median(apart) / bench::Median(together);
  fs::remove_all(folder);
}
BENCHMARK(BM_ThousandGraphsAgainstXargs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
