/*
 * Converts three or four camera planes to RGB: the channels are scaled, limited and multiplied by
 * a matrix of three rows, in 16-bit integers or in float. The integer entry points test range and
 * alignment, then run Plain eight pixels at a time. The first two float ones choose PlainFloat or
 * HighlightFloat and drive it four pixels at a time through FloatRows, while the blend and its
 * masked form share one loop around Blend. What a vector path cannot take, from a row's last
 * pixels to whole calls with unusual parameters, goes to the matching reference kernel.
 */
#include "raw/simd/wz_camera_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "raw/kernels/wz_reference_kernels.h"
#include "raw/kernels/wz_render_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_camera_sse2 {

inline uint32_t PhaseOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p) & 15); }

// The plain case's parameters, checked: scales that are signed 16-bit
// multipliers, matrix entries that are too, and row sums (each camera value
// below 65536, plus the constant) that stay below 2^31.
template <uint32_t K>
bool VectorCase(const uint32_t* w, uint32_t clip, uint32_t highlight, const int32_t* k, uint32_t shift) {
  // Plain takes neither clip nor highlight, so any other pair must go to the reference. The shift
  // limit keeps 32768 << shift at 2^29 or less, well inside a 32-bit lane.
  if (highlight != 0x8000 || clip != 0xFFFF || shift < 1 || shift > 14) return false;
  for (uint32_t i = 0; i + 1 < K; ++i)
    if (w[i] >= 0x8000) return false;
  for (uint32_t r = 0; r < 3; ++r) {
    // With shift 12 the starting bound is 32769 x 4096 = 134221824, which leaves room for entries
    // whose magnitudes add up to at most 30719 in a row.
    int64_t bound = (int64_t(32768) << shift) + (int64_t(1) << shift);
    for (uint32_t j = 0; j < K; ++j) {
      const int32_t c = k[K * r + j];
      // Tested before std::abs, and without -32768: a multiply-add of two -32768 samples by two
      // -32768 entries is the one case that overflows its 32-bit lane.
      if (c < -32767 || c > 32767) return false;
      bound += int64_t(std::abs(c)) * 65536;
    }
    if (bound >= (int64_t(1) << 31)) return false;
  }
  return true;
}

inline __m128i Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// min((s x (x + 32768) + 2048) >> 12, 65535) - 32768 for eight stored
// samples x: the 32-bit product from the two 16-bit halves, the offset and
// rounding folded into one constant, signed saturation for the minimum.
inline __m128i Scaled(__m128i x, __m128i s, __m128i constant) {
  const __m128i lo = _mm_mullo_epi16(x, s), hi = _mm_mulhi_epi16(x, s);
  const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), constant), 12);
  const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), constant), 12);
  // With s = 8192 and a stored 0 (true value 32768), the shifted sum is 32768, which the pack
  // holds at 32767, the stored form of 65535.
  return _mm_packs_epi32(a, b);
}

