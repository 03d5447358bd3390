// pictool: the program's dump, compiler, renderer and print job without a
// window. Its words, outputs and exit codes are a contract for scripts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/panel_choices.h"
#include "pic/pic_format.h"

struct PictoolOptions {
  int viewWidth = 1600;  // --size (or as --fit gives it)
  int viewHeight = 1150;
  int clientWidth = 1024;  // --client
  int clientHeight = 768;
  int lineChoice = PANEL_LINE_2;             // --line
  int fontHeight = 21;                       // --font-height
  int fontWeight = 700;                      // --font-weight
  std::string fontFace = "Times New Roman";  // --font-face
  int perPage = 6;                           // --per-page
  bool landscape = false;                    // --landscape
  int pageWidth = 0;                         // --page (0: the PDF printer's page)
  int pageHeight = 0;
  bool haveLabel = false;  // --label
  std::string label;
  // --format: png, svg or pdf whatever OUT ends in; "" lets the ending say.
  std::string format;
  std::string outDir;  // --out-dir: render draws each FILE into it
  int jobs = 0;        // -j: how many at once (0: one per core)
  // --in-place: render writes into OUT itself, for a thumbnailer's caller
  // that reads back through the file it made (pic/atomic_file.h).
  bool inPlace = false;
};

// Exit codes.
constexpr int PICTOOL_OK = 0;
constexpr int PICTOOL_FAILED = 1;
constexpr int PICTOOL_USAGE = 2;

// The largest picture that --size may ask for: 16384 pixels on a side and
// 8192 x 8192 pixels in all (256 MB of image), so that a mistyped size is a
// wrong command line rather than gigabytes of memory.
constexpr int PICTOOL_MAX_SIDE = 16384;
constexpr long PICTOOL_MAX_PIXELS = 8192L * 8192L;

// The output of a command (output.cpp). OpenPictoolOutput begins OUT as a
// new file (base/atomic_file.h) and CommitPictoolOutput makes it replace OUT
// once the file ends as a picture of its kind ends; each says why it failed
// on standard error. IsPictoolInput refuses, with its message, an OUT that
// is one of the inputs (the same file under any name). The names that
// render --out-dir makes in DIR are the program's (AtomicNaming::Program):
// a link found under one is replaced, never followed. ReportCutShort drops
// a picture that its writer left without its end and says why, with the
// system's reason where a write of the file now meets one.
enum class PictoolPicture { Png, Svg, Pdf };
class AtomicFile;
enum class AtomicNaming;
// With inPlace, OUT is written into itself (AtomicFile::OpenInPlace).
bool OpenPictoolOutput(AtomicFile* file, const std::string& path, AtomicNaming naming, bool inPlace = false);
// The same for a name of render --out-dir under which its folder held
// nothing (AtomicFile::OpenNew).
bool OpenPictoolNewOutput(AtomicFile* file, const std::string& path);
void ReportCutShort(AtomicFile* file, const std::string& path);
bool CommitPictoolOutput(AtomicFile* file, const std::string& path, PictoolPicture kind);
bool IsPictoolInput(const std::string& output, const std::vector<std::string>& inputs);
// Why path could not be opened for reading, error being the errno of the
// failed open: the system's reason, or that it is no regular file.
const char* PictoolReadReason(const std::string& path, int error);
// Whether path is a regular file that can be opened for reading; false,
// with "pictool: PATH: cannot be opened: REASON" on standard error, when not.
bool CheckPictoolInput(const std::string& path);

// pictool's messages on standard error (output.cpp), one whole message a
// call from any thread. PictoolProgress shows line as the progress line of
// a long command in place of the one before ("" takes it away); a message
// clears the line and draws it again after itself. Only a terminal gets a
// progress line.
// Every byte that a terminal would take as a command or that is no
// printable UTF-8 (ESC, CR, a byte of another encoding) is shown as \xHH
// (base/terminal_text.h); the line ends stay.
void PictoolMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text as PictoolMessage shows it.
std::string PictoolEscaped(const std::string& text);
void PictoolProgress(const std::string& line);

// Starts Qt for the commands that draw or print (render_trace.cpp): fonts
// and printers need a GUI application. pictool opens no window, so it runs
// offscreen unless QT_QPA_PLATFORM says otherwise, and a display that cannot
// be reached never stops it; of Qt's messages only the critical ones reach
// standard error, as pictool's own. The application lasts until pictool
// ends. False, with errno set, when fewer than PICTOOL_GUI_DESCRIPTORS
// descriptors are free (EMFILE) or less than PICTOOL_GUI_MEMORY of memory is
// left under the process's limits (ENOMEM): Qt would end the process for
// want of them, or draw without fonts.
bool StartPictoolGui();

