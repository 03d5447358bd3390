// What reaches a terminal of a name that holds escape sequences or bytes
// that are no UTF-8: shown, never obeyed.
#include "base/terminal_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  const char* shown;
};

const Case kCases[] = {
    {"GRAPH.PIC", "GRAPH.PIC"},
    {"Demo graph (2).pic", "Demo graph (2).pic"},
    {"\x1b]0;owned\x07.PIC", "\\x1B]0;owned\\x07.PIC"},  // retitles the terminal
    {"\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},                // clears it
    {"A\rB\nC\tD\x7f", "A\\x0DB\\x0AC\\x09D\\x7F"},      // line ends and DEL
    {"\xc3\xa9vil \xc5\xbfh \xe2\x82\xac \xf0\x9f\x98\x80",
     "\xc3\xa9vil \xc5\xbfh \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"\xc2\x9b"
     "31m",
     "\\xC2\\x9B31m"},                             // CSI as a C1 control
    {"\xc2\xa0", "\xc2\xa0"},                      // no-break space
    {"caf\xe9", "caf\\xE9"},                       // Latin-1, no UTF-8
    {"\xc3", "\\xC3"},                             // cut short
    {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong
    {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // surrogate
    {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
};

TEST(TerminalTextTest, ControlsAndBytesThatAreNoUtf8AreShownEscaped) {
  for (const Case& c : kCases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;
}

}  // namespace
