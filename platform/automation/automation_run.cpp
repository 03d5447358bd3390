// RunProgram: the program's own WinMain under a script.
#include "platform/automation/automation.h"
#include "platform/kernel/kernel.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace automation {

int RunProgram(const ResourceTable& resources, const Script& script,
               const std::vector<std::string>& arguments, ProgramEntry entry) {
  EnsureApplication();
  ResetUserState();
  BeginRun(script);
  HINSTANCE instance = MakeInstance(resources);
  std::vector<std::string> words{"korvelt"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must stay unchanged until the entry
  // returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string commandLine;
  // Joined with single spaces and no quoting: {"a b", "c"} gives "a b c" here, while __argv keeps
  // two arguments.
  for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + argument;
  int previousArgc = __argc;
  char** previousArgv = __argv;
  __argc = static_cast<int>(words.size());
  __argv = argv.data();
  int code = entry(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
  // Restored because argv and words end with this call.
  __argc = previousArgc;
  __argv = previousArgv;
  EndRun();
  ResetUserState(true);
  return code;
}

}  // namespace automation
