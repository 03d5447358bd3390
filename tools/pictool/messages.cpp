// pictool's words on standard error: each message whole, from any thread,
// with what a terminal would take as a command shown escaped, and the
// progress line of a long command beneath them.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/terminal_text.h"
#include "tools/pictool/pictool.h"

namespace {

// Standard error's lock, and the progress line it shows.
struct ErrorStream {
  std::mutex mutex;
  std::string progress;
};

ErrorStream& Errors() {
  static ErrorStream errors;
  return errors;
}

}  // namespace

std::string PictoolEscaped(const std::string& text) {
  // Line by line: the message's own line ends are meant, the rest is shown
  // as the program shows names on standard error.
  std::string shown;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    shown += TerminalText(text.substr(start, end - start));
    shown += '\n';
  }
  return shown + TerminalText(text.substr(start));
}

void PictoolMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char small[1024];
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  // Names and listings come from anywhere: their control bytes are shown,
  // never sent to the terminal as they stand.
  text = PictoolEscaped(text);
  ErrorStream& errors = Errors();
  std::lock_guard<std::mutex> lock(errors.mutex);
  if (!errors.progress.empty()) std::fputs("\r\033[K", stderr);
  std::fputs(text.c_str(), stderr);
  if (!errors.progress.empty()) std::fputs(errors.progress.c_str(), stderr);
  std::fflush(stderr);
}

void PictoolProgress(const std::string& line) {
  ErrorStream& errors = Errors();
  std::lock_guard<std::mutex> lock(errors.mutex);
  if (line == errors.progress) return;
  std::fputs("\r\033[K", stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  errors.progress = line;
}
