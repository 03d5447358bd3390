// The dump and the compiler on a graph of a million records: the rate is
// the listing text written by the dump and read by the compiler.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/processes.h"
#include "pic/compiler.h"
#include "pic/dump.h"
#include "pic/pic_format.h"

namespace {

// Answers 1 at once and shows nothing, so a message raised through PicMessageBox cannot hold up a
// timed run.
int SilentMessageBox(PicOwner, const char*, const char*, unsigned) { return 1; }

// The files of the run, in a folder that goes when the run ends.
const std::string& Folder() {
  // Built before path, which is taken from it; both last until the program exits, so the two
  // benchmarks share one folder.
  static const bench::TempFolder folder("dump-bench");
  static const std::string path = folder.Path().string();
  return path;
}

// Writes the low 16 bits, high byte first: 3200 (0x0C80) becomes 0C 80.
void PutWord(std::string& bytes, int value) {
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
  bytes.push_back(static_cast<char>(value & 0xFF));
}

// A million records in the proportions of the real graphs: mostly moves and
// draws of curves, with colours, sizes, texts and filled bars among them.
const std::string& Graph() {
  static const std::string path = [] {
    // The fixed seed gives the same records on every run, which keeps rates comparable.
    std::mt19937 random(1994);
    std::string bytes(reinterpret_cast<const char*>(PicHeader), PIC_HEADER_SIZE);
    for (int i = 0; i < 1000000; ++i) {
      unsigned kind = random() % 100;
      // The bounds are cumulative: 40 in 100 draws, 35 moves, 8 colours, 5 sizes, 7 texts and 5
      // bars. A kind of 80 fails the first two tests and becomes a colour.
      if (kind < 40) {
        bytes.push_back(static_cast<char>(PIC_DRAW));
        PutWord(bytes, static_cast<int>(random() % 3201));
        PutWord(bytes, static_cast<int>(random() % 2301));
      } else if (kind < 75) {
        bytes.push_back(static_cast<char>(PIC_MOVE));
        PutWord(bytes, static_cast<int>(random() % 3201));
        PutWord(bytes, static_cast<int>(random() % 2301));
      } else if (kind < 83) {
        // The colour is part of the opcode itself, so no operand bytes follow.
        bytes.push_back(static_cast<char>(PIC_COLOR0 + random() % 16));
      } else if (kind < 88) {
        bytes.push_back(static_cast<char>(PIC_SIZE));
        PutWord(bytes, 70);
        PutWord(bytes, 60);
      } else if (kind < 95) {
        bytes.push_back(static_cast<char>(PIC_TEXT));
        bytes.push_back(static_cast<char>(random() % 0x40));
        bytes += "Revenues 1985";
        // Appending the literal leaves out its terminator, so the zero that ends the text is added
        // by hand.
        bytes.push_back('\0');
      } else {
        bytes.push_back(static_cast<char>(random() % 2 ? PIC_FILL : PIC_FILLO));
        // One less than the four points written below; change the two together.
        bytes.push_back(3);
        for (int p = 0; p < 4; ++p) {
          PutWord(bytes, static_cast<int>(random() % 3201));
          PutWord(bytes, static_cast<int>(random() % 2301));
        }
      }
    }
    bytes.push_back(static_cast<char>(PIC_END));
    std::string file = Folder() + "/BIG.PIC";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return file;
  }();
  return path;
}

long FileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fclose(file);
  return size;
}

void BM_DumpMillionRecords(benchmark::State& state) {
  PicMessageBox = SilentMessageBox;
  const std::string listing = Folder() + "/BIG.PRN";
  for (auto _ : state) {
    if (DumpPicToText(nullptr, Graph().c_str(), listing.c_str()) != 1) state.SkipWithError("dump failed");
  }
  // The size is read after the loop, once the dump has written the listing.
  state.SetBytesProcessed(state.iterations() * FileSize(listing));
}
BENCHMARK(BM_DumpMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompileMillionRecords(benchmark::State& state) {
  PicMessageBox = SilentMessageBox;
  const std::string listing = Folder() + "/BIG.PRN";
  const std::string compiled = Folder() + "/BIG2.PIC";
  // Done before the timed loop, so the dump is not counted and this benchmark can also run without
  // the other.
  DumpPicToText(nullptr, Graph().c_str(), listing.c_str());
  for (auto _ : state) {
    if (CompileTextToPic(nullptr, listing.c_str(), compiled.c_str()) != 1)
      state.SkipWithError("compile failed");
  }
  // Counts the listing read, not the file compiled from it, so the rate compares directly with the
  // dump's.
  state.SetBytesProcessed(state.iterations() * FileSize(listing));
}
BENCHMARK(BM_CompileMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
