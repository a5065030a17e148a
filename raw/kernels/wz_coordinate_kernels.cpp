/*
 * Rewrites source positions in place through one shared loop, ForEachPosition, which hands each
 * kernel's lambda references to v and h. Each lambda therefore has to finish reading both old
 * coordinates before it stores either. As the result replaces the input, kernels can be chained on
 * the same planes, and their order matters.
 */
#include "raw/kernels/wz_coordinate_kernels.h"

#include <cstddef>

namespace {

// Applies f(v, h) to every sample of the pair, in place.
template <typename F>
void ForEachPosition(const wz_coordinate_planes& p, F f) {
  for (uint32_t row = 0; row < p.rows; ++row) {
    float* v = p.v + ptrdiff_t(row) * p.rowStep;
    float* h = p.h + ptrdiff_t(row) * p.rowStep;
    for (uint32_t col = 0; col < p.cols; ++col) f(v[col], h[col]);
  }
}

}  // namespace

void RefProjectCoordinates32(const wz_coordinate_planes& p, const float* m, float denMin, float denMax) {
  ForEachPosition(p, [&](float& v, float& h) {
    const float nh = m[0] * h + m[1] * v + m[2];
    const float nv = m[3] * h + m[4] * v + m[5];
    float d = m[6] * h + m[7] * v + m[8];
    // The comparisons are arranged so that a NaN fails the first one and takes denMin.
    d = d >= denMin ? (d <= denMax ? d : denMax) : denMin;
    h = wz_clamp_coordinate(nh / d, p.minH, p.maxH);
    v = wz_clamp_coordinate(nv / d, p.minV, p.maxV);
  });
}

void RefDistortCoordinatesRadial32(const wz_coordinate_planes& p, float k0, float k2, float centreH, float centreV,
                                   float centreOutH, float centreOutV, float aspectH, float r2Max) {
  ForEachPosition(p, [&](float& v, float& h) {
    const float dh = h - centreH, dv = v - centreV;
    const float t = dh * aspectH;
    float s = dv * dv + t * t;
    // Beyond r2Max the factor f stays constant, so the quadratic term stops growing. A k0 of 1
    // with k2 of 0 leaves only the shift between the centres.
    s = r2Max < s ? r2Max : s;
    const float f = k0 + k2 * s;
    h = wz_clamp_coordinate(centreOutH + dh * f, p.minH, p.maxH);
    v = wz_clamp_coordinate(centreOutV + dv * f, p.minV, p.maxV);
  });
}

void RefScaleCoordinates32(const wz_coordinate_planes& p, float scale, float centreH, float centreV, float centreOutH,
                           float centreOutV) {
  if (scale == 1.0f) {
    ForEachPosition(p, [&](float& v, float& h) {
      h = wz_clamp_coordinate(h, p.minH, p.maxH);
      v = wz_clamp_coordinate(v, p.minV, p.maxV);
    });
    return;
  }
  ForEachPosition(p, [&](float& v, float& h) {
    h = wz_clamp_coordinate(centreOutH + scale * (h - centreH), p.minH, p.maxH);
    v = wz_clamp_coordinate(centreOutV + scale * (v - centreV), p.minV, p.maxV);
  });
}
