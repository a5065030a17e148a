// Presentation: the backing stores of top-level windows put on their X
// windows. Drawing into a store records the box it touched; each pump
// (every message retrieval, and before the thread waits) sends that box
// only, so an idle program copies nothing. A new, resized or exposed
// window is sent whole.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

namespace {

// What presentation remembers of a top-level between pushes.
struct Surface {
  int width = 0;  // the store's size at the last push
  int height = 0;
  bool full = true;  // push everything next time (new, resized or exposed)
};

std::mutex g_mutex;
std::map<HWND, Surface> g_surfaces;

// The visual takes the store's pixels as they are: 24-bit TrueColor in
// 32-bit units with red, green and blue in the store's byte order.
bool DirectVisual(Display* d) {
  Visual* visual = DefaultVisual(d, DefaultScreen(d));
  if (DefaultDepth(d, DefaultScreen(d)) != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF)
    return false;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
  bool fits = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == 24) fits = formats[i].bits_per_pixel == 32;
  if (formats) XFree(formats);
  return fits;
}

int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

unsigned long Scale(std::uint32_t channel, unsigned long mask) {
  if (!mask) return 0;
  const int shift = MaskShift(mask);
  const unsigned long max = mask >> shift;
  return ((channel * max + 127) / 255) << shift;
}

// Sends the rectangle (x, y, w, h) of `pixels` (rows of `stride` units) to
// the window at (dx, dy).
void Put(::Window xid, const std::uint32_t* pixels, int stride, int x, int y, int w, int h, int dx, int dy) {
  if (w <= 0 || h <= 0) return;
  Display* d = X11Display();
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(d, screen));
  static const bool direct = DirectVisual(d);
  if (direct) {
    const std::uint32_t* start = pixels + static_cast<std::size_t>(y) * stride + x;
    XImage* image =
        XCreateImage(d, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(const_cast<std::uint32_t*>(start)),
                     static_cast<unsigned>(w), static_cast<unsigned>(h), 32, stride * 4);
    if (!image) return;
    image->byte_order = LSBFirst;  // the store's units as this machine holds them
    XPutImage(d, xid, DefaultGC(d, screen), image, 0, 0, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
    image->data = nullptr;  // ours, not Xlib's
    XDestroyImage(image);
    return;
  }
  XImage* image =
      XCreateImage(d, visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return;
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * h);
  image->data = data.data();
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* src = pixels + static_cast<std::size_t>(y + row) * stride + x;
    for (int col = 0; col < w; ++col) {
      const std::uint32_t p = src[col];
      XPutPixel(image, col, row,
                Scale((p >> 16) & 0xFF, visual->red_mask) | Scale((p >> 8) & 0xFF, visual->green_mask) |
                    Scale(p & 0xFF, visual->blue_mask));
    }
  }
  XPutImage(d, xid, DefaultGC(d, screen), image, 0, 0, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
  image->data = nullptr;
  XDestroyImage(image);
}

void Push(const X11Presented& window) {
  RECT rect{};
  if (!GetWindowRect(window.hwnd, &rect)) return;
  const int width = std::max<int>(1, rect.right - rect.left), height = std::max<int>(1, rect.bottom - rect.top);
  // Taken every time, so that what is drawn while a push is due anyway is
  // not sent twice.
  RECT damage{};
  if (!KestrinTakeWindowDamage(window.hwnd, &damage)) return;
  {
    std::lock_guard lock(g_mutex);
    Surface& s = g_surfaces[window.hwnd];
    if (s.full || s.width != width || s.height != height) damage = RECT{0, 0, width, height};
    s.full = false;
    s.width = width;
    s.height = height;
  }
  // Only the part of the store the X window shows.
  RECT shown{};
  shown.left = std::clamp<LONG>(window.extents.left, 0, width);
  shown.top = std::clamp<LONG>(window.extents.top, 0, height);
  shown.right = std::clamp<LONG>(width - window.extents.right, shown.left, width);
  shown.bottom = std::clamp<LONG>(height - window.extents.bottom, shown.top, height);
  const RECT area{std::max(damage.left, shown.left), std::max(damage.top, shown.top),
                  std::min(damage.right, shown.right), std::min(damage.bottom, shown.bottom)};
  if (area.left >= area.right || area.top >= area.bottom) return;
  const int w = area.right - area.left, h = area.bottom - area.top;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  if (!KestrinCopyWindowSurfaceArea(window.hwnd, &area, pixels.data(), w * 4)) return;
  Put(window.xid, pixels.data(), w, 0, 0, w, h, area.left - shown.left, area.top - shown.top);
}

}  // namespace

void X11PushDamage() {
  if (!X11Display()) return;
  for (const X11Presented& window : X11ThreadWindows(GetCurrentThreadId())) Push(window);
}

void X11OnExpose(const XExposeEvent& event) {
  const HWND hwnd = X11HwndOf(event.window);
  if (!hwnd) return;
  std::lock_guard lock(g_mutex);
  g_surfaces[hwnd].full = true;
}

void X11ForgetPresentation(HWND window) {
  std::lock_guard lock(g_mutex);
  g_surfaces.erase(window);
}

}  // namespace kestrin::x11
