// Shared by the mask-rendering tests: float planes over an area, paint and
// gradient masks, and a level context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_mask_gradient.h"
#include "raw/local/wz_mask_paint.h"

namespace raw_local_test {

// Planes of floats over an area, rows padded to four samples, planes one
// after another.
struct FloatPlanes {
  FloatPlanes(const dng_int_rect& area, uint32 planes, float fill = 0.0f) {
    stride = (area.Width() + 3) & ~3u;
    data.assign(size_t(stride) * area.Height() * planes + 4, fill);
    buffer.fArea = area;
    buffer.fPlanes = planes;
    buffer.fColStep = 1;
    buffer.fRowStep = int32(stride);
    buffer.fPlaneStep = int32(stride * area.Height());
    buffer.fPixelType = ttFloat;
    buffer.fPixelSize = 4;
    buffer.fData = data.data();
  }
  float At(int32 row, int32 col, uint32 plane = 0) const { return *buffer.ConstPixel_T<float>(row, col, plane); }
  std::vector<float> data;
  uint32 stride = 0;
  dng_pixel_buffer buffer;
};

struct Dab {
  double v, h;
  float radius, flow, feather;
  bool range = false;
};

inline wz_mask_ref Paint(const std::vector<Dab>& dabs, double maskValue = 1.0) {
  auto* m = new wz_mask_paint;
  for (const Dab& d : dabs) {
    wz_paint_dab p;
    p.v = d.v;
    p.h = d.h;
    p.radius = d.radius;
    p.flow = d.flow;
    p.centerWeight = d.feather;
    p.range = d.range ? 1 : 0;
    m->Append(p);
  }
  m->SetMaskValue(maskValue);
  return wz_mask_ref(m);
}

inline wz_mask_ref Gradient(double zv, double zh, double fv, double fh, double maskValue = 1.0) {
  auto* m = new wz_mask_gradient;
  m->SetPoints(dng_point_real64(zv, zh), dng_point_real64(fv, fh));
  m->SetMaskValue(maskValue);
  return wz_mask_ref(m);
}

}  // namespace raw_local_test