// `reference(srcOffset, dstOffset, n)` converts n pixels of one row.
template <uint32_t K, typename Reference>
void Plain(const int16_t* const* c, int16_t* const* o, uint32_t rows, uint32_t cols, int32_t srcRowStep,
           int32_t dstRowStep, const uint32_t* w, const int32_t* k, uint32_t shift, Reference reference) {
  __m128i scale[K - 1], scaleConstant[K - 1], pairA[3], pairB[3], rowConstant[3];
  for (uint32_t i = 0; i + 1 < K; ++i) {
    scale[i] = _mm_set1_epi16(int16_t(w[i]));
    // Equals w x 32768 + 2048 - (32768 << 12): the sample offset times the scale, the rounding
    // half and the output offset. For w = 4096 it comes to 2048, so a stored 100 gives (409600 +
    // 2048) >> 12 = 100.
    scaleConstant[i] = _mm_set1_epi32(int32_t(w[i] * 32768u) - 0x7FFF800);
  }
  for (uint32_t r = 0; r < 3; ++r) {
    const int32_t* m = k + K * r;
    // Holds two matrix entries per 32-bit lane in the order in which the samples are interleaved,
    // so one multiply-add forms two terms of the row. With three planes the fourth entry and its
    // sample are both 0.
    pairA[r] = _mm_set1_epi32(int32_t((uint32_t(m[0]) & 0xFFFF) | (uint32_t(m[1]) << 16)));
    pairB[r] = _mm_set1_epi32(int32_t((uint32_t(m[2]) & 0xFFFF) | (K == 4 ? uint32_t(m[K - 1]) << 16 : 0u)));
    int64_t sum = 0;
    for (uint32_t j = 0; j < K; ++j) sum += m[j];
    // Folds the sample offset, output offset and rounding of a matrix row into one term: a row
    // (4096, 0, 0) at shift 12 gives 2^27 - 2^27 + 2048, so plane 0 passes through unchanged.
    rowConstant[r] = _mm_set1_epi32(int32_t(sum * 32768 - (int64_t(32768) << shift) + (int64_t(1) << (shift - 1))));
  }
  const __m128i bits = _mm_cvtsi32_si128(int32_t(shift)), zero = _mm_setzero_si128();
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * srcRowStep, d = ptrdiff_t(row) * dstRowStep;
    // Taken from o[0] alone: SharedPhase has shown that the other planes agree, and the callers
    // let several rows through only with steps that keep the phase. With a phase of 10 bytes, head
    // is 6 / 2 = 3.
    uint32_t head = ((16 - PhaseOf(o[0] + d)) & 15) / 2;
    head = head < cols ? head : cols;
    if (head) reference(s, d, head);
    uint32_t x = head;
    for (; cols - x >= 8; x += 8) {
      __m128i a[4];
      for (uint32_t i = 0; i + 1 < K; ++i) a[i] = Scaled(Load(c[i] + s + x), scale[i], scaleConstant[i]);
      a[K - 1] = Load(c[K - 1] + s + x);
      const __m128i third = K == 4 ? a[3] : zero;
      const __m128i lo01 = _mm_unpacklo_epi16(a[0], a[1]), hi01 = _mm_unpackhi_epi16(a[0], a[1]);
      const __m128i lo23 = _mm_unpacklo_epi16(a[2], third), hi23 = _mm_unpackhi_epi16(a[2], third);
      __m128i out[3];
      for (uint32_t r = 0; r < 3; ++r) {
        const __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, pairA[r]), _mm_madd_epi16(lo23, pairB[r])),
                                         rowConstant[r]);
        const __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, pairA[r]), _mm_madd_epi16(hi23, pairB[r])),
                                         rowConstant[r]);
        out[r] = _mm_packs_epi32(_mm_sra_epi32(lo, bits), _mm_sra_epi32(hi, bits));
      }
      // All inputs are read before any output is written: planes may coincide.
      for (uint32_t r = 0; r < 3; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(o[r] + d + x), out[r]);
    }
    if (x < cols) reference(s + x, d + x, cols - x);
  }
}

template <uint32_t K>
bool SharedPhase(const int16_t* const* c, int16_t* const* o) {
  // Aligned loads and stores fault on a misaligned address, so all planes have to reach a 16-byte
  // boundary at the same sample.
  const uint32_t p = PhaseOf(o[0]);
  if (p & 1) return false;
  for (uint32_t i = 0; i < K; ++i)
    if (PhaseOf(c[i]) != p) return false;
  return PhaseOf(o[1]) == p && PhaseOf(o[2]) == p;
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Rows of float pixels four at a time through `step(in, out)`, the last
// cols mod 4 of each row through `reference`, in the kernels' FTZ/DAZ mode.
template <uint32_t K, typename Step, typename Reference>
void FloatRows(const float* const* c, float* const* o, uint32_t rows, uint32_t cols, int32_t srcRowStep,
               int32_t dstRowStep, const Step& step, Reference reference) {
  // Covers the reference calls for the row ends as well, so that a row's pixels are all computed
  // in one mode.
  wz_sse2_kernel_mode mode;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * srcRowStep, d = ptrdiff_t(row) * dstRowStep;
    uint32_t x = 0;
    for (; cols - x >= 4; x += 4) {
      __m128 in[K], out[3];
      for (uint32_t i = 0; i < K; ++i) in[i] = _mm_loadu_ps(c[i] + s + x);
      step(in, out);
      // All inputs are read before any output is written: planes may coincide.
      for (uint32_t j = 0; j < 3; ++j) _mm_storeu_ps(o[j] + d + x, out[j]);
    }
    if (x < cols) reference(s + x, d + x, cols - x);
  }
}

