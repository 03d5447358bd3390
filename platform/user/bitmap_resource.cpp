// Bitmaps from a program's resources: USER finds them in the instance's
// resource table, and the GDI makes the bitmap.
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user.h"

// The bitmap resources are BMP file images; a name is found without regard
// to case, as Windows does. Integer ids are looked up as "#id".
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  const ResourceTable* resources = InstanceResources(instance);
  if (resources == nullptr || name == nullptr) return nullptr;
  char number[16];
  if (IS_INTRESOURCE(name)) {
    std::snprintf(number, sizeof number, "#%u",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
    name = number;
  }
  for (int i = 0; i < resources->bitmapCount; ++i) {
    const BinaryResource& bitmap = resources->bitmaps[i];
    if (bitmap.name == nullptr || strcasecmp(bitmap.name, name) != 0) continue;
    QImage image = QImage::fromData(bitmap.data, static_cast<int>(bitmap.size), "BMP");
    if (image.isNull()) return nullptr;
    return CreateBitmapFromImage(image);
  }
  return nullptr;
}
