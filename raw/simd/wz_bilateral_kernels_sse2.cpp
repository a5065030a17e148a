/*
 * Accumulates an image into a coarse three-dimensional grid of weighted values and reads a
 * smoothed image back out of it. Both entry points split their area into cells with ForCells and
 * take the spatial weights from a Factors table and the brightness bin from Bin, so a pixel is
 * spread and gathered with matching weights. Value planes come first in the grid and weight planes
 * kBins planes later; the splat must have filled both before the slice divides one by the other.
 */
#include "raw/simd/wz_bilateral_kernels_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

#include "raw/kernels/wz_render_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_bilateral_sse2 {

constexpr int32_t kBins = 16;
// Just under 15, so the highest bin is 14 and bin + 1 is at most 15, still a valid plane. A value
// of 1 gives z of about 14.999999, bin 14 and a fraction near 1.
constexpr float kBinScale = 16.0f - 1.000001f;
constexpr uint32_t kMinLevel = 2, kMaxLevel = 7, kMaxCell = 1u << kMaxLevel;

// A NaN fails x > 0 and becomes 0, which keeps the later conversion to an integer bin defined.
inline float PinTo(float x, float hi) { return x > 0.0f ? (x < hi ? x : hi) : 0.0f; }

// Rounds towards minus infinity, where plain division would round towards zero and merge cells -1
// and 0: with f = 4, a = -1 gives (-1 - 3) / 4 = -1 and a = -5 gives -2.
inline int32_t FloorDiv(int32_t a, int32_t f) { return (a >= 0 ? a : a - (f - 1)) / f; }

// Per offset within a cell, the spatial factors of the four nodes in lane
// order (0, 0), (0, 1), (1, 0), (1, 1): rows (1 - fy, 1 - fy, fy, fy) and
// columns (1 - fx, fx, 1 - fx, fx), fy and fx as the reference forms them.
struct Factors {
  // Only the first f entries are set, which is enough because callers index with the offset inside
  // a cell. With f = 4 and k = 1, t is 0.25, so rows[1] is (0.75, 0.75, 0.25, 0.25).
  explicit Factors(int32_t f) {
    const float inv = 1.0f / float(f);
    for (int32_t k = 0; k < f; ++k) {
      const float t = float(k) * inv;
      rows[k] = _mm_setr_ps(1.0f - t, 1.0f - t, t, t);
      cols[k] = _mm_setr_ps(1.0f - t, t, 1.0f - t, t);
    }
  }
  __m128 rows[kMaxCell], cols[kMaxCell];
};

// The bin and its fraction for a value, as the reference forms them.
inline int32_t Bin(float v, float& fraction) {
  const float z = PinTo(v * kBinScale, kBinScale);
  const int32_t bin = int32_t(z);
  fraction = z - float(bin);
  return bin;
}

// The cells that meet [from, to) along one axis, with the part of each that
// lies inside: call(cell, first, end) in image coordinates.
template <typename Call>
void ForCells(int32_t from, int32_t to, int32_t f, Call call) {
  // With from = -3, to = 6 and f = 4 the calls are (-1, -3, 0), (0, 0, 4) and (1, 4, 6).
  for (int32_t cell = FloorDiv(from, f); cell * f < to; ++cell)
    call(cell, std::max(from, cell * f), std::min(to, cell * f + f));
}

}  // namespace wz_bilateral_sse2

void SplatBilateralGrid32_SSE2(const float* src, int32_t srcRowStep, uint32_t rows, uint32_t cols, int32_t top,
                               int32_t left, uint32_t level, float* grid, int32_t gridRowStep, int32_t gridPlaneStep,
                               int32_t gTop, int32_t gLeft) {
  using namespace wz_bilateral_sse2;
  if (level < kMinLevel || level > kMaxLevel || rows == 0 || cols == 0)
    return RefSplatBilateralGrid32(src, srcRowStep, rows, cols, top, left, level, grid, gridRowStep, gridPlaneStep,
                                   gTop, gLeft);
  wz_sse2_kernel_mode mode;
  const int32_t f = 1 << level;
  const Factors factors(f);
  float* weights = grid + ptrdiff_t(kBins) * gridPlaneStep;
  ForCells(top, top + int32_t(rows), f, [&](int32_t cy, int32_t y0, int32_t y1) {
    ForCells(left, left + int32_t(cols), f, [&](int32_t cx, int32_t x0, int32_t x1) {
      __m128 sums[kBins + 1], totals[kBins + 1];
      for (int32_t k = 0; k <= kBins; ++k) sums[k] = totals[k] = _mm_setzero_ps();
      // Start crossed over, so the first pixel sets both; only the planes from lowest to highest +
      // 1 are then touched in the grid.
      int32_t lowest = kBins, highest = 0;
      for (int32_t y = y0; y < y1; ++y) {
        const __m128 wy = factors.rows[y - cy * f];
        const float* s = src + ptrdiff_t(y - top) * srcRowStep - left;
        for (int32_t x = x0; x < x1; ++x) {
          const float v = s[x];
          float fz;
          const int32_t bin = Bin(v, fz);
          lowest = std::min(lowest, bin);
          highest = std::max(highest, bin);
          // The pinned value is what is summed, so a NaN or out-of-range sample cannot spread into
          // the grid's nodes.
          const __m128 value = _mm_set1_ps(PinTo(v, 1.0f));
          const __m128 w = _mm_mul_ps(wy, factors.cols[x - cx * f]);
          const __m128 a = _mm_mul_ps(w, _mm_set1_ps(1.0f - fz)), b = _mm_mul_ps(w, _mm_set1_ps(fz));
          sums[bin] = _mm_add_ps(sums[bin], _mm_mul_ps(a, value));
          totals[bin] = _mm_add_ps(totals[bin], a);
          sums[bin + 1] = _mm_add_ps(sums[bin + 1], _mm_mul_ps(b, value));
          totals[bin + 1] = _mm_add_ps(totals[bin + 1], b);
        }
      }
      // The cell's nodes, once.
      const ptrdiff_t at = ptrdiff_t(cy - gTop) * gridRowStep + (cx - gLeft);
      const ptrdiff_t node[4] = {at, at + 1, at + gridRowStep, at + gridRowStep + 1};
      for (int32_t k = lowest; k <= highest + 1 && k < kBins; ++k) {
        alignas(16) float s[4], t[4];
        _mm_store_ps(s, sums[k]);
        _mm_store_ps(t, totals[k]);
        const ptrdiff_t plane = ptrdiff_t(k) * gridPlaneStep;
        for (int n = 0; n < 4; ++n) {
          // Added, not stored: neighbouring cells share nodes, so the grid must hold defined
          // values before the first splat.
          grid[plane + node[n]] += s[n];
          weights[plane + node[n]] += t[n];
        }
      }
    });
  });
}

