// One-plane float images for the bilateral grid's tests: steps, ramps and
// noise, and a run of the filter over a whole image.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bilateral.h"
#include "raw/pipe/wz_image.h"

namespace bilateral_test {

struct Plane {
  Plane(int32 height, int32 width) : rows(height), cols(width), v(size_t(height) * width) {}
  float& At(int32 r, int32 c) { return v[size_t(r) * cols + c]; }
  float At(int32 r, int32 c) const { return v[size_t(r) * cols + c]; }
  dng_pixel_buffer Buffer() const {
    dng_pixel_buffer b;
    b.fArea = dng_int_rect(0, 0, rows, cols);
    b.fPlanes = 1;
    b.fColStep = 1;
    b.fRowStep = cols;
    b.fPlaneStep = rows * cols;
    b.fPixelType = ttFloat;
    b.fPixelSize = 4;
    b.fData = const_cast<float*>(v.data());
    return b;
  }
  int32 rows, cols;
  std::vector<float> v;
};

// A left half at 0.2 and a right half at 0.8 with a gentle ramp, a bright
// disc, and noise of the given amplitude.
inline Plane TestScene(int32 height, int32 width, float noise) {
  Plane p(height, width);
  uint32_t state = 12345;
  for (int32 r = 0; r < height; ++r)
    for (int32 c = 0; c < width; ++c) {
      state = state * 1664525u + 1013904223u;
      const float n = (float(state >> 8) / 16777216.0f - 0.5f) * 2.0f * noise;
      float base = (c < width / 2 ? 0.2f : 0.7f) + 0.1f * float(r) / float(height);
      const float dr = float(r - height / 3), dc = float(c - width / 4);
      if (dr * dr + dc * dc < float(height * height) / 36.0f) base = 0.95f;
      p.At(r, c) = base + n;
    }
  return p;
}

// The filter over `area` (the whole image when empty).
inline Plane Filter(const Plane& in, real64 spatial, real64 range, dng_int_rect area = dng_int_rect()) {
  if (area.IsEmpty()) area = dng_int_rect(0, 0, in.rows, in.cols);
  const dng_int_rect bounds(0, 0, in.rows, in.cols);
  wz_image src(bounds, 1, ttFloat, gDefaultDNGAllocator);
  src.Put(in.Buffer());
  wz_image dst(bounds, 1, ttFloat, gDefaultDNGAllocator);
  wz_host host;
  BilateralFilter(host, src, dst, area, spatial, range);
  Plane out(in.rows, in.cols);
  dng_pixel_buffer b = out.Buffer();
  b.fArea = area;
  b.fData = out.v.data() + size_t(area.t) * in.cols + area.l;
  dst.Get(b);
  return out;
}

}  // namespace bilateral_test
