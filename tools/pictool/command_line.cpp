// pictool's command line: the command word, its file arguments and the
// options shared by every command, read alike by pictool and by the
// drawing programs it hands its commands to; and the usage and the help.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pictool/pictool.h"

namespace {

// Turns argv into a PictoolCommandLine, or into an exit code when there is nothing left to run.
// ReadPictoolCommandLine answers --version and --help first, then lets ReadWords sort the
// remaining words into options and files, and last checks the rules that span several options. The
// command name kept behind Command() has to be set before any of that, because both the help and
// PictoolUsage use it to narrow what they print. The two texts below are also data: UsageLines and
// CommandHelp cut them up by their indentation, blank lines and line ends, so their layout cannot
// be changed freely.
const char kUsage[] =
    "usage: pictool dump IN OUT\n"
    "       pictool compile IN OUT\n"
    "       pictool render IN OUT.png|OUT.svg|OUT.pdf [--in-place] [options]\n"
    "       pictool render --out-dir DIR FILE... [--format png|svg|pdf] [-j N] [options]\n"
    "       pictool trace IN [options]\n"
    "       pictool sheet OUT.pdf FILE... [options]\n"
    "       pictool sheet --trace FILE... [options]\n"
    "       pictool list IMAGE...\n"
    "A FILE may be a diskette image or archive (every graph in it), or IMAGE::PATH (one file in it).\n"
    "options: --size WxH  --fit N  --format png|svg|pdf  --client WxH  --line ID\n"
    "         --font-height N  --font-weight N  --font-face NAME  --per-page N  --landscape\n"
    "         --page WxH  --label TEXT\n"
    "         --  (every word after it is a file)\n"
    "         pictool --help | --version\n";

// What --help prints: the usage, and what each command and option does.
const char kHelp[] =
    "pictool: the dump, compiler, renderer and print job of Korvelt, without a window\n"
    "\n"
    "usage: pictool dump IN OUT            the text listing of a PIC graph, as Pic2Prn writes it\n"
    "       pictool compile IN OUT         a listing compiled into a PIC graph, as Prn2Pic does\n"
    "       pictool render IN OUT [options]\n"
    "                                      the graph drawn as the viewer draws it, into a PNG,\n"
    "                                      SVG or PDF file (by OUT's ending, or --format)\n"
    "       pictool render --out-dir DIR FILE... [options]\n"
    "                                      each FILE drawn so into DIR under its own name with\n"
    "                                      the ending of --format (png), on all cores at once\n"
    "       pictool trace IN [options]     the log of the calls that one viewer paint makes\n"
    "       pictool sheet OUT.pdf FILE... [options]\n"
    "                                      the graphs printed as the Print command prints them\n"
    "       pictool sheet --trace FILE... [options]\n"
    "                                      the log of that print job\n"
    "       pictool list IMAGE...          the files of diskette images and archives: path, size,\n"
    "                                      date and kind (graph, bitmap, other), and the label\n"
    "\n"
    "Wherever a graph may stand, a raw FAT diskette or disk image, a ZIP archive or an ISO 9660\n"
    "image may stand for every graph inside (render --out-dir draws them into DIR/IMAGE/PATH;\n"
    "sheet prints each folder of each image from a page of its own, with the image's label and\n"
    "each file's own date), and IMAGE::PATH for the one file PATH inside (disk.img::SUB/A.PIC).\n"
    "Images are only read, never written.\n"
    "\n"
    "options:\n"
    "  --size WxH          viewer client size in pixels (render, trace; default 1600x1150),\n"
    "                      at most 16384 on a side and 8192x8192 pixels in all\n"
    "  --fit N             render: the largest size within N x N pixels that keeps the graph's\n"
    "                      world of 3200 x 2300 undistorted (128 gives 128x92), for thumbnails\n"
    "  --format png|svg|pdf\n"
    "                      render: the kind of picture written, whatever OUT ends in\n"
    "  --in-place          render: write into OUT itself, not a new file renamed over it, as\n"
    "                      a thumbnailer does for its caller, who reads the file it made\n"
    "  --out-dir DIR       render: draw every FILE into DIR (see above)\n"
    "  -j N                render --out-dir: how many files are drawn at once (one per core;\n"
    "                      never more than the cores and the files)\n"
    "  --client WxH        main window client size, by which graph text is scaled (1024x768)\n"
    "  --line ID           line thickness id: 201, 202, 204, 206 or any number (202)\n"
    "  --font-height N     lfHeight of the graph font (21)\n"
    "  --font-weight N     lfWeight of the graph font (700)\n"
    "  --font-face NAME    face name of the graph font (Times New Roman)\n"
    "  --per-page N        sheet: graphs per page, 1, 2, 6, 8, 9 or 12 (6)\n"
    "  --landscape         sheet: landscape pages\n"
    "  --page WxH          sheet: printable page in device units (inside the PDF printer's A4 sheet)\n"
    "  --label TEXT        sheet: the volume label on the disk line (the current drive's)\n"
    "  --                  the end of the options: every word after it is a file\n"
    "  --help              this text\n"
    "  --version           the version of Korvelt that pictool belongs to\n"
    "\n"
    "Messages go to standard error as CAPTION: TEXT. Exit status: 0 done, 1 failed (the\n"
    "reason on standard error; render --out-dir: any file, the others still drawn), 2 a\n"
    "wrong command line (render --out-dir: two FILEs that would write the same picture).\n";

// The whole word must be a decimal number: "12" passes, while "" and "12x" fail. A number too long
// for long comes back from strtol as the largest or smallest long, which the 16-bit range turns
// away without a look at errno. On failure *value keeps what it held.
bool ParseNumber(const char* text, int* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < -32768 || number > 32767) return false;
  *value = static_cast<int>(number);
  return true;
}

