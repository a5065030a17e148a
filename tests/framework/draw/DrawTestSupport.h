// Helpers of the drawing tests: a canvas over an image port, pixel reads,
// golden PNGs compared pixel for pixel (read and written through cairo),
// and PNG artifacts for a person to look at.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/draw/CImagePort.h"

namespace kestrin::test {

// A white 32-bit image port; local coordinates are its pixels.
struct Canvas {
  Tarvo::CImage image;
  int width, height;
  Canvas(int w, int h) : image(0, 32, w, h), width(w), height(h) {
    RECT all{0, 0, w, h};
    FillRect(image.GetSystemContext(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // 0xRRGGBB at a pixel of the image.
  std::uint32_t At(int x, int y) const {
    const Tarvo::CDisplayPixmap& p = const_cast<Tarvo::CImage&>(image).Pixmap();
    std::uint32_t v;
    std::memcpy(&v, p.GetBaseAddress() + std::size_t(y) * p.GetRowBytes() + std::size_t(x) * 4, 4);
    return v & 0xFFFFFF;
  }
  // The box of pixels that differ from `background`; empty when none do.
  RECT Ink(std::uint32_t background = 0xFFFFFF) const {
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != background) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (box.right == 0) box = RECT{0, 0, 0, 0};
    return box;
  }
  cairo_surface_t* Surface() {
    Tarvo::CDisplayPixmap& p = image.Pixmap();
    // BGRX rows are cairo's RGB24 on a little-endian host.
    return cairo_image_surface_create_for_data(p.GetBaseAddress(), CAIRO_FORMAT_RGB24, width, height, p.GetRowBytes());
  }
};

inline void WritePng(Canvas& canvas, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  cairo_surface_t* surface = canvas.Surface();
  ASSERT_EQ(cairo_surface_write_to_png(surface, file.string().c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
}

// build/<config>/artifacts/framework/draw/<name>.png
inline std::filesystem::path ArtifactPath(const std::string& name) {
  return std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "framework" / "draw" / (name + ".png");
}

// Compares the canvas with tests/data/framework/draw/<name>.png; with
// KESTRIN_WRITE_GOLDENS set the golden is written instead. A differing
// canvas is kept beside the artifacts for a look.
inline void ExpectMatchesGolden(Canvas& canvas, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(KESTRIN_SOURCE_DIR) / "tests" / "data" / "framework" / "draw" / (name + ".png");
  if (std::getenv("KESTRIN_WRITE_GOLDENS")) {
    WritePng(canvas, golden);
    return;
  }
  cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.string().c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "missing golden " << golden;
  ASSERT_EQ(cairo_image_surface_get_width(expected), canvas.width);
  ASSERT_EQ(cairo_image_surface_get_height(expected), canvas.height);
  const int stride = cairo_image_surface_get_stride(expected);
  const unsigned char* data = cairo_image_surface_get_data(expected);
  int differences = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
      if ((v & 0xFFFFFF) != canvas.At(x, y) && differences++ == 0) firstX = x, firstY = y;
    }
  cairo_surface_destroy(expected);
  if (differences) WritePng(canvas, ArtifactPath(name + "_actual"));
  EXPECT_EQ(differences, 0) << name << ": first difference at (" << firstX << ", " << firstY << ")";
}

}  // namespace kestrin::test
