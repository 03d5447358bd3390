// SHELL: ShellExecute starts a program as a process of its own.
//
// The program is started directly with an argument vector, never through a
// command shell: the parameters are split at blanks into separate
// arguments, so an editor name or a volume label typed by the user is only
// ever data to the program, whatever characters it holds.
//
// Finding the program. A bare name is looked for first in the folder of
// the accessories that stand for WRITE.EXE, NOTEPAD.EXE and LABEL.EXE where
// the program is installed (base/program_folder.h: relative to the folder of
// our own executable, so that a moved installation still finds them), then,
// as Windows does, in the directory of our own executable (where the build
// puts them), then in every directory of PATH. The installed accessories
// come before our own directory because that may be /usr/bin, where
// /usr/bin/write is the system's command that writes to other users'
// terminals, and no editor. In each directory the name is tried as written and with its
// ".EXE" ending taken off (or put on), each first exactly and then without
// regard to case, so that "WRITE.EXE" finds "write" and "Gedit" finds
// "gedit". A name with a directory part is a DOS path (or a host path) and
// is looked for there only.
//
// Results, as Windows 3.1 numbers them: 33 on success; 2 the program was
// not found; 3 the directory of a program path does not exist, or the
// working directory exists but cannot be entered; 5 the program may not be
// run; 8 the process could not be made; 11 the file is no program; 31 the
// operation is not "open".
//
// The working directory is the DOS directory given when it exists, and the
// current directory otherwise. The show command reaches the program as the
// start-up hint of platform/shell/show_hint.h, in its environment; the rest of
// the environment is ours. We do not wait for the program; a thread of its
// own collects it when it ends, so that no finished child stays behind as a
// zombie.
#include "platform/shell/shell.h"

#include <dirent.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/program_folder.h"
#include "platform/kernel/dos.h"
#include "platform/shell/show_hint.h"

extern char** environ;

namespace {

constexpr UINT kStarted = 33;
constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kAccessDenied = 5;
constexpr UINT kOutOfMemory = 8;
constexpr UINT kBadFormat = 11;
constexpr UINT kNoAssociation = 31;

std::atomic<long> lastProcess{0};

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EndsWithExe(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".EXE") == 0;
}

// The spellings of a program name that are tried, in order.
std::vector<std::string> Spellings(const std::string& name) {
  if (EndsWithExe(name)) return {name, name.substr(0, name.size() - 4)};
  return {name, name + ".EXE"};
}

// What a search found: the program, or the best reason it was not found.
struct Found {
  std::string path;
  UINT failure = kFileNotFound;
};

// Looks for the spellings in one directory: all of them exactly, then
// without regard to case (the first such name in byte order). A match that
// may not be run is remembered, and the search goes on for one that may.
bool FindIn(const std::string& directory, const std::vector<std::string>& spellings, Found* found) {
  if (directory.empty()) return false;
  auto runnable = [found](const std::string& candidate) {
    if (!IsRegularFile(candidate)) return false;
    if (access(candidate.c_str(), X_OK) == 0) {
      found->path = candidate;
      return true;
    }
    found->failure = kAccessDenied;
    return false;
  };
  for (const std::string& spelling : spellings) {
    if (runnable(directory + "/" + spelling)) return true;
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& spelling : spellings) {
    for (const std::string& name : names) {
      if (name != spelling && strcasecmp(name.c_str(), spelling.c_str()) == 0 &&
          runnable(directory + "/" + name)) {
        return true;
      }
    }
  }
  return false;
}

Found FindProgram(const std::string& file) {
  Found found;
  bool hasDirectory = file.find_first_of("/\\:") != std::string::npos;
  if (hasDirectory) {
    std::string host = DosToHostPath(file.c_str());
    std::size_t slash = host.rfind('/');
    std::string directory = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    if (!IsDirectory(directory)) {
      found.failure = kPathNotFound;
      return found;
    }
    FindIn(directory, Spellings(name), &found);
    return found;
  }
  std::string own = ProgramFolder();
  std::vector<std::string> directories{AccessoryFolder(own), own};
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = list.find(':', start);
    std::string directory =
        list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    directories.push_back(directory.empty() ? "." : directory);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  std::vector<std::string> spellings = Spellings(file);
  for (const std::string& directory : directories) {
    if (FindIn(directory, spellings, &found)) break;
  }
  return found;
}

std::vector<std::string> SplitAtBlanks(const char* parameters) {
  std::vector<std::string> words;
  if (parameters == nullptr) return words;
  std::string word;
  for (const char* c = parameters; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(*c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Our environment with the start-up hint for showCommand in place of any
// hint of our own.
std::vector<std::string> EnvironmentWithHint(int showCommand) {
  const std::string prefix = std::string(SHOW_HINT_VARIABLE) + "=";
  std::vector<std::string> variables;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0) variables.emplace_back(*variable);
  }
  variables.push_back(prefix + ShowHintWord(showCommand));
  return variables;
}

UINT SpawnFailure(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case ENOEXEC:
      return kBadFormat;
    default:
      return kOutOfMemory;
  }
}

}  // namespace

std::string ShellFindProgram(LPCSTR file) {
  if (file == nullptr || file[0] == '\0') return "";
  return FindProgram(file).path;
}

bool ShellIsBundledEditor(const std::string& programPath) {
  char* program = realpath(programPath.c_str(), nullptr);
  if (program == nullptr) return false;
  const std::string real = program;
  std::free(program);
  const std::string own = ProgramFolder();
  for (const std::string& directory : {AccessoryFolder(own), own}) {
    for (const char* editor : {"WRITE.EXE", "NOTEPAD.EXE"}) {
      Found found;
      if (!FindIn(directory, Spellings(editor), &found)) continue;
      char* bundled = realpath(found.path.c_str(), nullptr);
      const bool same = bundled != nullptr && real == bundled;
      std::free(bundled);
      if (same) return true;
    }
  }
  return false;
}

UINT ShellExecute(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCommand) {
  if (operation != nullptr && operation[0] != '\0' && strcasecmp(operation, "open") != 0)
    return kNoAssociation;
  if (file == nullptr || file[0] == '\0') return kFileNotFound;

  Found program = FindProgram(file);
  if (program.path.empty()) return program.failure;

  std::string workingDirectory;
  if (directory != nullptr && directory[0] != '\0') {
    std::string host = DosToHostPath(directory);
    struct stat info {};
    if (!host.empty() && stat(host.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode) || access(host.c_str(), X_OK) != 0) return kPathNotFound;
      workingDirectory = host;
    }
  }

  std::vector<std::string> arguments{program.path};
  for (std::string& word : SplitAtBlanks(parameters)) arguments.push_back(std::move(word));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = EnvironmentWithHint(showCommand);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return kOutOfMemory;
  if (!workingDirectory.empty() &&
      posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return kOutOfMemory;
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, program.path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return SpawnFailure(error);

  lastProcess = pid;
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // FIXME: without a thread to spare, the child stays a zombie once it
    // ends, until we do.
  }
  return kStarted;
}

long LastShellExecuteProcess() { return lastProcess; }