// The float plain case: the first K - 1 planes scaled and limited to 1, the
// matrix summed left to right, the result pinned to 0..1 (NaN to 0).
template <uint32_t K>
struct PlainFloat {
  PlainFloat(const float* w, const float* m) {
    for (uint32_t i = 0; i + 1 < K; ++i) scale[i] = _mm_set1_ps(w[i]);
    for (uint32_t i = 0; i < 3 * K; ++i) k[i] = _mm_set1_ps(m[i]);
  }
  void operator()(const __m128* c, __m128* out) const {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    __m128 u[K];
    // min(a, 1) with the reference's operand order: a NaN stays.
    for (uint32_t i = 0; i + 1 < K; ++i) u[i] = _mm_min_ps(one, _mm_mul_ps(c[i], scale[i]));
    u[K - 1] = c[K - 1];
    for (uint32_t j = 0; j < 3; ++j) {
      __m128 v = _mm_mul_ps(k[K * j], u[0]);
      for (uint32_t i = 1; i < K; ++i) v = _mm_add_ps(v, _mm_mul_ps(k[K * j + i], u[i]));
      // With a NaN in either operand _mm_max_ps returns the second, so the order (v, zero) is what
      // turns NaN into 0.
      out[j] = _mm_min_ps(_mm_max_ps(v, zero), one);
    }
  }
  __m128 scale[K - 1], k[3 * K];
};

// The float highlight case, branch-free. Each clipped plane's excess is the
// sum of its slope pieces, each piece a difference of the capped level
// clamped to that piece's range, added in the order the reference adds its
// running constants, so the sums round alike; a level capped below white
// counts negative, as there. The pieces need the plane maxima ordered
// 1 <= A2 <= A1 (Usable); other calls go to the reference. Operand orders of
// min and max follow the reference's std::min and std::max for NaN.
template <uint32_t K>
struct HighlightFloat {
  // Divides by highlight and by clip, so neither may be 0. With three planes a2 is not read by
  // Excess and only needs some value.
  HighlightFloat(const float* w, float clip, float highlight, const float* m)
      : white(_mm_set1_ps(clip)),
        cap(_mm_set1_ps(1.0f / highlight)),
        ratio(_mm_set1_ps(highlight / clip)),
        h(_mm_set1_ps(highlight)),
        a1(_mm_set1_ps(w[1])),
        a2(_mm_set1_ps(K == 4 ? w[K - 2] : 1.0f)) {
    for (uint32_t i = 0; i + 1 < K; ++i) scale[i] = _mm_set1_ps(w[i]);
    for (uint32_t i = 0; i < 3 * K; ++i) k[i] = _mm_set1_ps(m[i]);
  }
  // Written so that a NaN weight fails too and sends the call to the reference.
  static bool Usable(const float* w) { return K == 3 ? w[1] >= 1.0f : w[2] >= 1.0f && w[1] >= w[2]; }

