// USER's resources of an instance: dialog templates and icons found by name
// without regard to case, as Windows finds them; the system cursors and the
// cursor shown.
#include <QApplication>
#include <QCursor>
#include <memory>
#include <strings.h>

#include "platform/user/user_internal.h"

namespace {

// LoadIcon hands out raw pointers to these icons; holding each through unique_ptr keeps its
// address fixed when the vector grows.
std::vector<std::unique_ptr<Icon>> g_icons;

Cursor g_arrowCursor{Qt::ArrowCursor};
Cursor g_waitCursor{Qt::WaitCursor};
Cursor g_crossCursor{Qt::CrossCursor};
Cursor g_ibeamCursor{Qt::IBeamCursor};
HCURSOR g_cursor = &g_arrowCursor;

}  // namespace

const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name) {
  const ResourceTable* r = InstanceResources(hInstance);
  // A name that is really an integer resource id must be turned away here, since strcasecmp would
  // read it as an address.
  if (!r || !name || IS_INTRESOURCE(name)) return nullptr;
  for (int i = 0; i < r->dialogCount; ++i)
    if (r->dialogs[i].name && strcasecmp(r->dialogs[i].name, name) == 0) return &r->dialogs[i];
  return nullptr;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  const ResourceTable* r = InstanceResources(instance);
  if (!r || !name || IS_INTRESOURCE(name)) return nullptr;
  // An icon is decoded once; a later load of the same name, in any case, gets the same handle.
  for (auto& icon : g_icons)
    if (strcasecmp(icon->name.c_str(), name) == 0) return icon.get();
  for (int i = 0; i < r->iconCount; ++i) {
    const BinaryResource& res = r->icons[i];
    if (!res.name || strcasecmp(res.name, name) != 0) continue;
    auto icon = std::make_unique<Icon>();
    icon->name = res.name;
    // Data that Qt cannot decode gives a null QImage, and the icon is still kept and returned.
    icon->image = QImage::fromData(res.data, static_cast<int>(res.size), "ICO");
    g_icons.push_back(std::move(icon));
    return g_icons.back().get();
  }
  return nullptr;
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return &g_arrowCursor;
  // The id travels in the pointer value itself: 32514 yields the wait cursor, an id not listed the
  // arrow.
  switch (reinterpret_cast<std::uintptr_t>(name)) {
    case 32514:
      return &g_waitCursor;
    case 32513:
      return &g_ibeamCursor;
    case 32515:
      return &g_crossCursor;
    default:
      return &g_arrowCursor;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  if (HasWidgets()) {
    // Null and the arrow both mean no override, so widgets show their own cursors again.
    bool wait = cursor && cursor->shape != Qt::ArrowCursor;
    if (wait) {
      // Qt stacks override cursors; changing the top one keeps a wait followed by a cross at a
      // single entry.
      if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(cursor->shape));
      else
        QApplication::setOverrideCursor(QCursor(cursor->shape));
    } else {
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
  }
  return previous;
}

void ResetCursor() {
  g_cursor = &g_arrowCursor;
  if (HasWidgets())
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
