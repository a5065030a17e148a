/*
 * Each grid position is scaled about the centre in place, by a ratio interpolated from the table
 * at its normalised radius.
 */
#include "raw/kernels/wz_warp_table_kernels.h"

#include <cmath>

#include "raw/kernels/wz_coordinate_kernels.h"

void RefWarpGridByTable32(const wz_warp_table_args& a) {
  const float n = static_cast<float>(a.intervals);
  for (uint32_t row = 0; row < a.rows; ++row) {
    float* v = a.v + static_cast<int64_t>(row) * a.rowStep;
    float* h = a.h + static_cast<int64_t>(row) * a.rowStep;
    for (uint32_t col = 0; col < a.cols; ++col) {
      const float dh = (h[col] - a.centerH) * a.qH;
      const float dv = (v[col] - a.centerV) * a.qV;
      float u = std::sqrt(dh * dh + dv * dv);
      u = u < 1.0f ? u : 1.0f;
      const float x = n * u;
      // u is NaN only for a NaN position, which the clamps then settle.
      const uint32_t i = x >= 0.0f ? static_cast<uint32_t>(x) : 0u;
      const float w = x - static_cast<float>(i);
      // With 4 intervals, u = 0.6 gives x = 2.4, so entries 2 and 3 mix at 0.4. At u = 1, i equals
      // intervals and i + 1 reads the guard entry.
      const float t = a.table[i] + (a.table[i + 1] - a.table[i]) * w;
      h[col] = wz_clamp_coordinate(a.centerH + t * dh * a.mH, a.minH, a.maxH);
      v[col] = wz_clamp_coordinate(a.centerV + t * dv * a.mV, a.minV, a.maxV);
    }
  }
}
