// Reference kernel of the lens-profile warp's grids: pixel positions moved
// radially by a tabulated ratio. Other forms of the slot must give the
// same results.
#pragma once

#include <cstdint>

// A grid of rows x cols positions in two planes (v rows, h columns) that
// step rowStep per row; the centre, the scales into and out of the table's
// domain, the clamp bounds, and a table of intervals + 2 ratios over the
// radius 0..1 (the last a guard copy).
struct wz_warp_table_args {
  float* v = nullptr;
  float* h = nullptr;
  uint32_t rows = 0, cols = 0;
  int32_t rowStep = 0;
  float minV = 0.0f, maxV = 0.0f, minH = 0.0f, maxH = 0.0f;
  float centerH = 0.0f, centerV = 0.0f;
  float qH = 0.0f, qV = 0.0f, mH = 0.0f, mV = 0.0f;
  const float* table = nullptr;
  uint32_t intervals = 0;
};

// Slot 187: Dh = (h − centerH)·qH, Dv = (v − centerV)·qV, u = min(|D|, 1),
// T the table interpolated at u; h becomes centerH + T·Dh·mH and v
// centerV + T·Dv·mV, each clamped to its bounds. A NaN position takes the
// lower bound.
void RefWarpGridByTable32(const wz_warp_table_args& args);
