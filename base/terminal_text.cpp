// A name that comes from a folder or a command line may hold escape
// sequences, which a terminal would obey: they could retitle the window,
// hide the rest of a line or fake one. On standard error such bytes are
// shown, never sent.
#include "base/terminal_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace {

void AppendEscaped(std::string* out, unsigned char byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out->append(escaped);
}

// The length of the valid UTF-8 character beyond ASCII at text[at], or 0
// when none starts there: no overlong forms, no surrogates, nothing above
// U+10FFFF.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = static_cast<std::size_t>(SequenceLength(lead));
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second >= 0xA0) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second >= 0x90) return 0;
  return length;
}

}  // namespace

std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? Utf8Length(text, at) : 0;
    // U+0080 to U+009F are C2 80 to C2 9F.
    const bool control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length == 0 || control) {
      for (std::size_t i = 0; i < (control ? 2u : 1u); ++i)
        AppendEscaped(&out, static_cast<unsigned char>(text[at + i]));
      at += control ? 2 : 1;
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  return out;
}
