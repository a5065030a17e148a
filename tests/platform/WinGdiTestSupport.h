// A memory DC over a zeroed top-down 32-bit DIB section, for pixel tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/WinGdi.h"

namespace kestrin::test {

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  int width, height;

  Canvas(int w, int h, bool topDown = true) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* raw = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    bits = static_cast<std::uint32_t*>(raw);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // 0xRRGGBB of a device pixel of a top-down canvas.
  std::uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFFu; }
  void Clear(std::uint32_t rgb) { std::fill(bits, bits + width * height, rgb); }
  std::vector<std::uint32_t> Pixels() const { return std::vector<std::uint32_t>(bits, bits + width * height); }
  // The painted pixels of a canvas cleared to `background`, as (x, y) pairs.
  std::vector<POINT> Painted(std::uint32_t background) const {
    std::vector<POINT> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != background) out.push_back(POINT{x, y});
    return out;
  }
};

}  // namespace kestrin::test
