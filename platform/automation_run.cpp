// RunProgram: the program's own WinMain under a script. A file of its own,
// so that the rest of the layer links without WinMain.
#include "platform/automation.h"
#include "platform/automation_internal.h"
#include "platform/user_internal.h"

namespace automation {

int RunProgram(const ResourceTable& resources, const Script& script) {
  EnsureApplication();
  ResetUserState();
  BeginRun(script);
  HINSTANCE instance = MakeInstance(resources);
  static char empty[] = "";
  int code = WinMain(instance, nullptr, empty, SW_SHOWNORMAL);
  EndRun();
  ResetUserState(true);
  return code;
}

}  // namespace automation
