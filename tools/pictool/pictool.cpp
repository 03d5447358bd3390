// pictool, the command that users and scripts run. It reads the command line
// and does itself what needs neither Qt nor the reader of diskette images:
// the version, the help, the usage of a wrong command line, and the dump
// and the compiler of files, which so take little longer than a program
// that does nothing. Every other command is handed, with the same command
// line, to a program of pictool's own in the folder of the accessories,
// found as the program finds its accessories (base/program_folder.h), never
// through PATH: pictool-draw draws and reads images on Qt's GUI module
// alone, pictool-print prints with Qt's widgets and print support. The
// process stays the one the caller started (execv), with its descriptors,
// its signals' dispositions and its environment.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/program_folder.h"
#include "base/regular_file.h"
#include "base/temporary_files.h"
#include "pic/pic_format.h"
#include "tools/pictool/pictool.h"

namespace {

// Whether a name may be IMAGE::PATH: those go to pictool-draw, which reads
// images and tells a file of that whole name from a file inside one.
bool MayNameFileInImage(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    if (file.find("::") != std::string::npos) return true;
  }
  return false;
}

// The dump or the compiler on files of the host, as pictool-draw runs them.
int DumpOrCompile(const PictoolCommandLine& line) {
  // A file that outgrows the size limit of the session is a failed write,
  // reported and cleaned up like a full disk, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Interrupted, pictool leaves no half-written file behind.
  RemoveTemporariesOnSignals();
  // What the command reads must be a regular file: a named pipe is never
  // waited on.
  PicOpenFile = HostFileOpen;
  // Memory that runs out is the failure of the command, told with the file
  // it worked on; the new file goes as the exception leaves its scope.
  try {
    return line.command == "dump" ? PictoolDump(line.files, line.options)
                                  : PictoolCompile(line.files, line.options);
  } catch (const std::bad_alloc&) {
    const std::string& file = line.files.empty() ? line.command : line.files.front();
    PictoolMessage("pictool: %s: %s\n", file.c_str(), std::strerror(ENOMEM));
    return PICTOOL_FAILED;
  }
}

// Runs program, of pictool's own, on argv in this process; returns only
// when it cannot, with the reason told.
int HandOver(const char* program, const std::string& command, char** argv) {
  const std::string own = ProgramFolder();
  std::string tried;
  int error = ENOENT;
  for (const std::string& folder : {AccessoryFolder(own), own}) {
    if (folder.empty()) continue;
    const std::string path = folder + "/" + program;
    ::execv(path.c_str(), argv);
    const int failure = errno;
    // Missing here, it may be in the next folder; any other reason is the
    // one to tell.
    if (tried.empty() || (error == ENOENT && failure != ENOENT)) {
      // Named as the folder is, without the "bin/.." of the way there.
      char* real = ::realpath(folder.c_str(), nullptr);
      tried = (real != nullptr ? std::string(real) : folder) + "/" + program;
      std::free(real);
      error = failure;
    }
  }
  PictoolMessage("pictool: %s needs %s, which cannot be run: %s\n", command.c_str(),
                 (tried.empty() ? std::string(program) : tried).c_str(), std::strerror(error));
  return PICTOOL_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  PictoolCommandLine line;
  const int done = ReadPictoolCommandLine(argc, argv, &line);
  if (done >= 0) return done;
  const std::string& command = line.command;
  if ((command == "dump" || command == "compile") && !MayNameFileInImage(line.files))
    return DumpOrCompile(line);
  if (command == "sheet") return HandOver("pictool-print", command, argv);
  if (command == "render" || command == "trace" || command == "list" || command == "dump" ||
      command == "compile")
    return HandOver("pictool-draw", command, argv);
  return PictoolUsage("unknown command " + command);
}
