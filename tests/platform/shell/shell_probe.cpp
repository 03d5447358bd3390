// A program for the tests of ShellExecute as an installed program calls it:
// copied into a folder laid out as an installation, it starts the program
// that its first argument names with the parameters of its second, and
// prints ShellExecute's result.
#include <cstdio>

#include "platform/shell/shell.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::printf("%u\n", ShellExecute(nullptr, "open", argv[1], argv[2], nullptr, SW_SHOWNORMAL));
  return 0;
}
