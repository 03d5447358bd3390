// FIXME: stubs until each command lands in its own file.
#include "tools/pictool/pictool.h"

int PictoolDump(const std::vector<std::string>&, const PictoolOptions&) { return PictoolUsage("dump: not built yet"); }
int PictoolCompile(const std::vector<std::string>&, const PictoolOptions&) { return PictoolUsage("compile: not built yet"); }
