// pictool on 100 diskette images of the 13 real graphs each, against the
// same 1 300 graphs unpacked into files, each side measured in the same run
// and the two taken in turn (the first of each pair changing sides), as a
// ratio of median times:
//  - the catalogue: `pictool sheet` 12 to a page;
//  - `pictool render --out-dir`.
// The images are made as their users make them, by mkfs.fat and mcopy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

namespace fs = std::filesystem;

const std::string kPictool = KORVELT_BIN_DIR "/pictool";
constexpr int kImages = 100;

struct Disks {
  fs::path folder;
  std::vector<std::string> images;  // 100 diskette images of 360 KB
  std::vector<std::string> files;   // their 1 300 graphs as files, each of a name of its own
  bool made = false;
};

// The images and the files, made once for both benchmarks.
const Disks& TheDisks() {
  static Disks disks = [] {
    Disks d;
    d.folder = fs::temp_directory_path() / "korvelt-image-bench";
    fs::remove_all(d.folder);
    fs::create_directories(d.folder / "unpacked");
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("MTOOLSRC", "/dev/null", 1);
    std::vector<fs::path> graphs;
    for (const auto& entry : fs::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
      if (entry.path().extension() == ".PIC") graphs.push_back(entry.path());
    }
    for (int n = 1; n <= kImages; ++n) {
      const std::string number = std::to_string(1000 + n).substr(1);
      const std::string image = (d.folder / ("DISK" + number + ".IMG")).string();
      if (bench::RunSeconds({"mkfs.fat", "-C", "-n", "DISK" + number, image, "360"}) < 0) return d;
      // The name on the disk: the graph's own, without the collection's
      // prefix (DISK1988_LINEAR.PIC was LINEAR.PIC).
      std::vector<std::string> copy = {"mcopy", "-i", image, "-m"};
      for (const fs::path& graph : graphs) {
        const std::string name = graph.filename().string().substr(9);
        const fs::path staged = d.folder / "stage" / name;
        fs::create_directories(staged.parent_path());
        fs::copy_file(graph, staged, fs::copy_options::overwrite_existing);
        copy.push_back(staged.string());
        const fs::path unpacked =
            d.folder / "unpacked" / (graph.stem().string().substr(9) + "_" + number + ".PIC");
        fs::copy_file(graph, unpacked);
        d.files.push_back(unpacked.string());
      }
      copy.push_back("::");
      if (bench::RunSeconds(copy) < 0) return d;
      d.images.push_back(image);
    }
    d.made = true;
    return d;
  }();
  return disks;
}

// Runs the two commands in turn, iterations times, the first of each pair
// changing sides; the time is the images' median, with both medians and
// their ratio (images over files) as counters.
void Interleaved(benchmark::State& state, const std::vector<std::string>& images,
                 const std::vector<std::string>& files, const fs::path& out) {
  std::vector<double> fromImages, fromFiles;
  bool imagesFirst = true;
  auto run = [&](const std::vector<std::string>& command, std::vector<double>* times) {
    fs::remove_all(out);
    fs::create_directories(out);
    const double seconds = bench::RunSeconds(command);
    if (seconds < 0) return false;
    times->push_back(seconds);
    return true;
  };
  for (auto _ : state) {
    const bool done = imagesFirst ? run(images, &fromImages) && run(files, &fromFiles)
                                  : run(files, &fromFiles) && run(images, &fromImages);
    if (!done) {
      state.SkipWithError("pictool failed");
      return;
    }
    imagesFirst = !imagesFirst;
    state.SetIterationTime(fromImages.back());
  }
  state.counters["images_ms"] = 1000 * bench::Median(fromImages);
  state.counters["files_ms"] = 1000 * bench::Median(fromFiles);
  state.counters["ratio"] = bench::Median(fromImages) / bench::Median(fromFiles);
}

void BM_CatalogueOfHundredImagesAgainstFiles(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const Disks& disks = TheDisks();
  if (!disks.made) {
    state.SkipWithError("the images could not be made (mtools, dosfstools)");
    return;
  }
  const fs::path out = disks.folder / "sheet";
  std::vector<std::string> images = {kPictool,  "sheet", (out / "images.pdf").string(), "--per-page", "12",
                                     "--label", "DISKS"};
  images.insert(images.end(), disks.images.begin(), disks.images.end());
  std::vector<std::string> files = {kPictool,  "sheet", (out / "files.pdf").string(), "--per-page", "12",
                                    "--label", "DISKS"};
  files.insert(files.end(), disks.files.begin(), disks.files.end());
  Interleaved(state, images, files, out);
}
BENCHMARK(BM_CatalogueOfHundredImagesAgainstFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

void BM_RenderHundredImagesAgainstFiles(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const Disks& disks = TheDisks();
  if (!disks.made) {
    state.SkipWithError("the images could not be made (mtools, dosfstools)");
    return;
  }
  const fs::path out = disks.folder / "pictures";
  std::vector<std::string> images = {kPictool, "render", "--out-dir", out.string()};
  images.insert(images.end(), disks.images.begin(), disks.images.end());
  std::vector<std::string> files = {kPictool, "render", "--out-dir", out.string()};
  files.insert(files.end(), disks.files.begin(), disks.files.end());
  Interleaved(state, images, files, out);
}
BENCHMARK(BM_RenderHundredImagesAgainstFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
