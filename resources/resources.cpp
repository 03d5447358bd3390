// FIXME: stub until the templates land.
#include "resources/resources.h"

const ResourceTable& ProgramResources() {
  static const ResourceTable table{};
  return table;
}
