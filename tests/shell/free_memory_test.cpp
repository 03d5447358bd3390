// The caption's free memory on a machine with more than 4 GB available: the
// whole figure, not the 4294967 Kb that a 32-bit count stops at.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "tests/app/program_test.h"

namespace {

class FreeMemoryTest : public ProgramTest {
 protected:
  void TearDown() override {
    SetHostMemoryInfo(nullptr);
    ProgramTest::TearDown();
  }
};

TEST_F(FreeMemoryTest, TheCaptionShowsMemoryBeyondFourGigabytes) {
  struct Case {
    const char* available;  // the MemAvailable line of the machine
    const char* shown;      // what the caption says
  };
  const Case cases[] = {
      {"MemAvailable:   11534336 kB\n", "(11811160 Kb free memory)"},  // 11 GB
      {"MemAvailable:    4194304 kB\n", "(4294967 Kb free memory)"},   // exactly 4 GB
      {"MemAvailable:    1048576 kB\n", "(1073741 Kb free memory)"},
  };
  for (const Case& c : cases) {
    const std::string meminfo = (directory_ / "meminfo").string();
    WriteFile(meminfo,
              std::string("MemTotal:       16318480 kB\nMemFree:          301212 kB\n") + c.available);
    SetHostMemoryInfo(meminfo.c_str());
    ResetAppState();
    automation::Script script;
    QuitWithYes(script);
    EXPECT_EQ(Run(script), 0);
    ExpectNoFailures();
    const std::vector<std::string> captions = MainCaptions();
    ASSERT_FALSE(captions.empty());
    EXPECT_NE(captions.back().find(c.shown), std::string::npos) << captions.back();
  }
}

}  // namespace
