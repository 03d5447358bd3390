// Start-up to exit of `pictool render` on a small graph, as a batch user
// meets it: one process per file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

bool RunPictool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PictoolRenderSmallGraphToPng(benchmark::State& state) {
  const std::string pictool = KORVELT_BIN_DIR "/pictool";
  const std::string input = KORVELT_TEST_DATA "/realpic/DISK1988_LINEAR.PIC";
  const std::string output = "/tmp/korvelt-bench-startup.png";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (auto _ : state) {
    if (!RunPictool({pictool, "render", input, output})) {
      state.SkipWithError("pictool render failed");
      break;
    }
  }
}
BENCHMARK(BM_PictoolRenderSmallGraphToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
