// A twelve-page print job to PDF: 144 graphs of the real fixtures, twelve to
// a page, each page with its disk line and twelve dated lines, as a user
// prints a whole disk of graphs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/processes.h"
#include "platform/user/script.h"
#include "print/print_job.h"

namespace {

constexpr int kGraphs = 144;

std::string FixtureName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "GRAPH%02d.PIC", number);
  return name;
}

// The fixtures in a directory of their own under 8.3 names (GRAPH01.PIC ...),
// as the selection dialog would list them; returns how many there are.
int PlaceFixtures(const std::filesystem::path& directory) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
    if (entry.path().extension() != ".PIC") continue;
    std::filesystem::copy_file(entry.path(), directory / FixtureName(++count),
                               std::filesystem::copy_options::overwrite_existing);
  }
  return count;
}

void BM_PrintTwelvePagesOfTwelveGraphsToPdf(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "print_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);

  const bench::TempFolder folder("print-bench");
  if (!folder.Made()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::filesystem::path& directory = folder.Path();
  const std::filesystem::path previous = std::filesystem::current_path();
  const int fixtures = PlaceFixtures(directory);
  if (fixtures == 0) {
    state.SkipWithError("no fixtures in tests/data/realpic");
    return;
  }
  std::filesystem::current_path(directory);

  ResetAppState();
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  std::strcpy(App.GraphFont.lfFaceName, "Times New Roman");
  App.LineChoice = 202;
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
  std::strcpy(App.VolumeLabel, "BENCHDISK");
  for (int i = 0; i < fixtures; ++i) SetFileTableEntry(i, FixtureName(i + 1));
  App.Selection.clear();
  for (int k = 0; k < kGraphs; ++k) App.Selection.push_back(k % fixtures);
  App.SelectedCount = kGraphs;
  App.FilesChosen = 1;
  App.PanelChoice = 612;
  App.GraphsPerPage = 12;

  automation::PrintAnswer answer;
  answer.device = automation::PrintAnswer::Device::Pdf;
  answer.path = (directory / "sheet.pdf").string();
  automation::UseConsole(answer);

  for (auto _ : state) PrintSelection(nullptr);
  if (std::filesystem::file_size(answer.path) == 0) state.SkipWithError("no PDF written");

  std::filesystem::current_path(previous);
}
BENCHMARK(BM_PrintTwelvePagesOfTwelveGraphsToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
