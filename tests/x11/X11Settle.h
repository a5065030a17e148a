// Waits of the display tests on what the screen shows, each with a deadline,
// so that a loaded machine neither fails them nor lets them look too early.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace x11_test {

// Asks `done` until it holds, for at most `seconds`, running `meanwhile`
// (a test's own message loop) between the questions; its last answer.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 30,
                    const std::function<void()>& meanwhile = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (meanwhile) meanwhile();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (meanwhile) meanwhile();
  return done();
}

// The screen's pixels in a rectangle, 0xRRGGBB each; empty when it cannot
// be read.
inline std::vector<std::uint32_t> ScreenPixels(Display* display, int x, int y, int width, int height) {
  std::vector<std::uint32_t> pixels;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  // The waits read the screen many times a second: a pixel at a time
  // through XGetPixel into a growing vector cost the display tests more
  // than the programs they watch. A 32-bit screen in this machine's byte
  // order is copied whole or a row at a time; any other goes through
  // XGetPixel.
  const std::uint32_t one = 1;
  const bool hostLsb = *reinterpret_cast<const unsigned char*>(&one) == 1;
  const size_t count = size_t(width) * size_t(height);
  if (image->bits_per_pixel == 32 && (image->byte_order == LSBFirst) == hostLsb) {
    const auto* data = reinterpret_cast<const std::uint32_t*>(image->data);
    if (image->bytes_per_line == width * 4) {
      pixels.assign(data, data + count);
    } else {
      pixels.resize(count);
      for (int row = 0; row < height; ++row)
        std::memcpy(pixels.data() + size_t(row) * size_t(width),
                    image->data + size_t(row) * size_t(image->bytes_per_line), size_t(width) * 4);
    }
    for (std::uint32_t *p = pixels.data(), *end = p + count; p != end; ++p) *p &= 0xFFFFFF;
  } else {
    pixels.resize(count);
    std::uint32_t* out = pixels.data();
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col) *out++ = std::uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF;
  }
  XDestroyImage(image);
  return pixels;
}

// Waits until the pixels of a rectangle have stayed the same for `quietMs`
// (the program has drawn what it had to), for at most `seconds`.
inline bool WaitForSettledScreen(Display* display, int x, int y, int width, int height, int quietMs = 600,
                                 double seconds = 30, const std::function<void()>& meanwhile = {}) {
  std::vector<std::uint32_t> last = ScreenPixels(display, x, y, width, height);
  auto since = std::chrono::steady_clock::now();
  return WaitFor(
      [&] {
        std::vector<std::uint32_t> now = ScreenPixels(display, x, y, width, height);
        const auto at = std::chrono::steady_clock::now();
        if (now != last) {
          last = std::move(now);
          since = at;
          return false;
        }
        return !last.empty() && at - since >= std::chrono::milliseconds(quietMs);
      },
      seconds, meanwhile);
}

// The same over the whole screen, on a connection of its own (for a thread
// that plays another program): a dialog just mapped has drawn itself and
// takes keys, or has shown what the keys typed.
inline bool WaitForSettledDisplay(int quietMs = 500, double seconds = 30, const std::function<void()>& meanwhile = {}) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int screen = DefaultScreen(display);
  const bool settled = WaitForSettledScreen(display, 0, 0, DisplayWidth(display, screen),
                                            DisplayHeight(display, screen), quietMs, seconds, meanwhile);
  XCloseDisplay(display);
  return settled;
}

}  // namespace x11_test
