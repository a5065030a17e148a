// Images for the mosaic tests and benchmarks: 16-bit images in memory, Bayer
// mosaics sampled from a ground-truth colour function, and the figures that
// compare a demosaic with the truth.
#pragma once

#include <cmath>
#include <functional>
#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace mosaic_test {

struct RGB {
  double r, g, b;
};
using Scene = std::function<RGB(double row, double col)>;

inline std::unique_ptr<dng_simple_image> Image16(const dng_int_rect& bounds, uint32 planes) {
  return std::make_unique<dng_simple_image>(bounds, planes, ttShort, gDefaultDNGAllocator);
}

inline uint16& At(dng_simple_image& image, int32 row, int32 col, uint32 plane = 0) {
  return *const_cast<dng_pixel_buffer&>(image.Buffer()).DirtyPixel_T<uint16>(row, col, plane);
}
inline uint16 At(const dng_simple_image& image, int32 row, int32 col, uint32 plane = 0) {
  return *image.Buffer().ConstPixel_T<uint16>(row, col, plane);
}

inline uint16 To16(double v) { return uint16(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 65535.0)); }

// Red at (even, even), blue at (odd, odd) of the image's coordinates; the
// scene is addressed relative to the image's top-left corner, so an image
// whose bounds start at an odd row or column holds another phase of the same
// scene.
inline std::unique_ptr<dng_simple_image> Mosaic(const dng_int_rect& bounds, const Scene& scene) {
  auto image = Image16(bounds, 1);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) {
      const RGB v = scene(r - bounds.t, c - bounds.l);
      const bool redRow = (r & 1) == 0, redCol = (c & 1) == 0;
      At(*image, r, c) = To16(redRow != redCol ? v.g : (redRow ? v.r : v.b));
    }
  return image;
}

// Peak signal-to-noise ratio in dB over the area inset by `border`, the
// result shifted by (dr, dc) against the truth.
inline double PSNR(const dng_simple_image& out, const dng_int_rect& bounds, const Scene& scene, int32 border,
                   int32 dr = 0, int32 dc = 0) {
  double sum = 0.0;
  uint64 n = 0;
  for (int32 r = bounds.t + border; r < bounds.b - border; ++r)
    for (int32 c = bounds.l + border; c < bounds.r - border; ++c) {
      const RGB v = scene(r - bounds.t + dr, c - bounds.l + dc);
      const double t[3] = {v.r, v.g, v.b};
      for (uint32 p = 0; p < 3; ++p) {
        const double e = At(out, r, c, p) / 65535.0 - t[p];
        sum += e * e;
        ++n;
      }
    }
  return 10.0 * std::log10(1.0 / (sum / double(n)));
}

// Scenes of the demosaic tests, all in 0..1.
inline RGB ZonePlate(double r, double c, double scale) {
  const double x = c - 0.5 * scale, y = r - 0.5 * scale;
  const double v = 0.5 + 0.4 * std::cos(3.14159265358979 * (x * x + y * y) / (2.0 * scale));
  return {v, v, v};
}
inline RGB SlantedEdge(double r, double c) {
  const double d = (c - 0.5 * 200.0) - 0.1 * (r - 100.0);  // about 5.7 degrees off vertical
  const double t = 1.0 / (1.0 + std::exp(-2.0 * d));
  return {0.15 + 0.6 * t, 0.2 + 0.6 * t, 0.1 + 0.7 * t};
}
inline RGB Gradients(double r, double c) { return {0.1 + 0.002 * c, 0.2 + 0.001 * (r + c), 0.8 - 0.002 * r}; }

}  // namespace mosaic_test
