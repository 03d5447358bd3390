// The drawing programs' start: the command line that pictool handed over,
// read again, the program state set as the desktop program would have it,
// and the command run; the end as soon as the command is done.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "base/temporary_files.h"
#include "pic/pic_format.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

namespace {

// A program ends as soon as its command is done: every file it wrote is
// whole and closed by then, and the system takes back the rest at once,
// where Qt's teardown would take about as long as drawing a small graph.
// A build with the address sanitizer ends as usual, so that its leak check
// runs.
int EndNow(int code) {
  RemovePictoolRuntimeFolder();
#if defined(__SANITIZE_ADDRESS__)
  RemoveImageStage();
  return code;
#else
  RemoveImageStage();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
#endif
}

}  // namespace

void ApplyPictoolOptions(const PictoolOptions& options) {
  App.LineChoice = static_cast<std::int16_t>(options.lineChoice);
  App.GraphFont.lfHeight = static_cast<std::int16_t>(options.fontHeight);
  App.GraphFont.lfWeight = static_cast<std::int16_t>(options.fontWeight);
  std::snprintf(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, "%s", options.fontFace.c_str());
  App.MainClientWidth = static_cast<std::int16_t>(options.clientWidth);
  App.MainClientHeight = static_cast<std::int16_t>(options.clientHeight);
}

int PictoolConsoleBox(PicOwner, const char* text, const char* caption, unsigned) {
  // Shown as every message of pictool's is, safe for a terminal.
  const std::string shown = PictoolEscaped(std::string(caption != nullptr ? caption : "Error") + ": " +
                                           (text != nullptr ? text : ""));
  std::fprintf(stderr, "%s\n", shown.c_str());
  std::fflush(stderr);
  return 1;  // IDOK
}

int PictoolProgram(int argc, char** argv, const std::vector<PictoolCommand>& commands,
                   PicMessageFunction box) {
  // A file that outgrows the size limit of the session is a failed write,
  // reported and cleaned up like a full disk, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Interrupted, pictool leaves no half-written file behind.
  RemoveTemporariesOnSignals();
  PictoolCommandLine line;
  const int done = ReadPictoolCommandLine(argc, argv, &line);
  if (done >= 0) return done;
  const std::string& command = line.command;
  ResetAppState();
  PicMessageBox = box;
  // pictool's names are host paths, and what it reads must be a regular
  // file, as in the program: a named pipe is never waited on.
  // A file inside an image is read under its IMAGE::PATH name.
  PicOpenFile = PictoolOpenFile;
  ApplyPictoolOptions(line.options);
  // Memory that runs out is the failure of the command, told with the file
  // it worked on; the new files of the command go as the exception leaves
  // their scopes.
  try {
    for (const PictoolCommand& candidate : commands) {
      if (command == candidate.name) return EndNow(candidate.run(line));
    }
  } catch (const std::bad_alloc&) {
    const std::string& file = !line.options.outDir.empty() ? line.options.outDir
                              : line.files.empty()         ? command
                                                           : line.files.front();
    PictoolMessage("pictool: %s: %s\n", file.c_str(), std::strerror(ENOMEM));
    return EndNow(PICTOOL_FAILED);
  }
  return PictoolUsage("unknown command " + command);
}
