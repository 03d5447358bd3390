// FIXME: stubs until each command lands in its own file.
#include "tools/pictool/pictool.h"

int PictoolRender(const std::vector<std::string>&, const PictoolOptions&) { return PictoolUsage("render: not built yet"); }
int PictoolTrace(const std::vector<std::string>&, const PictoolOptions&) { return PictoolUsage("trace: not built yet"); }
int PictoolSheet(const std::vector<std::string>&, const PictoolOptions&, bool) { return PictoolUsage("sheet: not built yet"); }
