// pictool's SVG and PDF output of a large graph (a mix like the real
// graphs', 200 000 and 2 000 000 records) beside their floors, the two sides
// run in turn (bench::Interleave):
//  - `pictool render GRAPH.PIC out.svg` against svg_floor, a small program
//    that writes the same geometry straight from the PIC file: the ratio of
//    the times, and of the files' sizes;
//  - the same of a graph of one line, and of one line and one label: the
//    part of those times that does not grow with the graph (pictool's
//    start, and the font configuration that a graph with text reads);
//  - the most memory `pictool render` holds for a PDF file and for an SVG
//    file of graphs of 1 and 10 million records, against a PNG of the same.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_graphs.h"
#include "bench/processes.h"

namespace {

namespace fs = std::filesystem;

const std::string kPictool = KORVELT_BIN_DIR "/pictool";
const std::string kFloor = KORVELT_BIN_DIR "/svg_floor";
const std::string kPeakMemory = KORVELT_BIN_DIR "/peak_memory";

// The time is svg_floor's; pictool_ms and floor_ms the medians, ratio the
// median of the pairwise ratios pictool / floor, size_ratio pictool's file
// over the floor's.
void BM_SvgAgainstFloor(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder folder("svg-bench");
  const std::string graph = (folder.Path() / "GRAPH.PIC").string();
  const std::string svg = (folder.Path() / "pictool.svg").string(),
                    floor = (folder.Path() / "floor.svg").string();
  if (!folder.Made() || !bench::WriteGraph(graph, bench::MixedGraph(static_cast<int>(state.range(0))))) {
    state.SkipWithError("no graph");
    return;
  }
  // New files each time: pictool syncs a file it replaces before the rename.
  const bool run = bench::Interleave(
      state, "floor",
      [&] {
        fs::remove(floor);
        return bench::RunSeconds({kFloor, graph, floor});
      },
      "pictool",
      [&] {
        fs::remove(svg);
        return bench::RunSeconds({kPictool, "render", graph, svg});
      });
  if (!run) return;
  state.counters["pictool_MB"] = static_cast<double>(fs::file_size(svg)) / 1e6;
  state.counters["floor_MB"] = static_cast<double>(fs::file_size(floor)) / 1e6;
  state.counters["size_ratio"] =
      static_cast<double>(fs::file_size(svg)) / static_cast<double>(fs::file_size(floor));
}
BENCHMARK(BM_SvgAgainstFloor)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

// A graph of one line, and a label after it where label is true.
std::vector<unsigned char> OneLine(bool label) {
  bench::Graph graph;
  graph.Byte(PIC_MOVE);
  graph.Word(100);
  graph.Word(100);
  graph.Byte(PIC_DRAW);
  graph.Word(3000);
  graph.Word(2000);
  if (label) {
    graph.Byte(PIC_TEXT);
    graph.Byte(0);
    for (char c : std::string("Label")) graph.Byte(c);
    graph.Byte(0);
  }
  graph.Byte(PIC_END);
  return graph.Bytes();
}

// The time is svg_floor's; the counters as BM_SvgAgainstFloor's.
void BM_SvgStartAgainstFloor(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder folder("svg-start-bench");
  const std::string graph = (folder.Path() / "LINE.PIC").string();
  const std::string svg = (folder.Path() / "pictool.svg").string(),
                    floor = (folder.Path() / "floor.svg").string();
  if (!folder.Made() || !bench::WriteGraph(graph, OneLine(state.range(0) != 0))) {
    state.SkipWithError("no graph");
    return;
  }
  bench::Interleave(
      state, "floor",
      [&] {
        fs::remove(floor);
        return bench::RunSeconds({kFloor, graph, floor});
      },
      "pictool",
      [&] {
        fs::remove(svg);
        return bench::RunSeconds({kPictool, "render", graph, svg});
      });
}
BENCHMARK(BM_SvgStartAgainstFloor)
    ->ArgName("labels")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);

// The time is the PNG's; the counters the peak memory (MB) of each kind of
// file, and the PDF's and SVG's over the PNG's.
void BM_PeakMemoryOfLargeGraphs(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::TempFolder folder("memory-bench");
  const std::string graph = (folder.Path() / "GRAPH.PIC").string();
  if (!folder.Made() || !bench::WriteGraph(graph, bench::MixedGraph(static_cast<int>(state.range(0))))) {
    state.SkipWithError("no graph");
    return;
  }
  long png = 0, pdf = 0, svg = 0;
  for (auto _ : state) {
    // Through peak_memory: a process started from this one would count the
    // graph that this one made in memory.
    auto peak = [&](const char* name, long* kilobytes) {
      const std::string out = (folder.Path() / name).string(), report = (folder.Path() / "peak").string();
      fs::remove(out);
      const double seconds = bench::RunSeconds({kPeakMemory, report, kPictool, "render", graph, out});
      fs::remove(out);
      std::ifstream in(report);
      if (!(in >> *kilobytes)) return -1.0;
      return seconds;
    };
    const double seconds = peak("out.png", &png);
    if (seconds < 0 || peak("out.pdf", &pdf) < 0 || peak("out.svg", &svg) < 0) {
      state.SkipWithError("pictool render failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["png_MB"] = png / 1024.0;
  state.counters["pdf_MB"] = pdf / 1024.0;
  state.counters["svg_MB"] = svg / 1024.0;
  state.counters["load"] = bench::Load();
}
BENCHMARK(BM_PeakMemoryOfLargeGraphs)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
