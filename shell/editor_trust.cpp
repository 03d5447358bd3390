// Which editor Pic2Prn may start without asking.
//
// The settings file lies in the start directory, and a folder that came from
// elsewhere (a USB stick, an unpacked archive) may bring one along. Its first
// line names the program that Pic2Prn starts on a listing that the folder's
// own graphs fill, so a folder's files alone could run any program on the
// user's machine with lines of their choosing. An editor is therefore started
// without a question only when the user typed its name on the panel in this
// run, when it is the bundled editor (what WRITE.EXE and NOTEPAD.EXE stand
// for), when the user has said yes to it before, or when the settings file
// is the user's own (started from the desktop, the program keeps it in the
// user's configuration folder). "Typed on the panel" means that the user
// changed the panel's field in this run, never that the field's text looks
// like the settings' name. Otherwise the user is asked once, with the
// program by the name under which it would be started and, for a link, the
// file it leads to; a yes is remembered for that program in the user's own
// configuration folder, which no folder of graphs can bring.
//
// The remembered programs live in $XDG_CONFIG_HOME/korvelt/trusted-editors
// (~/.config/korvelt when the variable is not set or not absolute): one full
// path a line, links resolved, so that the yes holds for the program itself
// and not for a name that could later lead elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "base/atomic_file.h"
#include "platform/shell/shell.h"
#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

// More than any list of editors that a user says yes to.
constexpr std::size_t kTrustFileLimit = 64 * 1024;

std::string TrustFile() {
  const std::string folder = ConfigurationFolder();
  return folder.empty() ? "" : folder + "/trusted-editors";
}

// The remembered programs. The file is read only when it is a regular file
// of a sane size; it is opened without waiting, so a pipe there is no file.
std::vector<std::string> TrustedEditors() {
  std::vector<std::string> editors;
  const std::string path = TrustFile();
  if (path.empty()) return editors;
  int fd = OpenRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) return editors;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) <= kTrustFileLimit) {
    text.resize(static_cast<std::size_t>(info.st_size));
    const long got = _hread(fd, text.data(), static_cast<long>(text.size()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) editors.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return editors;
}

// Adds a program to the remembered ones: 0, or the errno of why the file
// could not be written whole.
int RememberEditor(const std::string& program) {
  const std::string path = TrustFile();
  if (path.empty()) return ENOENT;
  std::vector<std::string> editors = TrustedEditors();
  editors.push_back(program);
  if (!MakeConfigurationFolder(ConfigurationFolder())) return errno;
  AtomicFile file;
  if (!file.Open(path.c_str())) return file.Error();
  for (const std::string& editor : editors) std::fprintf(file.Stream(), "%s\n", editor.c_str());
  return file.Commit() ? 0 : file.Error();
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

}  // namespace

int EditorMayStart(HWND mainWindow) {
  // Started from the desktop, the settings file is the user's own, in the
  // configuration folder, which no folder of graphs brings along.
  if (App.EditorTyped == 1 || StartedFromDesktop()) return 1;
  const std::string found = ShellFindProgram(App.EditorName);
  // A name that finds no program starts none: ShellExecute says so.
  if (found.empty() || ShellIsBundledEditor(found)) return 1;
  const std::string program = RealPath(found);
  const std::vector<std::string> trusted = TrustedEditors();
  if (std::find(trusted.begin(), trusted.end(), program) != trusted.end()) return 1;

  // The program as it is started, by the very name it is started under,
  // and what that name leads to when it is a link.
  std::string question = std::string("The editor \"") + App.EditorName +
                         "\" comes from the settings file, not from this panel. It is the program\n\n" +
                         found + (program != found ? ", a link to " + program : "") +
                         "\n\nwhich would be started on PIC.PRN. Start it, now and from now on?";
  if (MessageBox(mainWindow, question.c_str(), "WARNING", MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  if (int error = RememberEditor(program)) {
    std::string message = "The answer cannot be kept in " + TrustFile() + ": " + std::strerror(error);
    MessageBox(mainWindow, message.c_str(), "WARNING", MB_OK | MB_ICONERROR);
  }
  return 1;
}
