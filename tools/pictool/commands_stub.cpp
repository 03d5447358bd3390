// FIXME: stubs until each command lands in its own file.
#include "tools/pictool/pictool.h"

int PictoolSheet(const std::vector<std::string>&, const PictoolOptions&, bool) { return PictoolUsage("sheet: not built yet"); }
