// pictool beside the other routes a user has to the same pictures, each
// taken in turn with pictool in one run, as a ratio:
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

// The time is pictool's; rsvg_ms is rsvg-convert's, and ratio rsvg-convert's
// time over pictool's.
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
  double pictool = 0, rsvg = 0;
  for (auto _ : state) {
    // Each writes a new file: pictool syncs a file it replaces before the
    // rename, which rsvg-convert does not.
    fs::remove(png);
    fs::remove(rsvgPng);
    const double pictoolSeconds = bench::RunSeconds({kPictool, "render", graph, png});
    const double rsvgSeconds = bench::RunSeconds({"rsvg-convert", svg, "-o", rsvgPng});
    if (pictoolSeconds < 0 || rsvgSeconds < 0) {
      state.SkipWithError("a program failed");
      break;
    }
    pictool += pictoolSeconds;
    rsvg += rsvgSeconds;
    state.SetIterationTime(pictoolSeconds);
  }
  if (pictool > 0) {
    state.counters["rsvg_ms"] = 1000 * rsvg / static_cast<double>(state.iterations());
    state.counters["ratio"] = rsvg / pictool;
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_SixThousandRecordsAgainstRsvg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The time is the batch render's; xargs_ms is the per-file route's, and
// ratio the per-file route's time over the batch's.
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
  double together = 0, apart = 0;
  for (auto _ : state) {
    // New files, as a batch of new pictures writes them (a replaced one is
    // synced before the rename).
    for (const fs::path& out : {batchOut, perFileOut}) {
      fs::remove_all(out);
      fs::create_directories(out);
    }
    const double batchSeconds = bench::RunSeconds(batch);
    const double perFileSeconds = bench::RunSeconds(perFile, list);
    if (batchSeconds < 0 || perFileSeconds < 0) {
      state.SkipWithError("a route failed");
      break;
    }
    together += batchSeconds;
    apart += perFileSeconds;
    state.SetIterationTime(batchSeconds);
  }
  if (together > 0) {
    state.counters["files"] = static_cast<double>(batch.size() - 4);
    state.counters["xargs_ms"] = 1000 * apart / static_cast<double>(state.iterations());
    state.counters["ratio"] = apart / together;
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ThousandGraphsAgainstXargs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
