// Every seed of a fuzz target's corpus, run through the target as the fuzzer
// runs it, in the ordinary builds: the targets keep building with the
// program, the sanitizer build puts each seed under its checks, and each
// seed must come to what the target's table says it comes to: the drawing,
// listing, graph or settings that the target reports, and the program's
// messages, as their caption and text. A change that makes a seed stop
// drawing, or say something else, fails here.
//
// The tables are tests/fuzz_regression/outcomes/<target>.txt, a seed and its
// outcome on each line, apart by a tab, in the escapes of Escaped. Run the
// test with KORVELT_FUZZ_OUTCOMES_WRITE=1 to write the table anew
// from what the seeds come to (then read the differences before keeping it).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Qt's notes about its environment are no messages of the program.
void QuietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

// A message as one line of the table: newline \n, tab \t, a backslash
// doubled, and any other byte outside printable ASCII as \xHH.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// What standard error received while the seed ran: the program's messages.
std::string RunCapturingMessages(const std::vector<std::uint8_t>& bytes, int* result) {
  char path[] = "/tmp/korvelt-replay-XXXXXX";
  const int capture = mkstemp(path);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(capture, 2);
  *result = LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(capture);
  std::ifstream in(path, std::ios::binary);
  std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return messages;
}

std::map<std::string, std::string> ReadTable(const std::string& path) {
  std::map<std::string, std::string> table;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return table;
}

TEST(FuzzReplayTest, EverySeedComesToWhatItsTableSays) {
  qInstallMessageHandler(QuietQt);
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

  const std::map<std::string, std::string> table = ReadTable(KORVELT_FUZZ_OUTCOMES);
  std::ostringstream observed;
  observed << "# The outcome of every seed of "
           << std::filesystem::path(KORVELT_FUZZ_CORPUS).filename().string()
           << ": what the target reports | the program's messages.\n";
  bool same = true;
  for (const std::filesystem::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int result = -1;
    const std::string messages = RunCapturingMessages(bytes, &result);
    EXPECT_EQ(result, 0) << seed;
    std::string outcome = Escaped(FuzzOutcome());
    if (!messages.empty()) outcome += " | " + Escaped(messages);
    const std::string seedName = seed.filename().string();
    observed << seedName << '\t' << outcome << '\n';
    auto expected = table.find(seedName);
    if (expected == table.end()) {
      ADD_FAILURE() << seedName << " has no row in " << KORVELT_FUZZ_OUTCOMES;
      same = false;
    } else if (expected->second != outcome) {
      ADD_FAILURE() << seedName << "\n  expected: " << expected->second << "\n  came to:  " << outcome;
      same = false;
    }
  }
  for (const auto& [seedName, outcome] : table) {
    const bool present = std::any_of(seeds.begin(), seeds.end(), [&](const std::filesystem::path& seed) {
      return seed.filename() == seedName;
    });
    if (!present) {
      ADD_FAILURE() << "the table names " << seedName << ", which the corpus does not hold";
      same = false;
    }
  }
  if (std::getenv("KORVELT_FUZZ_OUTCOMES_WRITE") != nullptr) {
    const std::string temporary = std::string(KORVELT_FUZZ_OUTCOMES) + ".new";
    std::ofstream(temporary) << observed.str();
    std::filesystem::rename(temporary, KORVELT_FUZZ_OUTCOMES);
  } else if (!same) {
    std::printf("What the seeds came to:\n%s", observed.str().c_str());
  }
}

}  // namespace
