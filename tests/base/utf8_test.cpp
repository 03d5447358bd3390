// Where a fixed buffer may cut a text.
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

// A buffer that is too short cuts a text between its characters: UTF-8
// characters stay whole, and the bytes of code-page text are characters of
// their own.
TEST(Utf8Test, TextIsCutBetweenCharacters) {
  struct Case {
    const char* text;
    int maxBytes;
    int length;
  } cases[] = {
      {"ABCDEFGHIJ", 4, 4},
      {"ABC", 10, 3},
      {"ABC", 0, 0},
      {"\xc3\xa9t\xc3\xa9", 1, 0},  // "été"
      {"\xc3\xa9t\xc3\xa9", 2, 2},
      {"\xc3\xa9t\xc3\xa9", 4, 3},
      {"\xc3\xa9t\xc3\xa9", 5, 5},
      {"\xe2\x82\xacuro", 2, 0},  // "€uro"
      {"\xe2\x82\xacuro", 3, 3},
      {"x\xf0\x9f\x98\x80", 4, 1},  // an emoji of four bytes
      {"caf\xe9s", 4, 4},           // Windows-1252 "cafés"
      {"\xe9\xa0", 1, 1},           // Windows-1252 "é" and a no-break space
      {"\xa0\xa0\xa0\xa0", 2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextCutLength(c.text, c.maxBytes), c.length) << c.text << " " << c.maxBytes;
}

}  // namespace