  __m128 Times(const __m128* v, uint32_t j) const {
    __m128 sum = _mm_mul_ps(k[K * j], v[0]);
    for (uint32_t i = 1; i < K; ++i) sum = _mm_add_ps(sum, _mm_mul_ps(k[K * j + i], v[i]));
    return sum;
  }
  // The excess of plane j at scaled level a (a above white).
  __m128 Excess(uint32_t j, __m128 a) const {
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 first = _mm_set1_ps(K == 3 ? 0.33333334f : 0.25f), third = _mm_set1_ps(0.33333334f);
    // The last plane is unscaled and has a single slope; cap does not apply to it.
    if (j == K - 1) return _mm_mul_ps(_mm_sub_ps(a, white), first);
    const __m128 z = _mm_min_ps(cap, a), above = _mm_max_ps(z, one);
    const __m128 p1 = _mm_mul_ps(_mm_sub_ps(_mm_min_ps(z, one), white), first);
    if (K == 3) {
      if (j == 1) return _mm_add_ps(p1, _mm_mul_ps(_mm_sub_ps(above, one), half));
      // With white 0.5, cap 2, a1 1.5 and level 1.8 the pieces are 0.5 / 3 = 0.1667, 0.5 / 2 =
      // 0.25 and 1.8 - 1.5 = 0.3, in all 0.7167. A piece that begins above z clamps to 0.
      const __m128 p2 = _mm_mul_ps(_mm_sub_ps(_mm_min_ps(above, a1), one), half);
      return _mm_add_ps(_mm_add_ps(p1, p2), _mm_sub_ps(_mm_max_ps(z, a1), a1));
    }
    if (j == 2) return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(above, one), third), p1);
    const __m128 p2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_min_ps(above, a2), one), third), p1);
    const __m128 over2 = _mm_max_ps(z, a2);
    if (j == 1) return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(over2, a2), half), p2);
    // Plane 0 climbs through the slopes 1/4, 1/3, 1/2 and 1. With white 0.5, cap 2, a2 1.2, a1 1.5
    // and level 1.8 the pieces are 0.125, 0.0667, 0.15 and 0.3, in all 0.6417.
    const __m128 p3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_min_ps(over2, a1), a2), half), p2);
    return _mm_add_ps(_mm_sub_ps(_mm_max_ps(z, a1), a1), p3);
  }
  void operator()(const __m128* c, __m128* out) const {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    __m128 a[K], u[K], o[3], excess = zero, clipped = zero;
    for (uint32_t i = 0; i + 1 < K; ++i) a[i] = _mm_mul_ps(c[i], scale[i]);
    a[K - 1] = c[K - 1];
    for (uint32_t i = 0; i < K; ++i) {
      const __m128 over = _mm_cmpgt_ps(a[i], white);
      // Excess is computed for all lanes, but only those above white may count: below it the first
      // piece can be negative.
      excess = _mm_add_ps(excess, _mm_and_ps(over, Excess(i, a[i])));
      u[i] = Select(over, white, a[i]);
      clipped = _mm_or_ps(clipped, over);
    }
    // A pixel without clipped planes has excess 0 and so the gain h; any excess raises the gain of
    // its three outputs by the same factor.
    const __m128 gain = _mm_add_ps(_mm_mul_ps(excess, ratio), h);
    for (uint32_t j = 0; j < 3; ++j) {
      const __m128 v = Times(u, j), over = _mm_cmpgt_ps(v, white);
      // A matrix result above white marks the pixel as clipped even if no camera plane was.
      clipped = _mm_or_ps(clipped, over);
      // Negatives and NaN become 0.
      o[j] = _mm_min_ps(one, _mm_mul_ps(Select(over, white, _mm_and_ps(_mm_cmpge_ps(v, zero), v)), gain));
    }
    // Skips the second estimate when no pixel of the four is clipped; otherwise the mask in the
    // last Select keeps the unclipped lanes as they are.
    if (_mm_movemask_ps(clipped)) {
      __m128 b[K];
      // This time the planes keep their levels above white, up to 2 for the scaled ones, so g
      // shows what the matrix gives without the cut at white.
      for (uint32_t i = 0; i + 1 < K; ++i) b[i] = _mm_min_ps(_mm_set1_ps(2.0f), a[i]);
      b[K - 1] = a[K - 1];
      const __m128 sign = _mm_set1_ps(-0.0f);
      // Clearing the sign bit gives the absolute value; the largest of the three differences is
      // the spread between the highest and lowest output.
      const __m128 d0 = _mm_andnot_ps(sign, _mm_sub_ps(o[0], o[1]));
      const __m128 d1 = _mm_andnot_ps(sign, _mm_sub_ps(o[0], o[2]));
      const __m128 d2 = _mm_andnot_ps(sign, _mm_sub_ps(o[1], o[2]));
      const __m128 d = _mm_max_ps(d2, _mm_max_ps(d1, d0));
      for (uint32_t j = 0; j < 3; ++j) {
        // Outputs below g are raised, by no more than the spread d and no higher than 1. With o =
        // 0.6 and d = 0.2, g = 0.7 gives 0.7 and g = 0.9 gives 0.8.
        const __m128 g = _mm_mul_ps(h, Times(b, j)), lifted = _mm_min_ps(one, _mm_add_ps(o[j], d));
        // The operand order decides which side a NaN leaves standing: lifted with three planes, g
        // with four.
        const __m128 v = K == 3 ? _mm_min_ps(g, lifted) : _mm_min_ps(lifted, g);
        o[j] = Select(_mm_and_ps(clipped, _mm_cmplt_ps(o[j], g)), v, o[j]);
      }
    }
    for (uint32_t j = 0; j < 3; ++j) out[j] = o[j];
  }
  __m128 white, cap, ratio, h, a1, a2, scale[K - 1], k[3 * K];
};

