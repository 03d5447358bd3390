// RenderPic on large graphs: 10 000, 100 000 and a million records drawn
// into a 1600 x 1150 image, and 100 000 onto the recording device context,
// in records per second and the time of one record.
//
//   render_bench [--write-graph=PATH] [benchmark options]
// --write-graph also leaves the graph of 100 000 records in PATH, for timing
// pictool on it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/bench_graphs.h"
#include "graph/graph_draw.h"
#include "graph/graph_target.h"
#include "pic/pic_format.h"
#include "platform/gdi/gdi_internal.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1150;

// The graph of records records, written once.
std::string GraphPath(int records) {
  static std::map<int, std::string> paths;
  auto found = paths.find(records);
  if (found != paths.end()) return found->second;
  std::string path =
      (std::filesystem::temp_directory_path() / ("korvelt_render_bench_" + std::to_string(records) + ".pic"))
          .string();
  bench::WriteGraph(path, bench::MixedGraph(records));
  paths[records] = path;
  return path;
}

void PrepareState() {
  ResetAppState();
  App.LineChoice = 202;
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  App.GraphFont.lfPitchAndFamily = FF_ROMAN;
  std::snprintf(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, "Times New Roman");
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
}

// Argument: the records of the graph. per_record is the time of one.
void BM_RenderPicImage(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string path = GraphPath(records);
  PrepareState();
  HDC hdc = CreateImageDC(kWidth, kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(DrawGraphOn(hdc, kWidth, kHeight, path.c_str()));
  DeleteDC(hdc);
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * records,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel("records");
}
BENCHMARK(BM_RenderPicImage)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RenderPicRecording(benchmark::State& state) {
  const int records = 100000;
  const std::string path = GraphPath(records);
  PrepareState();
  HDC hdc = CreateRecordingDC(kWidth, kHeight);
  for (auto _ : state) {
    ClearRecordingLog(hdc);
    benchmark::DoNotOptimize(DrawGraphOn(hdc, kWidth, kHeight, path.c_str()));
  }
  state.counters["log_bytes"] = static_cast<double>(RecordingLog(hdc).size());
  DeleteDC(hdc);
  state.SetItemsProcessed(state.iterations() * records);
  state.SetLabel("records");
}
BENCHMARK(BM_RenderPicRecording)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments;
  std::string keep;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-graph=", 14) == 0) {
      keep = argv[i] + 14;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  if (!keep.empty()) bench::WriteGraph(keep, bench::MixedGraph(100000));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
