// USER: wsprintf.
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/user/user_test_support.h"

namespace {

using namespace usertest;

// Pairs an expected text with a call that formats it, so one loop can check both the buffer and
// the returned length, which leaves out the terminator.
struct FormatCase {
  const char* expected;
  std::function<int(char*)> format;
};

TEST(WsprintfTest, FormatsAsWindowsDidWithItsSizes) {
  DWORD memory = 3999999u;
  const FormatCase cases[] = {
      {"   (3999 Kb free memory) Release:Aug 13 1995",
       [&](char* b) {
         return wsprintf(b, "%s   (%ld Kb free memory) Release:%9s", "", memory / 1000, "Aug 13 1995");
       }},
      {"[   42|ab |-7|ff|FFFFFFFF]",
       [](char* b) { return wsprintf(b, "[%5d|%-3s|%d|%x|%lX]", 42, "ab", -7, 255, -1L); }},
      {"-5 4294967295", [](char* b) { return wsprintf(b, "%ld %lu", static_cast<LONG>(-5), 0xFFFFFFFFu); }},
      {"100%", [](char* b) { return wsprintf(b, "%d%%", 100); }},
      {"(null)", [](char* b) { return wsprintf(b, "%s", static_cast<const char*>(nullptr)); }},
  };
  for (const FormatCase& c : cases) {
    char buffer[1100];
    int n = c.format(buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
  }
  // 2000 characters are cut to 1023 plus the terminator, 1024 bytes in all. The buffer is larger
  // and filled with '#', so a write past that limit would show at index 1024.
  std::string big(2000, 'x');
  char buffer[1100];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(wsprintf(buffer, "%s", big.c_str()), 1023);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(buffer[1024], '#');
}

}  // namespace
