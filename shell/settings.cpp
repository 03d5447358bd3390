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
// The file lives in the start directory. Started from the desktop
// (--desktop), whose start directory is wherever the desktop likes, it
// lives in the user's configuration folder instead:
// $XDG_CONFIG_HOME/korvelt/KORVELT.SET, by default ~/.config/korvelt.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

const char kSettingsFile[] = "KORVELT.SET";

// The program's folder in the user's configuration folder; "" when there
// is no home to find it in.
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

// Makes the folder and the missing ones above it, private to the user as
// the configuration folder should be.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::FILE* OpenSettingsFile(const char* mode, bool writing) {
  if (!StartedFromDesktop()) return DosFileOpen(kSettingsFile, mode);
  std::string folder = ConfigurationFolder();
  if (folder.empty() || (writing && !MakeFolders(folder))) return nullptr;
  return std::fopen((folder + "/" + kSettingsFile).c_str(), mode);
}

void WriteTextModeLine(std::FILE* file, const char* line) {
  for (const char* c = line; *c != '\0'; ++c) {
    if (*c == '\n') std::fputc('\r', file);
    std::fputc(*c, file);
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

// One line as the text-mode read gave it: the bytes up to and including the
// LF, the CR bytes dropped. Lines are read whole, so that a long editor or
// face name cannot spill into the next field; false at the end of the file.
bool ReadSettingsLine(std::FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\r') continue;
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

// The text before the first comma, leading commas skipped; a line without a
// comma is taken whole, line end included. False for a line that holds no
// value at all (empty, or commas only), whose field then keeps its value.
bool FirstToken(const std::string& line, std::string* token) {
  std::size_t start = line.find_first_not_of(',');
  if (start == std::string::npos) return false;
  std::size_t end = line.find(',', start);
  *token = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return *token != "\n";
}

void CopyText(char* field, std::size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

int SaveSettings(HWND owner) {
  std::FILE* file = OpenSettingsFile("wb", true);
  if (file == nullptr) {
    MessageBox(owner, "Can not open outputfile", "Korvelt ZQH 09/94", MB_ICONQUESTION | MB_OK);
    return 1;
  }
  char line[128];
  std::snprintf(line, sizeof line, "%s,Editor\r\n", App.EditorName);
  WriteTextModeLine(file, line);
  std::snprintf(line, sizeof line, "%d,lfHeight\r\n", App.GraphFont.lfHeight);
  WriteTextModeLine(file, line);
  // The weight is always saved as bold: a lighter font chosen in the dialog
  // lasts for one run only.
  std::snprintf(line, sizeof line, "%d,lfWeight\r\n", 700);
  WriteTextModeLine(file, line);
  std::snprintf(line, sizeof line, "%s,lfFaceName\r\n", App.GraphFont.lfFaceName);
  WriteTextModeLine(file, line);
  std::snprintf(line, sizeof line, "%d,LINETHICKNESS\r\n", App.LineChoice);
  WriteTextModeLine(file, line);
  std::fclose(file);
  return 1;
}

int LoadSettings(HWND owner) {
  std::FILE* file = OpenSettingsFile("rb", false);
  if (file == nullptr) {
    // First start here: the file is made from the values in force.
    SaveSettings(owner);
    return 1;
  }
  // A missing line, or one with nothing before its comma, leaves its value
  // as it was; the lines that are there are still taken.
  std::string line;
  std::string token;
  for (int index = 0; index < 5 && ReadSettingsLine(file, &line); ++index) {
    if (!FirstToken(line, &token)) continue;
    switch (index) {
      case 0:
        CopyText(App.EditorName, sizeof App.EditorName, token);
        break;
      case 1:
        App.GraphFont.lfHeight = static_cast<std::int16_t>(ConvertNumber(token.c_str()));
        break;
      case 2:
        App.GraphFont.lfWeight = static_cast<std::int16_t>(ConvertNumber(token.c_str()));
        break;
      case 3:
        CopyText(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, token);
        break;
      case 4:
        App.LineChoice = static_cast<std::int16_t>(ConvertNumber(token.c_str()));
        break;
    }
  }
  std::fclose(file);
  return 1;
}
