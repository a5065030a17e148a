/*
 * Each transform copies samples from the plane into the low and high scratch lines, lifts them
 * there and writes them back in the other layout, pairs on one side and separate bands on the
 * other. Forward and Inverse hold the lifting for both directions, over LiftLine: the inverse runs
 * the forward's two steps in reverse order with opposite signs. The row functions work on one line
 * at a time, while Columns treats four adjacent columns as one line of four-float elements.
 */
#include "raw/simd/wz_wavelet_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_rank_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_wavelet_sse2 {

inline __m128 Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// dst[j] += f (a[j] + b[j]) for j < n, a single float line.
void LiftLine(float* dst, const float* a, const float* b, uint32_t n, float f) {
  const __m128 vf = _mm_set1_ps(f);
  uint32_t j = 0;
  // The line being changed is never one of the two being read, so four elements at once give what
  // one at a time would.
  for (; j + 4 <= n; j += 4)
    Store(dst + j, _mm_add_ps(Load(dst + j), _mm_mul_ps(vf, _mm_add_ps(Load(a + j), Load(b + j)))));
  for (; j < n; ++j) dst[j] = dst[j] + f * (a[j] + b[j]);
}

// The lifting of one line (lanes 1) or one group of four columns (lanes 4),
// element j at [j * lanes].
template <uint32_t kLanes>
void Forward(float* low, float* high, uint32_t n) {
  for (uint32_t l = 0; l < kLanes; ++l) low[n * kLanes + l] = low[(n - 1) * kLanes + l];
  LiftLine(high, low, low + kLanes, n * kLanes, -0.5f);
  // The copy must follow the first step, since the second needs the lifted high[0]. The cast keeps
  // the index signed; negating the unsigned kLanes would wrap to a huge positive offset.
  for (uint32_t l = 0; l < kLanes; ++l) high[-ptrdiff_t(kLanes) + l] = high[l];
  LiftLine(low, high - kLanes, high, n * kLanes, 0.25f);
}
template <uint32_t kLanes>
void Inverse(float* low, float* high, uint32_t n) {
  // high is still as the forward left it, so this rebuilds the same edge value. low[n] can be
  // copied only after low is restored: low 1, 5.5 with high 0, 2 goes back to 1, 5 and then high
  // to 3, 7.
  for (uint32_t l = 0; l < kLanes; ++l) high[-ptrdiff_t(kLanes) + l] = high[l];
  LiftLine(low, high - kLanes, high, n * kLanes, -0.25f);
  for (uint32_t l = 0; l < kLanes; ++l) low[n * kLanes + l] = low[(n - 1) * kLanes + l];
  LiftLine(high, low, low + kLanes, n * kLanes, 0.5f);
}

// std::clamp(v, 0, 1), NaN passing.
inline __m128 Clip(__m128 v) { return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v)); }
// NaN fails both comparisons and falls through; the vector form agrees because maxps and minps
// return their second operand when either is NaN.
inline float Clip(float v) { return v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v); }

}  // namespace wz_wavelet_sse2

