// A program for the tests of ShellExecute: writes its working directory and
// its arguments, one to a line, to the file that KORVELT_ARGV_RECORD names
// (first under a temporary name, so that the file appears whole). Where
// KORVELT_SHOW_RECORD names a file, the start-up hint it was given goes
// there, before the record itself appears.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("KORVELT_ARGV_RECORD");
  if (record == nullptr) return 1;
  const char* showRecord = std::getenv("KORVELT_SHOW_RECORD");
  if (const char* hint = std::getenv("KORVELT_SHOW"); hint != nullptr && showRecord != nullptr) {
    std::string show = showRecord;
    std::FILE* file = std::fopen((show + ".partial").c_str(), "wb");
    if (file == nullptr) return 1;
    std::fprintf(file, "%s", hint);
    if (std::fclose(file) != 0 || std::rename((show + ".partial").c_str(), show.c_str()) != 0) return 1;
  }
  std::string partial = std::string(record) + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return 1;
  char directory[4096];
  std::fprintf(file, "%s\n", getcwd(directory, sizeof directory) != nullptr ? directory : "?");
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  std::fclose(file);
  return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
