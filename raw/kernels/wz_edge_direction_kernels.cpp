/*
 * Compares summed absolute differences along the row, the column and both diagonals to give each
 * pixel a code of 3, 4 or 5, from the green rows and the mosaic together.
 */
#include "raw/kernels/wz_edge_direction_kernels.h"

#include <cstddef>

namespace {

inline uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

void RefClassifyEdgeDirectionRow16(const uint16_t* const* window, uint16_t* codes, uint32_t count) {
  // Both pointers sit on the centre row, so negative row offsets stay inside window.
  const uint16_t* const* m = window + 4;   // m[r], r = -4..4
  const uint16_t* const* g = window + 13;  // g[r]
  for (ptrdiff_t x = 0; x < ptrdiff_t(count); ++x) {
    // Sums of at most 30 differences of 16 bits: well inside 32 bits.
    uint32_t h = 0, v = 0, d1 = 0, d2 = 0;
    for (ptrdiff_t k = -4; k <= 3; ++k) {
      h += AbsDiff(g[0][x + k], g[0][x + k + 1]);
      v += AbsDiff(g[k][x], g[k + 1][x]);
      d1 += AbsDiff(g[k][x + k], g[k + 1][x + k + 1]);
      d2 += AbsDiff(g[k][x - k], g[k + 1][x - k - 1]);
    }
    for (ptrdiff_t k = -4; k <= 2; ++k) {
      h += AbsDiff(m[0][x + k], m[0][x + k + 2]);
      v += AbsDiff(m[k][x], m[k + 2][x]);
    }
    uint16_t code = h < v ? 5 : 4;
    if (v < h) code = 3;
    // With h = 100, v = 40 and a smaller diagonal sum of 10, 20 < 40 turns code 3 back into 4.
    if (2 * (d1 < d2 ? d1 : d2) < (h < v ? h : v)) code = 4;
    codes[x] = code;
  }
}
