// The settings file "KORVELT.SET": five lines, each a value, a comma and a
// key word for the reader's benefit, ended by CR CR LF. Lines are known by
// their position only; the key words are never looked at.
//
//   WRITE.EXE,Editor
//   21,lfHeight
//   700,lfWeight          (always written as 700)
//   Times New Roman,lfFaceName
//   202,LINETHICKNESS     (the radio id, used unchanged when read)
//
// The file was written through a DOS text-mode stream, which turns every LF
// of the "\r\n" that ends each formatted line into CR LF; we write those
// bytes ourselves, so the file stays byte for byte what users have.
//
// Reading. The file lies in whatever folder the program was started in, so
// it is read with care: only when the name is a regular file (a named pipe,
// a device or a folder under it counts as no file, and nothing waits on
// it, and so does a link, which would make another file's lines the
// settings and copy them into the folder's file at the end), and only its
// first kReadLimit bytes. The user's own file in the configuration folder
// may be a link that the user made there, and is read through it. The program's own file is five
// short lines; a value longer than its field is cut to the field, and the
// lines that begin past the limit count as missing. A field ends at the end
// of its line, which is never part of the value, so that a line without a
// comma is written back as the one line it was.
//
// Writing. The five lines go to a new file beside the old one, which is
// renamed over it only when every byte is written and on the disk
// (base/atomic_file.h): a full disk leaves the old file as it was, and a link
// planted under the name is replaced, never written through.
//
// The file lives in the start directory. Started from the desktop
// (--desktop), whose start directory is wherever the desktop likes, it
// lives in the user's configuration folder instead:
// $XDG_CONFIG_HOME/korvelt/KORVELT.SET, by default ~/.config/korvelt.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "base/atomic_file.h"
#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

const char kSettingsFile[] = "KORVELT.SET";

// The host path of the settings file, "" when there is none to be had; for
// writing, the folder that holds it is made where it is missing.
std::string SettingsPath(bool writing) {
  if (!StartedFromDesktop()) return DosToHostPath(kSettingsFile);
  std::string folder = ConfigurationFolder();
  if (folder.empty() || (writing && !MakeConfigurationFolder(folder))) return "";
  return folder + "/" + kSettingsFile;
}

// Five lines of the longest values the program writes take about 180 bytes.
constexpr std::size_t kReadLimit = 4096;

void AppendTextModeLine(std::string* out, const char* line) {
  for (const char* c = line; *c != '\0'; ++c) {
    if (*c == '\n') out->push_back('\r');
    out->push_back(*c);
  }
}

// Leading blanks, an optional sign, then decimal digits up to the first
// other character; no digits gives 0.
int ConvertNumber(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value < 100000000) value = value * 10 + (*text - '0');
    ++text;
  }
  return static_cast<int>(negative ? -value : value);
}

// The value of a line: the text before the first comma, leading commas
// skipped; a line without a comma is taken whole. False for a line that
// holds no value at all (empty, or commas only), whose field then keeps its
// value.
bool FirstToken(const std::string& line, std::string* token) {
  std::size_t start = line.find_first_not_of(',');
  if (start == std::string::npos) return false;
  std::size_t end = line.find(',', start);
  *token = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

// The first kReadLimit bytes of the file; false when there is no regular
// file to read.
bool ReadSettingsFile(std::string* bytes) {
  std::string path = SettingsPath(false);
  int fd = OpenRegularFile(path.c_str(), StartedFromDesktop() ? O_RDONLY : O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  bytes->resize(kReadLimit);
  const long got = _hread(fd, bytes->data(), static_cast<long>(kReadLimit));
  ::close(fd);
  bytes->resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return true;
}

}  // namespace

void ReportSettingsNotWritten(HWND owner, int error) {
  const std::string message = std::string("Can not open outputfile: ") + std::strerror(error);
  MessageBox(owner, message.c_str(), "Korvelt ZQH 09/94", MB_ICONQUESTION | MB_OK);
}

int SaveSettings(HWND owner) {
  std::string content;
  char line[128];
  // The fields hold at most 39 and 31 characters.
  std::snprintf(line, sizeof line, "%.39s,Editor\r\n", App.EditorName);
  AppendTextModeLine(&content, line);
  std::snprintf(line, sizeof line, "%d,lfHeight\r\n", App.GraphFont.lfHeight);
  AppendTextModeLine(&content, line);
  // The weight is always saved as bold: a lighter font chosen in the dialog
  // lasts for one run only.
  std::snprintf(line, sizeof line, "%d,lfWeight\r\n", 700);
  AppendTextModeLine(&content, line);
  std::snprintf(line, sizeof line, "%.31s,lfFaceName\r\n", App.GraphFont.lfFaceName);
  AppendTextModeLine(&content, line);
  std::snprintf(line, sizeof line, "%d,LINETHICKNESS\r\n", App.LineChoice);
  AppendTextModeLine(&content, line);
  // Whatever step fails, the file was not written, and the user hears it
  // in the program's one message for that, with the system's reason.
  errno = 0;
  const std::string path = SettingsPath(true);
  AtomicFile file;
  int error = path.empty() ? (errno != 0 ? errno : ENOENT) : 0;
  if (error == 0 && !file.Open(path.c_str())) error = errno != 0 ? errno : EIO;
  if (error == 0) {
    std::fwrite(content.data(), 1, content.size(), file.Stream());
    if (!file.Commit()) error = file.Error() != 0 ? file.Error() : EIO;
  }
  if (error != 0) ReportSettingsNotWritten(owner, error);
  return 1;
}

int LoadSettings(HWND owner) {
  std::string bytes;
  if (!ReadSettingsFile(&bytes)) {
    // First start here: the file is made from the values in force.
    SaveSettings(owner);
    return 1;
  }
  // A line is the bytes up to its LF, the CR bytes dropped, as the
  // text-mode read gave it. A missing line, or one with nothing before its
  // comma, leaves its value as it was; the lines that are there are still
  // taken.
  std::size_t position = 0;
  std::string token;
  for (int index = 0; index < 5 && position < bytes.size(); ++index) {
    std::size_t end = bytes.find('\n', position);
    if (end == std::string::npos) end = bytes.size();
    std::string line;
    for (std::size_t i = position; i < end; ++i) {
      if (bytes[i] != '\r') line.push_back(bytes[i]);
    }
    position = end + 1;
    if (!FirstToken(line, &token)) continue;
    switch (index) {
      case 0:
        lstrcpyn(App.EditorName, token.c_str(), sizeof App.EditorName);
        break;
      case 1:
        App.GraphFont.lfHeight = static_cast<std::int16_t>(ConvertNumber(token.c_str()));
        break;
      case 2:
        App.GraphFont.lfWeight = static_cast<std::int16_t>(ConvertNumber(token.c_str()));
        break;
      case 3:
        lstrcpyn(App.GraphFont.lfFaceName, token.c_str(), sizeof App.GraphFont.lfFaceName);
        break;
      case 4:
        App.LineChoice = static_cast<std::int16_t>(ConvertNumber(token.c_str()));
        break;
    }
  }
  return 1;
}

std::string ConfigurationFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/korvelt";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.config/korvelt";
}

bool MakeConfigurationFolder(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}
