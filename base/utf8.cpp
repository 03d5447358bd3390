#include "base/utf8.h"

#include <cstring>

// A cut inside a UTF-8 character moves back to the character's start. A
// byte that belongs to no whole UTF-8 character (code-page text) is a
// character of its own, and the cut may fall behind it.
int TextCutLength(const char* text, int maxBytes) {
  if (text == nullptr || maxBytes <= 0) return 0;
  const int length = static_cast<int>(strnlen(text, static_cast<std::size_t>(maxBytes) + 1));
  if (length <= maxBytes) return length;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (!IsContinuation(bytes[maxBytes])) return maxBytes;
  for (int start = maxBytes - 1; start >= 0 && start >= maxBytes - 3; --start) {
    if (IsContinuation(bytes[start])) continue;
    const int sequence = SequenceLength(bytes[start]);
    if (sequence == 0 || start + sequence <= maxBytes) return maxBytes;
    for (int i = start + 1; i < start + sequence; ++i) {
      if (!IsContinuation(bytes[i])) return maxBytes;  // bytes[i] may be the NUL
    }
    return start;
  }
  return maxBytes;
}
