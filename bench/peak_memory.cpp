// `peak_memory REPORT PROGRAM ARGUMENTS...`: runs the program and writes the
// most memory it held at once, in kilobytes, into the file REPORT; exits as
// the program did. A process counts the memory of the one that started it
// as its own until it starts its program, so a benchmark that made a large
// graph in memory would see that in every peak it took itself; this small
// program starts the one to be measured instead.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory REPORT PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 127;
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 1;
  std::fprintf(report, "%ld\n", usage.ru_maxrss);
  if (std::fclose(report) != 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
