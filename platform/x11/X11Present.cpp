// Presentation: the backing stores of top-level windows pushed to their X
// windows. Drawing marks a store dirty (every window DC marks its
// top-level); the pump copies each dirty store, compares it with what was
// last pushed and sends the changed band only. Windows with private DCs may
// draw at any time and are compared on every pump.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

namespace {

struct Surface {
  std::vector<std::uint32_t> shown;  // the store as last pushed
  int width = 0;
  int height = 0;
  bool dirty = true;
  bool persistent = false;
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
  {
    std::lock_guard lock(g_mutex);
    Surface& s = g_surfaces[window.hwnd];
    if (!s.dirty && !s.persistent && !s.full && s.width == width && s.height == height) return;
  }
  std::vector<std::uint32_t> fresh(static_cast<std::size_t>(width) * height);
  if (!KestrinCopyWindowSurface(window.hwnd, fresh.data(), width, height, width * 4)) return;
  // The part of the store the X window shows.
  const int left = std::clamp<int>(window.extents.left, 0, width);
  const int top = std::clamp<int>(window.extents.top, 0, height);
  const int right = std::clamp<int>(width - window.extents.right, left, width);
  const int bottom = std::clamp<int>(height - window.extents.bottom, top, height);
  int x0 = left, y0 = top, x1 = right, y1 = bottom;
  {
    std::lock_guard lock(g_mutex);
    Surface& s = g_surfaces[window.hwnd];
    if (!s.full && s.width == width && s.height == height) {
      // The changed band: first and last differing rows, and the columns
      // that differ within them.
      x0 = right;
      x1 = left;
      y0 = bottom;
      y1 = top;
      for (int y = top; y < bottom; ++y) {
        const std::uint32_t* a = fresh.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* b = s.shown.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(a + left, b + left, static_cast<std::size_t>(right - left) * 4) == 0) continue;
        y0 = std::min(y0, y);
        y1 = y + 1;
        int first = left;
        while (a[first] == b[first]) ++first;
        int last = right - 1;
        while (a[last] == b[last]) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last + 1);
      }
    }
    s.shown.swap(fresh);
    s.width = width;
    s.height = height;
    s.dirty = false;
    s.full = false;
  }
  if (x0 >= x1 || y0 >= y1) return;
  std::lock_guard lock(g_mutex);
  const Surface& s = g_surfaces[window.hwnd];
  Put(window.xid, s.shown.data(), width, x0, y0, x1 - x0, y1 - y0, x0 - left, y0 - top);
}

}  // namespace

void X11MarkDamaged(HWND window, bool persistent) {
  if (!window) return;
  HWND root = GetAncestor(window, GA_ROOT);
  if (!root) root = window;
  if (!X11WindowOf(root)) return;
  std::lock_guard lock(g_mutex);
  Surface& s = g_surfaces[root];
  s.dirty = true;
  s.persistent = s.persistent || persistent;
}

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
