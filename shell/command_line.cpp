// The command line. Started from a terminal, "korvelt FILE..." shows the
// files at once; the file manager starts it so on a double click. The
// desktop entry adds --desktop, so that the settings file goes to the
// user's configuration folder and not into whatever folder the desktop
// starts the program in.
#include "shell/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app_state.h"
#include "app/messages.h"
#include "base/terminal_text.h"
#include "files/files.h"
#include "shell/image_drives.h"

const char KORVELT_USAGE[] =
    "usage: korvelt [--desktop] [--] [FILE...] [IMAGE [IMAGE]]\n"
    "       korvelt --help | --version\n"
    "  FILE...    start with these PIC, BMP or RLE files selected and show them at once\n"
    "  IMAGE      a diskette image (.img .ima .dsk .vfd), ZIP archive or ISO 9660 image,\n"
    "             read-only as drive A: (a second one as B:); without FILEs its graphs\n"
    "             are selected and shown at once\n"
    "  --desktop  keep the settings file in $XDG_CONFIG_HOME/korvelt (~/.config/korvelt)\n"
    "             rather than in the start directory; the desktop entry starts it so\n";

namespace {

CommandLine Given;

// The message ends with the system's reason, as far as there is one.
void ReportUnopenable(HWND mainWindow, const std::string& file, int error) {
  std::string text = "Unable to open file '" + file + "': " + std::strerror(error);
  MessageBox(mainWindow, text.c_str(), "Open error", MB_ICONERROR);
}

// Only a regular file: opening a FIFO given by mistake would hang the start.
// 0, or the errno of why the file cannot be read.
int ReadError(const std::filesystem::path& path) {
  int fd = OpenRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* complaint) {
  *line = CommandLine{};
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--desktop") {
      line->desktop = true;
    } else if (options && (argument == "--help" || argument == "-h")) {
      line->help = true;
    } else if (options && argument == "--version") {
      line->version = true;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      *complaint = "unknown option " + argument;
      return false;
    } else if (!argument.empty()) {
      line->files.push_back(argument);
    }
  }
  return true;
}

int AnswerHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(KORVELT_USAGE, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvelt %s\n", KORVELT_VERSION);
      return 0;
    }
  }
  return -1;
}

bool ReadCommandLine() {
  std::string complaint;
  if (ParseCommandLine(__argc, __argv, &Given, &complaint)) return true;
  std::fprintf(stderr, "korvelt: %s\n%s", TerminalText(complaint).c_str(), KORVELT_USAGE);
  Given = CommandLine{};
  return false;
}

bool StartedFromDesktop() { return Given.desktop; }

bool HaveCommandLineFiles() { return !Given.files.empty(); }

namespace {

// The graphs and bitmaps of the current folder, as Select lists them; the
// number listed.
int ListShownFiles() {
  static const char* const kPatterns[] = {"*.PIC", "*.BMP", "*.RLE"};
  int count = 0;
  for (const char* pattern : kPatterns) {
    DosLongFind found{};
    unsigned rc = DosLongFindFirst(pattern, _A_NORMAL, &found);
    while (rc == 0) {
      SetFileTableEntry(count, found.name);
      ++count;
      rc = DosLongFindNext(&found);
    }
    DosLongFindClose(&found);
  }
  return count;
}

// The folder of drive A: that shows first: its root, or else the first of
// its folders, in the image's order, that holds a graph or bitmap.
int SelectImageFiles(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string dos = "A:\\" + folder;
    for (char& c : dos) c = c == '/' ? '\\' : c;
    if (_chdrive(1) != 0 || _chdir(dos.c_str()) != 0) continue;
    const int count = ListShownFiles();
    if (count == 0) continue;
    std::sort(App.FileTable.begin(), App.FileTable.begin() + count,
              [](const std::string& a, const std::string& b) {
                return CompareFileNames(a.c_str(), b.c_str()) < 0;
              });
    for (int k = 0; k < count; ++k) App.Selection.push_back(k);
    return count;
  }
  return 0;
}

// Every image of the command line becomes a drive, A: first; what is left
// are the files. The folders of A:'s image, root first, go to folders.
std::vector<std::string> OpenCommandLineImages(HWND mainWindow, std::vector<std::string>* folders) {
  std::vector<std::string> files;
  int drive = 1;
  for (const std::string& file : Given.files) {
    if (!IsDiskImageFile(file)) {
      files.push_back(file);
      continue;
    }
    if (drive > 2) {
      std::fprintf(stderr, "korvelt: %s: drives A: and B: are taken; left out\n", TerminalText(file).c_str());
      continue;
    }
    std::string error;
    if (!OpenImageAsDrive(drive, file, &error)) {
      std::string text = "Unable to open disk image '" + file + "': " + error;
      MessageBox(mainWindow, text.c_str(), "Open error", MB_ICONERROR);
      continue;
    }
    if (drive == 1) *folders = ImageDriveFolders(1);
    ++drive;
  }
  return files;
}

}  // namespace

int SelectCommandLineFiles(HWND mainWindow) {
  namespace fs = std::filesystem;
  ClearSelection();
  std::vector<std::string> folders;
  const std::vector<std::string> files = OpenCommandLineImages(mainWindow, &folders);
  fs::path folder;
  int count = 0;
  if (files.empty() && !folders.empty()) {
    count = SelectImageFiles(folders);
    if (count == 0) return 0;
    App.SelectedCount = static_cast<std::int16_t>(count);
    ApplySelectionDefaults();
    lstrcpyn(App.CaptionName, App.FileTable[0].c_str(), sizeof App.CaptionName);
    SendMessage(mainWindow, WM_UPDATECAPTION, 0, reinterpret_cast<LPARAM>(App.CaptionName));
    return 1;
  }
  for (const std::string& file : files) {
    std::error_code error;
    fs::path path = fs::absolute(file, error).lexically_normal();
    // An 8.3 name in upper case, as Select lists it; a long one as it stands.
    std::string name = path.filename().string();
    if (DosFitsName(name.c_str())) name = AsciiUpper(name);
    // A name is kept whole or not at all: one cut to fit the table would
    // name another file, and one that a DOS path cannot carry names none.
    int reason = error ? error.value() : 0;
    if (reason == 0 && (name.empty() || name.size() >= static_cast<std::size_t>(FILE_NAME_SIZE)))
      reason = ENAMETOOLONG;
    if (reason == 0 && !DosCanNameHostFile(name.c_str())) reason = EINVAL;
    if (reason == 0) reason = ReadError(path);
    if (reason != 0) {
      ReportUnopenable(mainWindow, file, reason);
      continue;
    }
    fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    if (folder.empty()) {
      folder = parent;
    } else if (parent != folder) {
      std::fprintf(stderr, "korvelt: %s: not in %s, the folder of the first file; left out\n",
                   TerminalText(file).c_str(), TerminalText(folder.string()).c_str());
      continue;
    }
    SetFileTableEntry(count, name);
    App.Selection.push_back(count);
    ++count;
  }
  if (count == 0 || _chdir(folder.c_str()) != 0) {
    ClearSelection();
    return 0;
  }
  App.SelectedCount = count;
  ApplySelectionDefaults();
  lstrcpyn(App.CaptionName, App.FileTable[0].c_str(), sizeof App.CaptionName);
  // Sent, as the Drive/Dir command sends it: the main window keeps its
  // caption itself.
  SendMessage(mainWindow, WM_UPDATECAPTION, 0, reinterpret_cast<LPARAM>(App.CaptionName));
  return 1;
}
