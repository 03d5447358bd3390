// RenderPic on a large graph: 100 000 records drawn into a 1600 x 1150
// image and onto the recording device context, in records per second.
//
//   render_bench [--write-graph=PATH] [benchmark options]
// --write-graph also leaves the graph in PATH, for timing pictool on it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "graph/graph_draw.h"
#include "graph/graph_target.h"
#include "pic/pic_format.h"
#include "platform/gdi_internal.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kWidth = 1600;
constexpr int kHeight = 1150;

class Graph {
 public:
  void Byte(int value) { bytes_.push_back(static_cast<unsigned char>(value)); }
  void Word(int value) {
    Byte((value >> 8) & 0xFF);
    Byte(value & 0xFF);
  }
  std::vector<unsigned char> bytes_{PicHeader, PicHeader + PIC_HEADER_SIZE};
};

// A mix like that of the real graphs: mostly moves and lines (axes, ticks,
// curves), with filled bars and pies, outlined polygons, colour changes and
// labels, some of them turned.
std::vector<unsigned char> LargeGraph() {
  Graph graph;
  unsigned seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  int records = 0;
  while (records < kRecords - 1) {
    int kind = next(100);
    if (kind < 35) {
      graph.Byte(PIC_MOVE);
      graph.Word(next(3200));
      graph.Word(next(2300));
    } else if (kind < 75) {
      graph.Byte(PIC_DRAW);
      graph.Word(next(3200));
      graph.Word(next(2300));
    } else if (kind < 83) {
      graph.Byte(PIC_FILL);
      int x = next(3000), y = next(2100);
      graph.Byte(3);
      graph.Word(x);
      graph.Word(y);
      graph.Word(x + 40 + next(160));
      graph.Word(y);
      graph.Word(x + 40 + next(160));
      graph.Word(y + 40 + next(160));
      graph.Word(x);
      graph.Word(y + 40 + next(160));
    } else if (kind < 87) {
      graph.Byte(PIC_FILLO);
      int x = next(3000), y = next(2100);
      graph.Byte(2);
      graph.Word(x);
      graph.Word(y);
      graph.Word(x + next(200));
      graph.Word(y + next(200));
      graph.Word(x + next(200));
      graph.Word(y);
    } else if (kind < 95) {
      graph.Byte(PIC_COLOR0 + next(16));
    } else if (kind < 99) {
      graph.Byte(PIC_TEXT);
      graph.Byte(next(4) * 16 + next(9));
      for (char c : std::string("Label ") + std::to_string(records)) graph.Byte(c);
      graph.Byte(0);
    } else {
      graph.Byte(PIC_SIZE);
      graph.Word(60 + next(60));
      graph.Word(80);
    }
    ++records;
  }
  graph.Byte(PIC_END);
  return graph.bytes_;
}

std::string& GraphPath() {
  static std::string path;
  return path;
}

void WriteGraph(const std::string& path) {
  std::vector<unsigned char> bytes = LargeGraph();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void PrepareState() {
  ResetAppState();
  App.LineChoice = 202;
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  App.GraphFont.lfPitchAndFamily = FF_ROMAN;
  std::snprintf(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, "Times New Roman");
  App.FontRequest.lpLogFont = &App.GraphFont;
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
}

void BM_RenderPicImage(benchmark::State& state) {
  PrepareState();
  HDC hdc = CreateImageDC(kWidth, kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(DrawGraphOn(hdc, kWidth, kHeight, GraphPath().c_str()));
  DeleteDC(hdc);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel("records");
}
BENCHMARK(BM_RenderPicImage)->Unit(benchmark::kMillisecond);

void BM_RenderPicRecording(benchmark::State& state) {
  PrepareState();
  HDC hdc = CreateRecordingDC(kWidth, kHeight);
  for (auto _ : state) {
    ClearRecordingLog(hdc);
    benchmark::DoNotOptimize(DrawGraphOn(hdc, kWidth, kHeight, GraphPath().c_str()));
  }
  state.counters["log_bytes"] = static_cast<double>(RecordingLog(hdc).size());
  DeleteDC(hdc);
  state.SetItemsProcessed(state.iterations() * kRecords);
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
  GraphPath() =
      keep.empty() ? (std::filesystem::temp_directory_path() / "korvelt_render_bench.pic").string() : keep;
  WriteGraph(GraphPath());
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
