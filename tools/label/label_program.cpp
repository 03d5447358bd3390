// LABEL sets the label by the DOS layer's own rules (the label file at the
// drive's root), so the program sees the new label at its next look. It takes
// its arguments from the argument vector only; the label reaches the disk as
// the label file's content and nowhere else.
#include "tools/label/label_program.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/kernel/dos.h"

namespace {

constexpr size_t kLabelLength = 11;

int Usage(std::FILE* err) {
  std::fputs(
      "Usage: label [D:] NEWNAME\n  sets the volume label of drive D (the current drive when none is given)"
      " to NEWNAME, at most 11 characters\n",
      err);
  return 2;
}

bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::strchr("*?/\\|.,;:+=[]<>\"", c) != nullptr;
}

}  // namespace

int LabelProgram(int argc, const char* const* argv, std::FILE* err) {
  if (argc < 2) return Usage(err);
  unsigned drive = 0;
  _dos_getdrive(&drive);

  std::string label;
  int first = 1;
  const char* word = argv[1];
  if (std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':') {
    drive = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(word[0])) - 'A' + 1);
    label = word + 2;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    if (!label.empty()) label += ' ';
    label += argv[i];
  }
  while (!label.empty() && label.back() == ' ') label.pop_back();
  if (label.empty()) return Usage(err);

  if (DosDriveRoot(static_cast<int>(drive)).empty()) {
    std::fputs("Invalid drive\n", err);
    return 1;
  }
  if (label.size() > kLabelLength) {
    std::fputs("Too many characters in volume label\n", err);
    return 1;
  }
  for (char c : label) {
    if (IsRefused(c)) {
      std::fputs("Invalid characters in volume label\n", err);
      return 1;
    }
  }
  if (DosSetVolumeLabel(static_cast<int>(drive), label.c_str()) != 0) {
    std::fprintf(err, "Cannot write the label of drive %c:\n", static_cast<char>('A' + drive - 1));
    return 1;
  }
  return 0;
}
