// Diskette images for the tests of FAT media: made by dosfstools' mkfs.fat,
// read by mtools, each started with an argument vector.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fat_image {

// Runs a program; its exit code (127 when it could not be started), its
// standard output into out when given.
inline int Run(std::vector<std::string> arguments, std::string* out = nullptr) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  char outPath[] = "/tmp/korvelt-fat-out-XXXXXX";
  const int outFile = mkstemp(outPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFile, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  variables.push_back("MTOOLS_SKIP_CHECK=1");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  int status = 127 << 8;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0) {
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    out->clear();
    lseek(outFile, 0, SEEK_SET);
    char buffer[512];
    for (ssize_t got; (got = read(outFile, buffer, sizeof buffer)) > 0;) out->append(buffer, got);
  }
  close(outFile);
  unlink(outPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// An empty 360 KB diskette image with the label.
inline bool Make(const std::filesystem::path& image, const std::string& label) {
  return Run({"mkfs.fat", "-C", "-n", label, image.string(), "360"}) == 0;
}

// The label as mtools reads it from the image: " Volume label is NAME".
inline std::string MtoolsLabel(const std::filesystem::path& image) {
  std::string out;
  if (Run({"mlabel", "-i", image.string(), "-s", "::"}, &out) != 0) return "";
  const std::string said = " Volume label is ";
  const std::size_t at = out.find(said);
  if (at == std::string::npos) return "";
  std::string label = out.substr(at + said.size());
  label = label.substr(0, label.find_first_of("\n("));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

}  // namespace fat_image