// The runtime folder that Qt needs as it starts (runtime_folder.cpp): where
// XDG_RUNTIME_DIR names no folder of the user's own, a private one made in
// the temporary folder, which RemovePictoolRuntimeFolder removes again as
// pictool ends (and the signal handler, if it ends so).
void ProvidePictoolRuntimeFolder();
void RemovePictoolRuntimeFolder();

// The memory that Qt's start takes: its plugins and the font configuration.
constexpr std::size_t PICTOOL_GUI_MEMORY = std::size_t(32) << 20;

// The descriptors that Qt, its plugins and the fonts open beside pictool's
// own files (limits.cpp), and those that each thread of a batch holds at
// once (its graph and its picture, with room to spare).
constexpr int PICTOOL_GUI_DESCRIPTORS = 16;
constexpr int PICTOOL_THREAD_DESCRIPTORS = 4;

// How many more descriptors the process could open now, counted up to upTo;
// errno says what stopped the count (EMFILE when it reached upTo).
int FreePictoolDescriptors(int upTo);

// The bytes that the process may still map under its limits on the address
// space and on data (ulimit -v, ulimit -d), as it stands now; SIZE_MAX
// where neither is set (limits.cpp).
std::size_t PictoolMemoryRoom();

// The pictures being drawn at once, under such a limit. The libraries that
// look up fonts do not survive running out of memory halfway, so a picture
// starts only when the room left holds what it may take beside what the
// pictures being drawn may still take; without a limit every picture starts
// at once.
class PictoolMemoryGate {
 public:
  // Waits until there is room for need bytes more; false, at once, when
  // there is not even with no other picture being drawn.
  bool Enter(std::size_t need);
  // The picture that entered with need is done.
  void Leave(std::size_t need);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;  // what the pictures being drawn entered with
  int busy_ = 0;
};

// The one gate of the process, for every picture that render draws.
PictoolMemoryGate& PictureGate();

// Whether path is a PIC graph that the renderer takes (render_trace.cpp):
// it opens, and its header is a PIC file's. The viewer says nothing about a
// file it cannot draw and stays white; pictool tells why on standard error.
bool CheckPicFile(const std::string& path);

// pictool's command line (command_line.cpp): the command word, the files
// after it and the options.
struct PictoolCommandLine {
  std::string command;
  std::vector<std::string> files;
  PictoolOptions options;
  bool trace = false;  // sheet --trace
};

// Reads argv as pictool's command line into line. -1 when it names a
// command to run; else it has done what the command line asked for instead
// and gives the exit code: the version or the help printed (0), or a wrong
// command line told with the usage (2).
int ReadPictoolCommandLine(int argc, char** argv, PictoolCommandLine* line);

// Each command takes its positional arguments (after the command word) and
// the options; it returns the exit code.
int PictoolDump(const std::vector<std::string>& args, const PictoolOptions& options);
int PictoolCompile(const std::vector<std::string>& args, const PictoolOptions& options);
int PictoolRender(const std::vector<std::string>& args, const PictoolOptions& options);
int PictoolTrace(const std::vector<std::string>& args, const PictoolOptions& options);
int PictoolSheet(const std::vector<std::string>& args, const PictoolOptions& options, bool trace);

// Prints the usage to stderr and returns PICTOOL_USAGE.
int PictoolUsage(const std::string& complaint);

// Sets the program state as the desktop program would have it with these
// options (line thickness, graph font, main window client size).
void ApplyPictoolOptions(const PictoolOptions& options);

// The drawing programs that pictool hands its commands to (program.cpp):
// pictool-draw draws on Qt's GUI module alone, pictool-print prints with the
// widgets and the print support too. Each reads the same
// command line again and runs the command named, one of commands, as pictool
// ran it when it was one program; the format library's messages go to box.
struct PictoolCommand {
  const char* name;
  int (*run)(const PictoolCommandLine& line);
};
int PictoolProgram(int argc, char** argv, const std::vector<PictoolCommand>& commands,
                   PicMessageFunction box);

// The format library's message box where no widgets are (pictool-draw): the
// caption, ": ", the text and a newline on standard error, as the platform's
// MessageBox shows a box in a program without a window.
int PictoolConsoleBox(PicOwner owner, const char* text, const char* caption, unsigned style);
