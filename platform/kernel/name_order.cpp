// Natural order of file names. The letters compare as capitals, so that the
// 8.3 names, which come in upper case, keep their byte order among
// themselves (A.PIC before AB.PIC, X.BMP before X.PIC, A_B.PIC after
// AB.PIC), and a long name in small letters stands among them by its
// letters.
#include "platform/kernel/name_order.h"

#include <cstddef>
#include <cstring>

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int Folded(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Compares the digit runs that start at a and b by the numbers they write,
// moving both past their runs. A number with more digits (leading zeros
// aside) is the greater one; numbers of as many digits compare digit by
// digit, so a run of any length is compared without overflow.
int CompareNumbers(const unsigned char*& a, const unsigned char*& b) {
  while (*a == '0') ++a;
  while (*b == '0') ++b;
  const unsigned char* startA = a;
  const unsigned char* startB = b;
  while (IsDigit(*a)) ++a;
  while (IsDigit(*b)) ++b;
  const std::ptrdiff_t lengthA = a - startA;
  const std::ptrdiff_t lengthB = b - startB;
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  for (std::ptrdiff_t i = 0; i < lengthA; ++i) {
    if (startA[i] != startB[i]) return startA[i] < startB[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

int CompareNamesNaturally(const char* first, const char* second) {
  const auto* a = reinterpret_cast<const unsigned char*>(first);
  const auto* b = reinterpret_cast<const unsigned char*>(second);
  while (*a != '\0' && *b != '\0') {
    if (IsDigit(*a) && IsDigit(*b)) {
      const int numbers = CompareNumbers(a, b);
      if (numbers != 0) return numbers;
      continue;
    }
    const int letters = Folded(*a) - Folded(*b);
    if (letters != 0) return letters < 0 ? -1 : 1;
    ++a;
    ++b;
  }
  if (*a != *b) return *a == '\0' ? -1 : 1;
  const int bytes = std::strcmp(first, second);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}
