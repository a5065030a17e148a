// The screen's overlay behind every display DC, information contexts of
// the display, and screenshots of the whole screen.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinUser.h"
#include "platform/gdi/GdiState.h"

using namespace kestrin::gdi;

namespace {

struct ScreenOverlayStore {
  std::mutex mutex;
  std::shared_ptr<Bitmap> surface;
};

ScreenOverlayStore& TheOverlay() {
  static ScreenOverlayStore* overlay = new ScreenOverlayStore;  // display DCs may outlive static destruction
  return *overlay;
}

std::u16string ScreenDeviceName(LPCWSTR text) {
  std::u16string out;
  for (std::size_t i = 0; text && text[i] && i < 64; ++i)
    out += static_cast<char16_t>(text[i] >= u'A' && text[i] <= u'Z' ? text[i] - u'A' + u'a' : text[i]);
  return out;
}

BOOL CollectScreenWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

}  // namespace

std::shared_ptr<Bitmap> kestrin::gdi::ScreenOverlay() {
  const int width = std::max(1, GetSystemMetrics(SM_CXSCREEN));
  const int height = std::max(1, GetSystemMetrics(SM_CYSCREEN));
  ScreenOverlayStore& o = TheOverlay();
  std::lock_guard lock(o.mutex);
  if (o.surface && o.surface->width == width && o.surface->height == height) return o.surface;
  auto fresh = std::make_shared<Bitmap>();
  if (!fresh->Allocate(width, height, 32)) return nullptr;
  o.surface = fresh;
  return fresh;
}

HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode) {
  // A monitor's device name stands for the display it belongs to.
  const std::u16string name = ScreenDeviceName(driver);
  static const std::u16string kMonitorPrefix = u"\\\\.\\display";
  if (name.compare(0, kMonitorPrefix.size(), kMonitorPrefix) == 0) return CreateDCW(u"DISPLAY", device, port, mode);
  return CreateDCW(driver, device, port, mode);
}

void KestrinClearScreenOverlay() {
  ScreenOverlayStore& o = TheOverlay();
  std::lock_guard lock(o.mutex);
  if (o.surface) std::fill(o.surface->storage.begin(), o.surface->storage.end(), std::uint8_t{0});
}

BOOL KestrinCopyScreen(const RECT* area, void* bits, int stride) {
  if (!area || !bits || area->right <= area->left || area->bottom <= area->top ||
      stride < (area->right - area->left) * 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int width = area->right - area->left, height = area->bottom - area->top;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < height; ++y) std::fill_n(out + std::size_t(y) * stride, std::size_t(width) * 4, std::uint8_t{0});
  // Bottom to top: EnumWindows walks the z-order from the top.
  std::vector<HWND> windows;
  EnumWindows(CollectScreenWindow, reinterpret_cast<LPARAM>(&windows));
  std::vector<std::uint32_t> store;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    RECT r{};
    if (!IsWindowVisible(*it) || IsIconic(*it) || !GetWindowRect(*it, &r)) continue;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) continue;
    store.assign(std::size_t(w) * std::size_t(h), 0);
    if (!KestrinCopyWindowSurface(*it, store.data(), w, h, w * 4)) continue;
    for (int y = std::max(r.top, area->top); y < std::min(r.bottom, area->bottom); ++y)
      for (int x = std::max(r.left, area->left); x < std::min(r.right, area->right); ++x) {
        const std::uint32_t p = store[std::size_t(y - r.top) * std::size_t(w) + std::size_t(x - r.left)];
        std::memcpy(out + std::size_t(y - area->top) * stride + std::size_t(x - area->left) * 4, &p, 4);
      }
  }
  ScreenOverlayStore& o = TheOverlay();
  std::lock_guard lock(o.mutex);
  if (!o.surface) return TRUE;
  const Bitmap& overlay = *o.surface;
  for (int y = std::max(0, area->top); y < std::min(overlay.height, area->bottom); ++y) {
    const std::uint8_t* row = overlay.Row(y);
    for (int x = std::max(0, area->left); x < std::min(overlay.width, area->right); ++x) {
      std::uint8_t* pixel = out + std::size_t(y - area->top) * stride + std::size_t(x - area->left) * 4;
      for (int c = 0; c < 3; ++c) pixel[c] ^= row[std::size_t(x) * 4 + std::size_t(c)];
    }
  }
  return TRUE;
}
