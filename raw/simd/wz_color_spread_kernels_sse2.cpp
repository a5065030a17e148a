/*
 * Measures how far each channel strays from its given mean over the samples inside an ellipse, and
 * lowers that channel's spread to 0.5 / rms where this is smaller. One pass over the rows gathers
 * squared deviations and a count of inside samples, in vector lanes for whole blocks and in
 * scalars for the leftover columns; the end merges both. The spreads are read as well as written,
 * so the caller must fill them first, and repeated calls keep the smallest value.
 */
#include "raw/simd/wz_color_spread_kernels_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

void MeasureColorSpread32_SSE2(const float* buffer, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t planeStep,
                               float radiusV, float radiusH, float offsetV, float offsetH, const float* means,
                               float* spreads) {
  // Written as negated comparisons so that a NaN radius returns too, leaving the spreads as they
  // were.
  if (!(radiusV > 0.0f) || !(radiusH > 0.0f)) return;
  const uint32_t channels = planeStep == 0 ? 1 : 3;
  const uint32_t whole = cols & ~3u;
  // Per channel the low and high lane pairs' sums of squares.
  __m128d lanes[3][2];
  for (auto& l : lanes) l[0] = l[1] = _mm_setzero_pd();
  double tail[3] = {};
  __m128i inside = _mm_setzero_si128();
  uint64_t tailCount = 0;
  const __m128 one = _mm_set1_ps(1.0f), offH = _mm_set1_ps(offsetH), radH = _mm_set1_ps(radiusH);
  for (uint32_t r = 0; r < rows; ++r) {
    const float dv = (float(r) + offsetV) / radiusV;
    const __m128 dv2 = _mm_set1_ps(dv * dv);
    const float* line = buffer + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < whole; c += 4) {
      const __m128 col = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(int32_t(c)), _mm_setr_epi32(0, 1, 2, 3)));
      const __m128 dh = _mm_div_ps(_mm_add_ps(col, offH), radH);
      // Not outside, so a NaN distance counts as the reference counts it.
      const __m128 in = _mm_cmpngt_ps(_mm_add_ps(dv2, _mm_mul_ps(dh, dh)), one);
      if (_mm_movemask_ps(in) == 0) continue;
      // A lane inside holds all ones, which is -1 as an integer, so subtracting the mask adds one
      // to that lane's count.
      inside = _mm_sub_epi32(inside, _mm_castps_si128(in));
      for (uint32_t k = 0; k < channels; ++k) {
        // The mask turns deviations outside the ellipse into +0, even where the sample is NaN, so
        // they add nothing to the sums.
        const __m128 d =
            _mm_and_ps(in, _mm_sub_ps(_mm_loadu_ps(line + ptrdiff_t(k) * planeStep + c), _mm_set1_ps(means[k])));
        const __m128d lo = _mm_cvtps_pd(d), hi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
        lanes[k][0] = _mm_add_pd(lanes[k][0], _mm_mul_pd(lo, lo));
        lanes[k][1] = _mm_add_pd(lanes[k][1], _mm_mul_pd(hi, hi));
      }
    }
    for (uint32_t c = whole; c < cols; ++c) {
      const float dh = (float(c) + offsetH) / radiusH;
      // The strict comparison counts a point on the edge: dv = -1 with dh = 0 gives exactly 1 and
      // stays in.
      if (dv * dv + dh * dh > 1.0f) continue;
      ++tailCount;
      for (uint32_t k = 0; k < channels; ++k) {
        const float d = line[ptrdiff_t(k) * planeStep + c] - means[k];
        tail[k] += double(d) * d;
      }
    }
  }
  alignas(16) int32_t laneCount[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(laneCount), inside);
  const uint64_t count =
      tailCount + uint64_t(laneCount[0]) + uint64_t(laneCount[1]) + uint64_t(laneCount[2]) + uint64_t(laneCount[3]);
  if (count == 0) return;
  for (uint32_t k = 0; k < channels; ++k) {
    alignas(16) double s[4];
    _mm_store_pd(s, lanes[k][0]);
    _mm_store_pd(s + 2, lanes[k][1]);
    const double sum = (((s[0] + s[1]) + s[2]) + s[3]) + tail[k];
    const double rms = std::sqrt(sum / double(count));
    // A zero or NaN rms fails the test and leaves the spread alone. An rms of 0.25 gives 2, so a
    // spread of 3 becomes 2 and one of 1.5 stays.
    if (rms > 0.0) spreads[k] = std::min(spreads[k], float(0.5 / rms));
  }
}