// The soft highlight blend at the base white balance and the pinned matrix,
// for four pixels at src offset s and dst offset d. std::max(a, b) of the
// reference is _mm_max_ps(b, a), so a NaN travels as it does there.
struct Blend {
  // Divides by w0, which must not be 0, and needs a clip other than 4, where the spans would be 0.
  // The base factors are relative to w0, so plane 0 keeps its values.
  Blend(float w0, float w1, float clip, const float* matrix) {
    const float g = 0.25f * clip;
    const float base[3] = {1.0f, w1 / w0, 1.0f / w0};
    for (int j = 0; j < 3; ++j) {
      k[j] = _mm_set1_ps(base[j]);
      knee[j] = _mm_set1_ps(g * base[j]);
      span[j] = _mm_set1_ps(base[j] - g * base[j]);
    }
    for (int i = 0; i < 9; ++i) m[i] = _mm_set1_ps(matrix[i]);
  }
  // Rises as a square from 0 at the knee to 1 at the base level and goes on above it. With clip 1
  // and base 1 the knee is 0.25 and the span 0.75, so p = 0.625 gives t = 0.5 and a weight of
  // 0.25.
  __m128 Weight(__m128 p, int j) const {
    const __m128 t = _mm_max_ps(_mm_setzero_ps(), _mm_div_ps(_mm_sub_ps(p, knee[j]), span[j]));
    return _mm_mul_ps(t, t);
  }
  void Run(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2) const {
    __m128 P0 = _mm_mul_ps(_mm_loadu_ps(c0), k[0]), P1 = _mm_mul_ps(_mm_loadu_ps(c1), k[1]);
    __m128 P2 = _mm_mul_ps(_mm_loadu_ps(c2), k[2]);
    // Taken from both planes before either is lifted. With P0 = 0.625, P1 = 1 and a weight of
    // 0.25, q0 becomes 0.625 + 0.375 x 0.25 = 0.71875.
    const __m128 top = _mm_max_ps(P1, P0);
    const __m128 q0 = _mm_add_ps(P0, _mm_mul_ps(_mm_sub_ps(top, P0), Weight(P0, 0)));
    const __m128 q1 = _mm_add_ps(P1, _mm_mul_ps(_mm_sub_ps(top, P1), Weight(P1, 1)));
    // Plane 2 is pulled towards the mean of the lifted planes, not of the raw ones, so this step
    // has to follow the two above.
    const __m128 a = _mm_mul_ps(_mm_add_ps(q0, q1), _mm_set1_ps(0.5f));
    const __m128 top2 = _mm_max_ps(a, P2);
    P2 = _mm_add_ps(P2, _mm_mul_ps(_mm_sub_ps(top2, P2), Weight(P2, 2)));
    P0 = q0;
    P1 = q1;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    float* out[3] = {o0, o1, o2};
    __m128 v[3];
    for (int j = 0; j < 3; ++j) {
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[3 * j], P0), _mm_mul_ps(m[3 * j + 1], P1)), _mm_mul_ps(m[3 * j + 2], P2));
      v[j] = _mm_min_ps(_mm_max_ps(sum, zero), one);
    }
    // The three inputs were loaded before the first store, so the outputs may replace the source
    // planes.
    for (int j = 0; j < 3; ++j) _mm_storeu_ps(out[j], v[j]);
  }
  __m128 k[3], knee[3], span[3], m[9];
};

}  // namespace wz_camera_sse2