// Splits at the first 'x', so "1600x1150" gives 1600 and 1150, while "10x20x30" fails because
// "20x30" is no number. Zero and negative sides are refused. Both results are stored only once
// both halves have passed, so a bad size leaves the caller's values alone.
bool ParseSize(const char* text, int* width, int* height) {
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  std::string first(text, x);
  int w = 0, h = 0;
  if (!ParseNumber(first.c_str(), &w) || !ParseNumber(x + 1, &h) || w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

// The command being run, once it is known to be one: usage errors and the
// help speak of it alone.
std::string& Command() {
  // Stays empty until ReadPictoolCommandLine stores a word that IsCommand accepts; empty makes
  // PictoolUsage and --help fall back to their general text.
  static std::string command;
  return command;
}

// "list" is not among these, so Command() stays empty for it and its --help prints the whole help.
// A word that is missing here is not refused here either; ReadPictoolCommandLine still reads the
// words after it.
bool IsCommand(const std::string& word) {
  return word == "dump" || word == "compile" || word == "render" || word == "trace" || word == "sheet";
}

// The lines of the usage, each with its line end, "usage: " taken off the
// first so that every line reads alike.
std::vector<std::string> UsageLines() {
  std::vector<std::string> lines;
  std::string text = kUsage;
  // Each line is found by its line end, so text after the last '\n' would be dropped; kUsage has
  // to end with one.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start + 1);
    if (line.rfind("usage: ", 0) == 0) line = "       " + line.substr(7);
    // Only lines with exactly seven spaces before "pictool " are kept. That leaves out the
    // options, the sentence about images and the "--help | --version" line, which is indented by
    // nine. The kept line swaps its first six spaces for "usage:", as in "usage: pictool trace IN
    // [options]".
    if (line.find("       pictool ", 0) == 0) lines.push_back("usage:" + line.substr(6));
  }
  return lines;
}

// The options that each command takes, as the help names them.
const char* OptionsOf(const std::string& command) {
  // Only CommandHelp reads these lists; what is accepted is decided in ReadWords, so a new option
  // has to be entered in both places and in kHelp. The names are parted by single spaces because
  // CommandHelp searches for them with a space on either side.
  if (command == "render")
    return "--size --fit --format --in-place --out-dir -j --client --line --font-height --font-weight "
           "--font-face --";
  if (command == "trace") return "--size --client --line --font-height --font-weight --font-face --";
  if (command == "sheet")
    return "--trace --client --line --font-height --font-weight --font-face --per-page --landscape --page "
           "--label --";
  return "--";
}

// pictool COMMAND --help: the command's lines of the help, and the options
// it takes with what the help says of them.
std::string CommandHelp(const std::string& command) {
  const std::string text = kHelp;
  std::string usage, options;
  // The spaces at both ends let the first and last names match like the others, and keep "--" from
  // matching inside "--size".
  const std::string taken = std::string(" ") + OptionsOf(command) + " ";
  bool inOptions = false, keep = false;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start + 1);
    if (line == "options:\n") {
      inOptions = true;
      continue;
    }
    // A blank line ends the group of lines before it. Ahead of the options it stops the paragraph
    // on images from being taken as a continuation of the last command; after them it ends the
    // search, so the closing paragraph on messages and exit status is left out.
    if (line == "\n") {
      if (inOptions) break;
      keep = false;
      continue;
    }
    // An entry opens with the words "pictool " among the commands, or with two spaces and a dash
    // among the options. Any other line continues the entry above and shares its fate through
    // keep, which is why the indented second line of --format comes along with its first.
    const bool entry = inOptions ? line.rfind("  -", 0) == 0 : line.find("pictool ") != std::string::npos;
    if (entry) {
      if (inOptions) {
        // The name runs from the third character to the next space: "  --size WxH" gives "--size",
        // and "  -j N" gives "-j".
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        keep = taken.find(" " + name + " ") != std::string::npos;
      } else {
        keep = line.find("pictool " + command + " ") != std::string::npos;
      }
    }
    if (keep) (inOptions ? options : usage) += line;
  }
  // Only the dump line carries "usage: " in kHelp. For any other command the seven spaces that
  // start its first line give way to those seven characters, so the columns still line up.
  if (!usage.empty() && usage.rfind("usage: ", 0) != 0) usage = "usage: " + usage.substr(7);
  return usage + "\noptions:\n" + options;
}

}  // namespace

