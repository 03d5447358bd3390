// USER's start and its reset: the Qt application, the instances that hold
// the programs' resources, and the return to the state at start.
#include <QApplication>
#include <memory>
#include <vector>

#include "platform/kernel/kernel_internal.h"
#include "platform/user/user_internal.h"

struct Instance {
  const ResourceTable* resources = nullptr;
};

namespace {

// A handle given to a program is the raw Instance pointer. It stays good as the vector grows,
// since each Instance has its own allocation.
std::vector<std::unique_ptr<Instance>> g_instances;

}  // namespace

// False without an application and also with a plain QCoreApplication, since the cast yields null
// for both.
bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for as long as it lives, so they are static.
  static int argc = 1;
  static char name[] = "korvelt";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  app->setQuitOnLastWindowClosed(false);
}

HINSTANCE MakeInstance(const ResourceTable& resources) {
  StartBuiltInLibraries();
  g_instances.push_back(std::make_unique<Instance>());
  // Only the address is kept: the table must outlive the instance.
  g_instances.back()->resources = &resources;
  if (HasWidgets()) {
    InstallEventFilter();
    InstallAccessibility();
  }
  return g_instances.back().get();
}

const ResourceTable* InstanceResources(HINSTANCE hInstance) {
  return hInstance ? hInstance->resources : nullptr;
}

void ResetUserState(bool keepRecords) {
  ResetWindows(keepRecords);
  ResetQueue();
  ResetPainting();
  ResetFocus();
  ResetCursor();
}