void ConvertABCtoRGBS16_SSE2(const int16_t* c0, const int16_t* c1, const int16_t* c2, int16_t* o0, int16_t* o1,
                             int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                             uint32_t w0, uint32_t w1, uint32_t clip, uint32_t highlight, const int32_t* k,
                             uint32_t shift) {
  using namespace wz_camera_sse2;
  const int16_t* const c[3] = {c0, c1, c2};
  int16_t* const o[3] = {o0, o1, o2};
  const uint32_t w[2] = {w0, w1};
  // Row steps that change the phase from row to row go to the reference too.
  if (!VectorCase<3>(w, clip, highlight, k, shift) || !SharedPhase<3>(c, o) ||
      (rows > 1 && ((srcRowStep | dstRowStep) & 7)))
    return RefConvertABCtoRGBS16(c0, c1, c2, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, clip, highlight, k,
                                 shift);
  Plain<3>(c, o, rows, cols, srcRowStep, dstRowStep, w, k, shift, [&](ptrdiff_t si, ptrdiff_t di, uint32_t n) {
    RefConvertABCtoRGBS16(c0 + si, c1 + si, c2 + si, o0 + di, o1 + di, o2 + di, 1, n, srcRowStep, dstRowStep, w0, w1,
                          clip, highlight, k, shift);
  });
}

void ConvertABCDtoRGBS16_SSE2(const int16_t* c0, const int16_t* c1, const int16_t* c2, const int16_t* c3, int16_t* o0,
                              int16_t* o1, int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                              int32_t dstRowStep, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t clip,
                              uint32_t highlight, const int32_t* k, uint32_t shift) {
  using namespace wz_camera_sse2;
  const int16_t* const c[4] = {c0, c1, c2, c3};
  int16_t* const o[3] = {o0, o1, o2};
  const uint32_t w[3] = {w0, w1, w2};
  // A single row needs no step test, as SharedPhase has settled its phase; OR-ing the two steps
  // tests both for a multiple of 8 samples at once.
  if (!VectorCase<4>(w, clip, highlight, k, shift) || !SharedPhase<4>(c, o) ||
      (rows > 1 && ((srcRowStep | dstRowStep) & 7)))
    return RefConvertABCDtoRGBS16(c0, c1, c2, c3, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, w2, clip,
                                  highlight, k, shift);
  Plain<4>(c, o, rows, cols, srcRowStep, dstRowStep, w, k, shift, [&](ptrdiff_t si, ptrdiff_t di, uint32_t n) {
    RefConvertABCDtoRGBS16(c0 + si, c1 + si, c2 + si, c3 + si, o0 + di, o1 + di, o2 + di, 1, n, srcRowStep, dstRowStep,
                           w0, w1, w2, clip, highlight, k, shift);
  });
}

void ConvertABCtoRGB32_SSE2(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                            uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                            float clip, float highlight, const float* matrix) {
  using namespace wz_camera_sse2;
  const float* const c[3] = {c0, c1, c2};
  float* const o[3] = {o0, o1, o2};
  const float w[2] = {w0, w1};
  const auto reference = [&](ptrdiff_t si, ptrdiff_t di, uint32_t n) {
    RefConvertABCtoRGB32(c0 + si, c1 + si, c2 + si, o0 + di, o1 + di, o2 + di, 1, n, srcRowStep, dstRowStep, w0, w1,
                         clip, highlight, matrix);
  };
  // Unlike the integer forms, no alignment test is needed, because FloatRows loads and stores
  // unaligned.
  if (highlight == 1.0f && clip == 1.0f)
    FloatRows<3>(c, o, rows, cols, srcRowStep, dstRowStep, PlainFloat<3>(w, matrix), reference);
  else if (HighlightFloat<3>::Usable(w))
    FloatRows<3>(c, o, rows, cols, srcRowStep, dstRowStep, HighlightFloat<3>(w, clip, highlight, matrix), reference);
  else
    RefConvertABCtoRGB32(c0, c1, c2, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, clip, highlight, matrix);
}

