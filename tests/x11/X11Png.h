// Screenshots of the X tests, kept as PNG files for a person to look at.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/x11/X11Settle.h"

namespace x11_test {

// Pixels row after row as 0xRRGGBB.
inline bool WriteRgb24Png(const std::filesystem::path& file, int width, int height,
                          const std::vector<std::uint32_t>& pixels) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    std::memcpy(data + std::size_t(y) * std::size_t(stride), &pixels[std::size_t(y) * std::size_t(width)],
                std::size_t(width) * 4);
  cairo_surface_mark_dirty(surface);
  const bool written = cairo_surface_write_to_png(surface, file.string().c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

// The root window's pixels in the rectangle, as the screen shows them.
inline bool WriteScreenPng(Display* display, int x, int y, int width, int height, const std::filesystem::path& file) {
  const std::vector<std::uint32_t> pixels = ScreenPixels(display, x, y, width, height);
  return !pixels.empty() && WriteRgb24Png(file, width, height, pixels);
}

}  // namespace x11_test
