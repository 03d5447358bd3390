// The desktop program's entry: the layer sets up Qt and runs WinMain.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "base/temporary_files.h"
#include "platform/user/user.h"
#include "resources/resources.h"
#include "shell/command_line.h"

namespace {

bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerHelpOrVersion(argc, argv) == 0) return 0;
  // Without a display Qt would abort with a screenful of plugin notes.
  if (!HaveDisplay()) {
    std::fputs("korvelt: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); use pictool for work without a window\n",
               stderr);
    return 1;
  }
  // Interrupted or ended by the session, the program leaves no half-written
  // file behind.
  RemoveTemporariesOnSignals();
  return PlatformMain(argc, argv, ProgramResources());
}
