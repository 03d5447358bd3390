// USER's formatter: wsprintf and wvsprintf.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/user/user.h"

// Windows' formatter with its 16-bit program's sizes: "%d" is an int and
// "%ld" a 32-bit long. A 32-bit value passed for "%ld" fills only half of a
// 64-bit argument slot, so such arguments are read whole and cut to their
// low 32 bits, which is right for both widths.
int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  if (!buffer || !format) return 0;
  constexpr int kLimit = 1024;
  std::string out;
  va_list ap;
  va_copy(ap, args);
  for (const char* p = format; *p && static_cast<int>(out.size()) < kLimit - 1;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string spec = "%";
    while (*p && std::strchr("-+ #0", *p)) spec += *p++;
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '*')) {
      if (*p == '*') {
        spec += std::to_string(va_arg(ap, int));
        ++p;
      } else {
        spec += *p++;
      }
    }
    bool isLong = false;
    if (*p == 'l' || *p == 'L') {
      isLong = true;
      ++p;
    } else if (*p == 'h') {
      ++p;
    }
    char conversion = *p ? *p++ : 0;
    char piece[kLimit];
    switch (conversion) {
      case 'd':
      case 'i': {
        long long v = isLong
                          ? static_cast<std::int32_t>(static_cast<std::uint32_t>(va_arg(ap, unsigned long)))
                          : va_arg(ap, int);
        std::snprintf(piece, sizeof piece, (spec + "lld").c_str(), v);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long v =
            isLong ? static_cast<std::uint32_t>(va_arg(ap, unsigned long)) : va_arg(ap, unsigned);
        std::snprintf(piece, sizeof piece, (spec + "ll" + conversion).c_str(), v);
        break;
      }
      case 'c':
        std::snprintf(piece, sizeof piece, (spec + "c").c_str(), va_arg(ap, int));
        break;
      case 's': {
        const char* text = va_arg(ap, const char*);
        std::snprintf(piece, sizeof piece, (spec + "s").c_str(), text ? text : "(null)");
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        std::snprintf(piece, sizeof piece, (spec + conversion).c_str(), va_arg(ap, double));
        break;
      case 'p':
        std::snprintf(piece, sizeof piece, "%p", va_arg(ap, void*));
        break;
      default:  // not a conversion: shown as written
        std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(p - start), start);
        break;
    }
    out += piece;
  }
  va_end(ap);
  if (static_cast<int>(out.size()) > kLimit - 1) out.resize(kLimit - 1);
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(buffer, format, args);
  va_end(args);
  return n;
}
