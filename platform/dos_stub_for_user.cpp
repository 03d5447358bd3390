// FIXME: stand-in for the DOS area's path mapping until platform/dos.cpp
// lands; backslashes become slashes, nothing else changes.
#include <string>

#include "platform/dos.h"

std::string DosToHostPath(const char* dosPath) {
  std::string s = dosPath ? dosPath : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.size() >= 2 && s[1] == ':') s = s.substr(2);
  return s;
}