// Returns PICTOOL_USAGE in every case, so that a caller can report a complaint and leave in one
// return statement. An empty complaint stands for a missing command.
int PictoolUsage(const std::string& complaint) {
  std::fprintf(stderr, "pictool: %s\n", complaint.empty() ? "a command is needed" : complaint.c_str());
  // The usage of the command at hand, where there is one.
  const std::string command = Command();
  if (!command.empty()) {
    bool first = true;
    for (const std::string& line : UsageLines()) {
      if (line.find("pictool " + command + " ") == std::string::npos) continue;
      // Lines after the first get six spaces in place of "usage:", so the two forms of render
      // stand under each other.
      std::fputs((first ? line : "      " + line.substr(6)).c_str(), stderr);
      first = false;
    }
  }
  std::fprintf(stderr, "Try 'pictool %s--help' for more information.\n",
               command.empty() ? "" : (command + " ").c_str());
  return PICTOOL_USAGE;
}

namespace {

// The options and the files after the command word, into line; sized and fit
// say whether --size and --fit were given. -1 when every word was taken,
// else the exit code of the usage.
int ReadWords(int argc, char** argv, PictoolCommandLine* line, bool* sized, int* fit) {
  // Values go straight into the caller's options as they are read, so when an option is repeated
  // the later value wins.
  PictoolOptions& options = line->options;
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded) {
      line->files.push_back(arg);
      continue;
    }
    // Takes the next word whatever it looks like: in "--label --landscape" the label is
    // "--landscape". It moves the loop's own i forward, so the value is not read again as an
    // option or a file. With no word left it ends the process instead of returning.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        PictoolUsage(std::string(name) + " needs a value");
        std::exit(PICTOOL_USAGE);
      }
      return argv[++i];
    };
    // Does not come back, so the branches below need no return after it, and a refused value
    // already stored in options is never used.
    auto bad = [&](const std::string& what) { std::exit(PictoolUsage("bad value for " + what)); };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--size") {
      if (!ParseSize(value("--size"), &options.viewWidth, &options.viewHeight)) bad(arg);
      *sized = true;
    } else if (arg == "--fit") {
      if (!ParseNumber(value("--fit"), fit) || *fit <= 0) bad(arg);
    } else if (arg == "--format") {
      options.format = value("--format");
      if (options.format != "png" && options.format != "svg" && options.format != "pdf") bad(arg);
    } else if (arg == "--out-dir" && line->command == "render") {
      options.outDir = value("--out-dir");
      if (options.outDir.empty()) bad(arg);
    } else if (arg == "--in-place" && line->command == "render") {
      options.inPlace = true;
    } else if (arg == "-j" && line->command == "render") {
      if (!ParseNumber(value("-j"), &options.jobs) || options.jobs <= 0) bad(arg);
    } else if (arg == "--client") {
      if (!ParseSize(value("--client"), &options.clientWidth, &options.clientHeight)) bad(arg);
    } else if (arg == "--line") {
      if (!ParseNumber(value("--line"), &options.lineChoice)) bad(arg);
    } else if (arg == "--font-height") {
      if (!ParseNumber(value("--font-height"), &options.fontHeight)) bad(arg);
    } else if (arg == "--font-weight") {
      if (!ParseNumber(value("--font-weight"), &options.fontWeight)) bad(arg);
    } else if (arg == "--font-face") {
      options.fontFace = value("--font-face");
      if (options.fontFace.size() > 31) bad(arg);
    } else if (arg == "--per-page") {
      if (!ParseNumber(value("--per-page"), &options.perPage)) bad(arg);
      int n = options.perPage;
      if (n != 1 && n != 2 && n != 6 && n != 8 && n != 9 && n != 12) bad(arg);
    } else if (arg == "--landscape") {
      options.landscape = true;
    } else if (arg == "--page") {
      if (!ParseSize(value("--page"), &options.pageWidth, &options.pageHeight)) bad(arg);
    } else if (arg == "--label") {
      options.label = value("--label");
      // Kept apart from the text so that an empty label given on purpose can be told from no label
      // at all.
      options.haveLabel = true;
    } else if (arg == "--trace" && line->command == "sheet") {
      // Words with two dashes that no branch has matched are errors, while a word with a single
      // dash that matched nothing, such as "-x", is taken as a file name.
      line->trace = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      return PictoolUsage("unknown option " + arg);
    } else {
      line->files.push_back(arg);
    }
  }
  return -1;
}

}  // namespace

