// Every seed of a fuzz target's corpus, run through the target as the fuzzer
// runs it, in the ordinary builds: the targets keep building with the
// program, and the sanitizer build puts each seed under its checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

TEST(FuzzReplayTest, EverySeedEndsInADrawingOrAMessage) {
  static int argc = 1;
  static char name[] = "fuzz_replay";
  static char* arguments[] = {name, nullptr};
  char** argv = arguments;
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(KORVELT_FUZZ_CORPUS)) {
    if (entry.is_regular_file() && entry.path().filename() != ".gitattributes") seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 5u) << KORVELT_FUZZ_CORPUS;
  for (const std::filesystem::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << seed;
  }
}

}  // namespace
