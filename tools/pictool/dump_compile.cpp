// pictool dump and pictool compile: the dump and the compiler of Pic2Prn and
// Prn2Pic, on the files named, without a window. Their message boxes go to
// the console: the compiler's success message to standard output, every
// other message to standard error, each as CAPTION: TEXT and a newline.
#include <cstdio>
#include <cstring>
#include <string>

#include "pic/compiler.h"
#include "pic/dump.h"
#include "pic/pic_format.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

namespace {

// The box's text, with the bytes that a terminal would take as commands
// shown escaped: a listing's line or a file name may hold any byte. On
// standard error it is pictool's message and says so, as every other one
// does; the compiler's success message on standard output stands alone.
int ConsoleMessageBox(PicOwner, const char* text, const char* caption, unsigned) {
  const bool success = std::strcmp(caption, "Translation") == 0;
  const std::string shown = PictoolEscaped((success ? "" : "pictool: ") + std::string(caption) + ": " + text);
  std::FILE* stream = success ? stdout : stderr;
  std::fprintf(stream, "%s\n", shown.c_str());
  std::fflush(stream);
  return 1;  // OK; the library does not look at it
}

int RunOnTwoFiles(const char* command, const std::vector<std::string>& args,
                  int (*operation)(PicOwner, const char*, const char*)) {
  if (args.size() != 2) return PictoolUsage(std::string(command) + " needs IN and OUT");
  PicMessageBox = ConsoleMessageBox;
  // IN may lie in an image; OUT never does, nor is it the image.
  if (RefuseImageOutput(args[1]) || !ReadImageMembers({args[0]})) return PICTOOL_FAILED;
  if (HostFileOfInput(args[0]) != args[0] && IsPictoolInput(args[1], {args[0]})) return PICTOOL_FAILED;
  return operation(nullptr, args[0].c_str(), args[1].c_str()) == 1 ? PICTOOL_OK : PICTOOL_FAILED;
}

}  // namespace

int PictoolDump(const std::vector<std::string>& args, const PictoolOptions&) {
  return RunOnTwoFiles("dump", args, DumpPicToText);
}

int PictoolCompile(const std::vector<std::string>& args, const PictoolOptions&) {
  return RunOnTwoFiles("compile", args, CompileTextToPic);
}