void SliceBilateralGrid32_SSE2(const float* grid, int32_t gridRowStep, int32_t gridPlaneStep, int32_t gTop,
                               int32_t gLeft, const float* guide, int32_t guideRowStep, float* dst, int32_t dstRowStep,
                               uint32_t rows, uint32_t cols, int32_t top, int32_t left, uint32_t level) {
  using namespace wz_bilateral_sse2;
  if (level < kMinLevel || level > kMaxLevel || rows == 0 || cols == 0)
    return RefSliceBilateralGrid32(grid, gridRowStep, gridPlaneStep, gTop, gLeft, guide, guideRowStep, dst, dstRowStep,
                                   rows, cols, top, left, level);
  wz_sse2_kernel_mode mode;
  const int32_t f = 1 << level;
  const Factors factors(f);
  const float* weights = grid + ptrdiff_t(kBins) * gridPlaneStep;
  ForCells(top, top + int32_t(rows), f, [&](int32_t cy, int32_t y0, int32_t y1) {
    ForCells(left, left + int32_t(cols), f, [&](int32_t cx, int32_t x0, int32_t x1) {
      // The second node row or column only where some pixel weighs it: at a
      // cell's first row or column alone it may lie beyond the grid.
      const bool below = y1 - 1 > cy * f, right = x1 - 1 > cx * f;
      const ptrdiff_t at = ptrdiff_t(cy - gTop) * gridRowStep + (cx - gLeft);
      __m128 sums[kBins], totals[kBins];
      for (int32_t k = 0; k < kBins; ++k) {
        const ptrdiff_t p = ptrdiff_t(k) * gridPlaneStep + at;
        // A node that is not read counts as 0.0f, which leaves the sums unchanged because its
        // factor is 0 as well.
        const auto nodes = [&](const float* g) {
          return _mm_setr_ps(g[p], right ? g[p + 1] : 0.0f, below ? g[p + gridRowStep] : 0.0f,
                             below && right ? g[p + gridRowStep + 1] : 0.0f);
        };
        sums[k] = nodes(grid);
        totals[k] = nodes(weights);
      }
      for (int32_t y = y0; y < y1; ++y) {
        const __m128 wy = factors.rows[y - cy * f];
        const float* g = guide + ptrdiff_t(y - top) * guideRowStep - left;
        float* o = dst + ptrdiff_t(y - top) * dstRowStep - left;
        for (int32_t x = x0; x < x1; ++x) {
          const float v = g[x];
          float fz;
          const int32_t bin = Bin(v, fz);
          const __m128 w = _mm_mul_ps(wy, factors.cols[x - cx * f]);
          const __m128 a = _mm_mul_ps(w, _mm_set1_ps(1.0f - fz)), b = _mm_mul_ps(w, _mm_set1_ps(fz));
          // Values and weights are interpolated separately and divided only at the end, so empty
          // nodes pull the result neither up nor down.
          const __m128 s = _mm_add_ps(_mm_mul_ps(a, sums[bin]), _mm_mul_ps(b, sums[bin + 1]));
          const __m128 t = _mm_add_ps(_mm_mul_ps(a, totals[bin]), _mm_mul_ps(b, totals[bin + 1]));
          // (s0 + s2 + s1 + s3, t0 + t2 + t1 + t3) in the two low lanes.
          const __m128 pairs = _mm_add_ps(_mm_unpacklo_ps(s, t), _mm_unpackhi_ps(s, t));
          const __m128 both = _mm_add_ps(pairs, _mm_movehl_ps(pairs, pairs));
          const float sum = _mm_cvtss_f32(both);
          const float weight = _mm_cvtss_f32(_mm_shuffle_ps(both, both, 1));
          // A NaN weight fails the comparison too and yields the guide value, which is passed on
          // unpinned.
          o[x] = weight > 1e-20f ? sum / weight : v;
        }
      }
    });
  });
}
