// pictool's command line: the command word, its file arguments and the
// options shared by every command.
#include "tools/pictool/pictool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/pic_messages.h"
#include "pic/pic_format.h"
#include "platform/kernel.h"

namespace {

const char kUsage[] =
    "usage: pictool dump IN OUT\n"
    "       pictool compile IN OUT\n"
    "       pictool render IN OUT.png|OUT.svg|OUT.pdf [options]\n"
    "       pictool trace IN [options]\n"
    "       pictool sheet OUT.pdf FILE... [options]\n"
    "       pictool sheet --trace FILE... [options]\n"
    "options: --size WxH  --client WxH  --line ID  --font-height N  --font-weight N\n"
    "         --font-face NAME  --per-page N  --landscape  --page WxH  --label TEXT\n";

bool ParseNumber(const char* text, int* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < -32768 || number > 32767) return false;
  *value = static_cast<int>(number);
  return true;
}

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

}  // namespace

int PictoolUsage(const std::string& complaint) {
  if (!complaint.empty()) std::fprintf(stderr, "pictool: %s\n", complaint.c_str());
  std::fputs(kUsage, stderr);
  return PICTOOL_USAGE;
}

void ApplyPictoolOptions(const PictoolOptions& options) {
  App.LineChoice = static_cast<std::int16_t>(options.lineChoice);
  App.GraphFont.lfHeight = static_cast<std::int16_t>(options.fontHeight);
  App.GraphFont.lfWeight = static_cast<std::int16_t>(options.fontWeight);
  std::snprintf(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, "%s", options.fontFace.c_str());
  App.MainClientWidth = static_cast<std::int16_t>(options.clientWidth);
  App.MainClientHeight = static_cast<std::int16_t>(options.clientHeight);
}

int main(int argc, char** argv) {
  if (argc < 2) return PictoolUsage("");
  std::string command = argv[1];
  std::vector<std::string> positional;
  PictoolOptions options;
  bool trace = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        PictoolUsage(std::string(name) + " needs a value");
        std::exit(PICTOOL_USAGE);
      }
      return argv[++i];
    };
    auto bad = [&](const std::string& what) { std::exit(PictoolUsage("bad value for " + what)); };
    if (arg == "--size") {
      if (!ParseSize(value("--size"), &options.viewWidth, &options.viewHeight)) bad(arg);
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
      options.haveLabel = true;
    } else if (arg == "--trace" && command == "sheet") {
      trace = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      return PictoolUsage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }

  ResetAppState();
  PicMessageBox = ShowPicMessage;
  // pictool's names are host paths, and what it reads must be a regular
  // file, as in the program: a named pipe is never waited on.
  PicOpenFile = HostFileOpen;
  ApplyPictoolOptions(options);
  if (command == "dump") return PictoolDump(positional, options);
  if (command == "compile") return PictoolCompile(positional, options);
  if (command == "render") return PictoolRender(positional, options);
  if (command == "trace") return PictoolTrace(positional, options);
  if (command == "sheet") return PictoolSheet(positional, options, trace);
  return PictoolUsage("unknown command " + command);
}
