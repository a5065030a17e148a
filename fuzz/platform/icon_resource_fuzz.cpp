// Outside bytes as icon and cursor resources: loading refuses what it cannot
// read, and whatever loads can be taken apart and drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/WinIcon.h"
#include "platform/WinResources.h"

namespace icon_resource_fuzz {

// Registers the input as both an icon and a cursor, then loads, inspects, draws and destroys each
// in turn. The module and drawing surface are made once and kept across inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HMODULE module = KestrinCreateResourceModule();
  const KestrinResourceEntry entries[] = {
      {"#14", "#1", data, size},
      {"#12", "#1", data, size},
  };
  KestrinRegisterResources(module, entries, 2);
  // A new memory DC holds a one-pixel monochrome bitmap, so an 8 by 8, 32-bit one is selected to
  // give DrawIconEx real pixels.
  static HDC dc = [] {
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, CreateBitmap(8, 8, 1, 32, nullptr));
    return memory;
  }();
  const struct {
    UINT type;
    UINT flags;
  } loads[] = {{IMAGE_ICON, LR_DEFAULTSIZE}, {IMAGE_CURSOR, 0}};
  for (const auto& load : loads) {
    HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(1), load.type, 0, 0, load.flags);
    if (!image) continue;
    auto icon = static_cast<HICON>(image);
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) std::abort();
    if (load.type == IMAGE_CURSOR && info.fIcon) std::abort();
    // GetIconInfo makes bitmaps the caller must delete, or they would pile up across inputs; a
    // monochrome image has no colour bitmap.
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DrawIconEx(dc, 0, 0, icon, 8, 8, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
  return 0;
}

}  // namespace icon_resource_fuzz