void ForwardWaveletRows32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep) {
  using namespace wz_wavelet_sse2;
  // An odd last column belongs to no pair and is left untouched: five columns give n = 2 and
  // column 4 stays as it was.
  const uint32_t n = cols / 2;
  if (n == 0) return;
  wz_sse2_kernel_mode mode;
  for (uint32_t r = 0; r < rows; ++r) {
    float* x = plane + ptrdiff_t(r) * rowStep;
    uint32_t j = 0;
    for (; j + 4 <= n; j += 4) {
      const __m128 a = Load(x + 2 * j), b = Load(x + 2 * j + 4);
      Store(low + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      Store(high + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; j < n; ++j) {
      low[j] = x[2 * j];
      high[j] = x[2 * j + 1];
    }
    Forward<1>(low, high, n);
    // CopyBytes takes the source first, unlike memcpy.
    gDNGKernelTable.CopyBytes(low, x, n * sizeof(float));
    gDNGKernelTable.CopyBytes(high, x + n, n * sizeof(float));
  }
}

void InverseWaveletRows32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep,
                               uint32_t clip) {
  using namespace wz_wavelet_sse2;
  const uint32_t n = cols / 2;
  if (n == 0) return;
  // Just the low byte decides: 1 turns the clip on, 0x100 does not.
  const bool limit = (clip & 0xFFu) != 0;
  wz_sse2_kernel_mode mode;
  for (uint32_t r = 0; r < rows; ++r) {
    float* x = plane + ptrdiff_t(r) * rowStep;
    gDNGKernelTable.CopyBytes(x, low, n * sizeof(float));
    gDNGKernelTable.CopyBytes(x + n, high, n * sizeof(float));
    Inverse<1>(low, high, n);
    uint32_t j = 0;
    for (; j + 4 <= n; j += 4) {
      __m128 a = Load(low + j), b = Load(high + j);
      // The clip waits until both lifting steps are done, because clipped values would feed wrong
      // neighbours into the lift.
      if (limit) {
        a = Clip(a);
        b = Clip(b);
      }
      Store(x + 2 * j, _mm_unpacklo_ps(a, b));
      Store(x + 2 * j + 4, _mm_unpackhi_ps(a, b));
    }
    for (; j < n; ++j) {
      x[2 * j] = limit ? Clip(low[j]) : low[j];
      x[2 * j + 1] = limit ? Clip(high[j]) : high[j];
    }
  }
}

namespace wz_wavelet_sse2 {

// Both column steps on groups of four columns: the forward one gathers the
// even and odd rows and writes the bands; the inverse one the reverse.
template <bool kForward>
void Columns(float* plane, float* low, float* high, uint32_t n, uint32_t whole, int32_t rowStep) {
  wz_sse2_kernel_mode mode;
  // Row of element j of the low (even) and high (odd) lines in the layout
  // read, and in the layout written.
  const auto spread = [](uint32_t j, bool high) { return ptrdiff_t(2 * j + (high ? 1 : 0)); };
  // With n = 3, element 1 of the high line sits in row 3 when spread and in row 4 when in bands.
  const auto bands = [n](uint32_t j, bool high) { return ptrdiff_t(high ? n + j : j); };
  for (uint32_t c = 0; c < whole; c += 4) {
    float* x = plane + c;
    for (uint32_t j = 0; j < n; ++j) {
      Store(low + 4 * j, Load(x + (kForward ? spread(j, false) : bands(j, false)) * rowStep));
      Store(high + 4 * j, Load(x + (kForward ? spread(j, true) : bands(j, true)) * rowStep));
    }
    kForward ? Forward<4>(low, high, n) : Inverse<4>(low, high, n);
    // Writing starts only when the whole group is in the scratch, as the two layouts share rows:
    // low element 1 goes to row 1, which held high element 0.
    for (uint32_t j = 0; j < n; ++j) {
      Store(x + (kForward ? bands(j, false) : spread(j, false)) * rowStep, Load(low + 4 * j));
      Store(x + (kForward ? bands(j, true) : spread(j, true)) * rowStep, Load(high + 4 * j));
    }
  }
}

}  // namespace wz_wavelet_sse2

void ForwardWaveletColumns32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols,
                                  int32_t rowStep) {
  const uint32_t n = rows / 2, whole = cols & ~3u;
  if (n == 0) return;
  wz_wavelet_sse2::Columns<true>(plane, low, high, n, whole, rowStep);
  // Columns has finished with the scratch by now, so the reference can reuse it. Ten columns leave
  // two for it; fewer than four leave them all.
  if (whole < cols) RefForwardWaveletColumns32(plane + whole, low, high, rows, cols - whole, rowStep);
}

void InverseWaveletColumns32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols,
                                  int32_t rowStep) {
  const uint32_t n = rows / 2, whole = cols & ~3u;
  if (n == 0) return;
  wz_wavelet_sse2::Columns<false>(plane, low, high, n, whole, rowStep);
  if (whole < cols) RefInverseWaveletColumns32(plane + whole, low, high, rows, cols - whole, rowStep);
}