int ReadPictoolCommandLine(int argc, char** argv, PictoolCommandLine* line) {
  if (argc < 2) return PictoolUsage("");
  line->command = argv[1];
  const std::string& command = line->command;
  if (command == "--version" && argc == 2) {
    std::printf("pictool (Korvelt) %s\n", KORVELT_VERSION);
    return PICTOOL_OK;
  }
  // "--" ends the options: every word after it is a file, whatever it
  // begins with.
  if (IsCommand(command)) Command() = command;
  // Looks for help ahead of all parsing, so "render --size bad --help" prints the help and
  // succeeds. Words are not paired with their options here, so --help counts even where a value
  // would stand. "-h" counts only as the first or second word; further on it is left to ReadWords,
  // as a value or a file name.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || (i <= 2 && std::strcmp(argv[i], "-h") == 0)) {
      const std::string help = Command().empty() ? kHelp : CommandHelp(Command());
      std::fputs(help.c_str(), stdout);
      return PICTOOL_OK;
    }
  }
  bool sized = false;
  int fit = 0;
  const int wrong = ReadWords(argc, argv, line, &sized, &fit);
  // Exit codes are zero or more, which leaves -1 free to mean that reading goes on;
  // ReadPictoolCommandLine tells its own caller the same way.
  if (wrong >= 0) return wrong;
  PictoolOptions& options = line->options;

  // These pairs are checked after all words are read, so the order in which the options were typed
  // does not matter. ReadWords lets only a positive -j through, so a positive count serves as the
  // sign that it was given.
  if (options.jobs > 0 && options.outDir.empty()) return PictoolUsage("-j goes with render --out-dir");
  if (options.inPlace && !options.outDir.empty()) return PictoolUsage("--in-place goes with render IN OUT");

  if (fit > 0) {
    if (sized) return PictoolUsage("--fit and --size exclude each other");
    // The viewer stretches the world over its client area; a picture of the
    // world's own shape shows the graph undistorted.
    options.viewWidth = fit;
    // The world is wider than it is high, so the width takes all of N and the height follows,
    // rounded down: 128 gives 128 * 2300 / 3200 = 92, and 100 gives 71. For N = 1 the division
    // yields 0, which max lifts to 1 so that the picture keeps a row.
    options.viewHeight = std::max(1, fit * 2300 / 3200);
  }

  // Stands after --fit has been worked out, so one test covers both ways of giving a size. The
  // sides alone are not enough: by the limits in the message 16384x4096 just passes, being as many
  // pixels as 8192x8192, and 16384x4097 is refused.
  if (options.viewWidth > PICTOOL_MAX_SIDE || options.viewHeight > PICTOOL_MAX_SIDE ||
      static_cast<long>(options.viewWidth) * options.viewHeight > PICTOOL_MAX_PIXELS) {
    return PictoolUsage("--size and --fit are at most 16384 pixels on a side and 8192x8192 pixels in all");
  }

  return -1;
}
