// Lines of wide pens drawn into a 1600 x 1150 image, as the graphs' 202 to
// 206 line thicknesses draw them: long lines across the picture (axes, bars,
// the benchmark graphs' random lines) and the short steps of a plotted
// curve, in lines per second.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1150;
constexpr int kLines = 20000;

struct Segment {
  int x0, y0, x1, y1;
};

// Long: both ends anywhere in the picture. Short: a walk of steps of up to
// 12 pixels each way, as a curve is drawn.
std::vector<Segment> Segments(bool longLines) {
  std::vector<Segment> segments;
  unsigned seed = 2024;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  int x = kWidth / 2, y = kHeight / 2;
  for (int i = 0; i < kLines; ++i) {
    if (longLines) {
      segments.push_back({next(kWidth), next(kHeight), next(kWidth), next(kHeight)});
      continue;
    }
    int nx = x + next(25) - 12, ny = y + next(25) - 12;
    if (nx < 20 || nx >= kWidth - 20) nx = x - (nx - x);
    if (ny < 20 || ny >= kHeight - 20) ny = y - (ny - y);
    segments.push_back({x, y, nx, ny});
    x = nx;
    y = ny;
  }
  return segments;
}

// Arguments: the pen's width, and 1 for long lines or 0 for short ones.
void BM_WideLines(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::vector<Segment> segments = Segments(state.range(1) != 0);
  HDC hdc = CreateImageDC(kWidth, kHeight);
  HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 128));
  HGDIOBJ previous = SelectObject(hdc, pen);
  for (auto _ : state) {
    for (const Segment& segment : segments) {
      MoveTo(hdc, segment.x0, segment.y0);
      LineTo(hdc, segment.x1, segment.y1);
    }
  }
  SelectObject(hdc, previous);
  DeleteObject(pen);
  DeleteDC(hdc);
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetLabel("lines");
}
BENCHMARK(BM_WideLines)
    ->ArgNames({"width", "long"})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({6, 1})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
