// Text for a terminal: what the programs write to standard error.
#pragma once

#include <string>

// The text with every byte that a terminal would act on rather than show
// written as \xHH: the control characters (ESC among them, and CR, LF and
// TAB, so that a name cannot begin a line of its own), DEL, the C1 controls
// of UTF-8 (U+0080 to U+009F) and every byte that is not part of valid
// UTF-8. Everything else, UTF-8 letters included, stands as it is. For names
// and other text that comes from files or users, not for a whole message,
// whose own line ends are meant.
std::string TerminalText(const std::string& text);