void ConvertABCDtoRGB32_SSE2(const float* c0, const float* c1, const float* c2, const float* c3, float* o0, float* o1,
                             float* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                             float w1, float w2, float clip, float highlight, const float* matrix) {
  using namespace wz_camera_sse2;
  const float* const c[4] = {c0, c1, c2, c3};
  float* const o[3] = {o0, o1, o2};
  const float w[3] = {w0, w1, w2};
  const auto reference = [&](ptrdiff_t si, ptrdiff_t di, uint32_t n) {
    RefConvertABCDtoRGB32(c0 + si, c1 + si, c2 + si, c3 + si, o0 + di, o1 + di, o2 + di, 1, n, srcRowStep, dstRowStep,
                          w0, w1, w2, clip, highlight, matrix);
  };
  // With four planes Usable also wants w1 >= w2, since Excess stacks its pieces in that order; a
  // highlight call that fails it runs whole in the reference.
  if (highlight == 1.0f && clip == 1.0f)
    FloatRows<4>(c, o, rows, cols, srcRowStep, dstRowStep, PlainFloat<4>(w, matrix), reference);
  else if (HighlightFloat<4>::Usable(w))
    FloatRows<4>(c, o, rows, cols, srcRowStep, dstRowStep, HighlightFloat<4>(w, clip, highlight, matrix), reference);
  else
    RefConvertABCDtoRGB32(c0, c1, c2, c3, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, w2, clip, highlight,
                          matrix);
}

void ConvertABCtoRGBBlend32_SSE2(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                                 float w1, float clip, const float* matrix) {
  using namespace wz_camera_sse2;
  // Null masks make the shared loop take the blend for each whole group of four; only the last
  // cols mod 4 pixels of a row reach the local reference, with the same null masks.
  ConvertABCtoRGBLocal32_SSE2(c0, c1, c2, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, clip, matrix, nullptr,
                              nullptr, 0, nullptr, nullptr, nullptr, 0.0f, 0);
}

void ConvertABCtoRGBLocal32_SSE2(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                                 float w1, float clip, const float* matrix, const float* temperature, const float* tint,
                                 int32_t maskRowStep, const float* table0, const float* table1, const float* table2,
                                 float scale, uint32_t stride) {
  using namespace wz_camera_sse2;
  wz_sse2_kernel_mode mode;
  const Blend blend(w0, w1, clip, matrix);
  // Masks have their own row step and so their own offset m; a null mask stays null instead of
  // being shifted to an invalid pointer.
  const auto reference = [&](ptrdiff_t s, ptrdiff_t d, ptrdiff_t m, uint32_t n) {
    RefConvertABCtoRGBLocal32(c0 + s, c1 + s, c2 + s, o0 + d, o1 + d, o2 + d, 1, n, srcRowStep, dstRowStep, w0, w1,
                              clip, matrix, temperature ? temperature + m : nullptr, tint ? tint + m : nullptr,
                              maskRowStep, table0, table1, table2, scale, stride);
  };
  const __m128 zero = _mm_setzero_ps();
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * srcRowStep, d = ptrdiff_t(row) * dstRowStep, m = ptrdiff_t(row) * maskRowStep;
    uint32_t x = 0;
    for (; cols - x >= 4; x += 4) {
      // Masks of 0 (not NaN) keep the base white balance, as in the reference.
      bool local = false;
      // One pixel with a mask sends its whole group of four to the reference. A value of -0.0
      // compares equal to 0, while a NaN compares unequal.
      if (temperature) local = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(temperature + m + x), zero)) != 0;
      if (tint && !local) local = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(tint + m + x), zero)) != 0;
      if (local)
        reference(s + x, d + x, m + x, 4);
      else
        blend.Run(c0 + s + x, c1 + s + x, c2 + s + x, o0 + d + x, o1 + d + x, o2 + d + x);
    }
    if (x < cols) reference(s + x, d + x, m + x, cols - x);
  }
}
