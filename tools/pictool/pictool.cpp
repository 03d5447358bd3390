// pictool, the command that users and scripts run. It reads the command line
// and does itself what needs no Qt: the version, the help, the usage of a
// wrong command line, the dump and the compiler, also of a file inside a
// diskette image or archive, and list, which so take little longer than a
// program that does nothing. The commands that draw or print are handed,
// with the same command line, to a program of pictool's own in the folder
// of the accessories, found as the program finds its accessories
// (base/program_folder.h), never through PATH: pictool-draw draws on Qt's
// GUI module alone, pictool-print prints with Qt's widgets and print
// support. The process stays the one the caller started (execv), with its
// descriptors, its signals' dispositions and its environment.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/program_folder.h"
#include "base/temporary_files.h"
#include "pic/pic_format.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

namespace {

// The commands done here, as the drawing programs run theirs
// (program.cpp).
int RunHere(const PictoolCommandLine& line) {
  // A file that outgrows the size limit of the session is a failed write,
  // reported and cleaned up like a full disk, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Interrupted, pictool leaves no half-written file behind, nor the
  // copies of the files it read out of an image.
  RemoveTemporariesOnSignals();
  // What the command reads must be a regular file: a named pipe is never
  // waited on. A file inside an image is read under its IMAGE::PATH name.
  PicOpenFile = PictoolOpenFile;
  // Memory that runs out is the failure of the command, told with the file
  // it worked on; the new file goes as the exception leaves its scope.
  int code = PICTOOL_FAILED;
  try {
    if (line.command == "dump") code = PictoolDump(line.files, line.options);
    if (line.command == "compile") code = PictoolCompile(line.files, line.options);
    if (line.command == "list") code = PictoolList(line.files);
  } catch (const std::bad_alloc&) {
    const std::string& file = line.files.empty() ? line.command : line.files.front();
    PictoolMessage("pictool: %s: %s\n", file.c_str(), std::strerror(ENOMEM));
  }
  RemoveImageStage();
  return code;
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
  if (command == "dump" || command == "compile" || command == "list") return RunHere(line);
  if (command == "render" || command == "trace") return HandOver("pictool-draw", command, argv);
  if (command == "sheet") return HandOver("pictool-print", command, argv);
  return PictoolUsage("unknown command " + command);
}
