// Select in a folder of 5 000 graphs, as a user meets it: from the press of
// Select on the panel to the list standing filled in its dialog, in the
// desktop program under the offscreen platform. Beside it, in the same run
// and interleaved, the same in a folder of 255 graphs, the most that the
// list once held: ratio is the median time of the big folder over the
// small one's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/processes.h"
#include "platform/automation/automation.h"
#include "platform/kernel/dos.h"
#include "resources/resources.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSelect = 100;
constexpr int kQuit = 114;

// A folder of graphs named as a user numbers them, each a copy of a real one.
fs::path MakeFolder(int graphs) {
  const fs::path folder = fs::temp_directory_path() / ("korvelt-bench-select-" + std::to_string(graphs));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 1; i <= graphs; ++i) {
    fs::copy_file(KORVELT_TEST_DATA "/realpic/DISK1988_LINEAR.PIC",
                  folder / ("graph number " + std::to_string(i) + ".PIC"));
  }
  return folder;
}

// Seconds from the press of Select to the filled list; the rows seen are
// checked against the folder's size.
double SelectSeconds(const fs::path& folder, std::size_t expected) {
  fs::current_path(folder);
  ResetAppState();
  Clock::time_point pressed;
  double seconds = -1;
  automation::Script script;
  script.Dialog("KNOPPEN", [&pressed](HWND dlg) {
    pressed = Clock::now();
    automation::Press(dlg, kSelect);
  });
  script.Dialog("LISTSELECT", [&](HWND dlg) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - pressed).count();
    if (automation::ListRows(dlg, 101).size() == expected) seconds = elapsed;
    automation::Press(dlg, IDOK);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, kQuit); });
  script.MessageBox("Quit Korvelt ?", IDYES);
  automation::RunProgram(ProgramResources(), script);
  return seconds;
}

void BM_SelectListsAFolderOf5000Graphs(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path start = fs::current_path();
  const fs::path big = MakeFolder(5000);
  const fs::path small = MakeFolder(255);
  DosResetDrives();
  DosMapDrive(3, fs::temp_directory_path().c_str());
  std::vector<double> bigTimes, smallTimes;
  for (auto _ : state) {
    const double bigSeconds = SelectSeconds(big, 5000);
    const double smallSeconds = SelectSeconds(small, 255);
    if (bigSeconds < 0 || smallSeconds < 0) {
      state.SkipWithError("the list did not hold every graph");
      break;
    }
    bigTimes.push_back(bigSeconds);
    smallTimes.push_back(smallSeconds);
    state.SetIterationTime(bigSeconds);
  }
  fs::current_path(start);
  DosResetDrives();
  fs::remove_all(big);
  fs::remove_all(small);
  state.counters["median_5000_ms"] = 1000 * bench::Median(bigTimes);
  state.counters["median_255_ms"] = 1000 * bench::Median(smallTimes);
  state.counters["ratio"] = bench::Median(bigTimes) / bench::Median(smallTimes);
}
BENCHMARK(BM_SelectListsAFolderOf5000Graphs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
