/*
 * Applies gain, highlight compression, clipping, rolloff, brightening and optional tables to three
 * float planes in place, four pixels at a time. The three entry points instantiate one template
 * whose form decides which steps exist: the plain form leaves out compression and tables, and the
 * masked form adds a gain per pixel. Most curves go through HuePreserving, which maps the largest
 * and smallest channel and interpolates the middle one, while the white and lift tables scale all
 * channels by one luminance ratio. Remaining columns go to the matching reference routine after
 * the floating-point mode has been restored.
 */
#include "raw/simd/wz_exposure_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_exposure_sse2 {

// Mask lanes must be all ones or all zeros, as the comparisons produce them, because the blend
// works bit by bit. Both inputs are computed beforehand for all lanes.
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// A 4096-interval table at x per lane, x clamped to 0..1 (NaN as 0).
inline __m128 TableAt(const float* table, __m128 x) {
  // _mm_max_ps returns its second operand for a NaN, so zero must come second for a NaN to end at
  // index 0.
  x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  const __m128 y = _mm_mul_ps(x, _mm_set1_ps(4096.0f));
  // For x = 0.3, y is 1228.8, giving 0.2 * table[1228] + 0.8 * table[1229]. At x = 1 the index is
  // 4096 and entry 4097 is still read, with weight 0, so the table needs 4098 readable, finite
  // entries.
  const __m128i index = _mm_cvttps_epi32(y);
  const __m128 fract = _mm_sub_ps(y, _mm_cvtepi32_ps(index));
  alignas(16) int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  const __m128 t0 = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
  const __m128 t1 = _mm_setr_ps(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1], table[at[3] + 1]);
  return _mm_add_ps(_mm_mul_ps(t0, _mm_sub_ps(_mm_set1_ps(1.0f), fract)), _mm_mul_ps(t1, fract));
}

// 2^x by the reference's cubic fit on each unit step; x within -64..64.
inline __m128 FastExp2(__m128 x) {
  __m128i k = _mm_cvttps_epi32(x);
  // Truncation goes toward zero, so a negative fraction needs a step down: -1.25 truncates to -1,
  // the all-ones mask adds -1, and k = -2 leaves f = 0.75.
  const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(k), x);
  k = _mm_add_epi32(k, _mm_castps_si128(above));  // minus one where truncation rounded up
  const __m128 whole = _mm_cvtepi32_ps(k);
  const __m128 f = _mm_sub_ps(x, whole);
  const __m128 one = _mm_set1_ps(1.0f);
  // The fit is 1 at f = 0 and 2 at f = 1, so neighbouring unit steps join. For x = -1.25 it gives
  // about 1.6863, and times 2^-2 about 0.4216.
  const __m128 fit =
      _mm_add_ps(_mm_mul_ps(f, _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, f), _mm_set1_ps(0.33977f)))), one);
  // Builds 2^k by writing the biased exponent directly; k within -64..64 keeps the field at
  // 63..191, well inside the normal range.
  const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, _mm_set1_epi32(127)), 23));
  return _mm_mul_ps(fit, scale);
}

// One register per channel, so the same lane of r, g and b forms one pixel.
struct RGB {
  __m128 r, g, b;
};

// f on the largest and smallest channel, the middle one at its relative
// place between them, with the reference's sorting network: the channel
// tags follow the values, so equal channels take the same roles.
template <typename F>
inline RGB HuePreserving(RGB p, __m128 epsilon, F&& f) {
  // With clip as f, (0.2, 1.4, 0.8) sorts to 1.4, 0.8, 0.2 with ratio 0.6 / 1.2 = 0.5; the ends
  // become 1 and 0.2, the middle 0.6, and the pixel (0.2, 1, 0.6).
  __m128 hi = p.r, mid = p.g, lo = p.b;
  __m128 tagHi = _mm_castsi128_ps(_mm_set1_epi32(0)), tagMid = _mm_castsi128_ps(_mm_set1_epi32(1)),
         tagLo = _mm_castsi128_ps(_mm_set1_epi32(2));
  const auto swap = [](__m128 cond, __m128& a, __m128& b, __m128& ta, __m128& tb) {
    const __m128 na = Select(cond, b, a), nb = Select(cond, a, b);
    const __m128 nta = Select(cond, tb, ta), ntb = Select(cond, ta, tb);
    a = na, b = nb, ta = nta, tb = ntb;
  };
  swap(_mm_cmplt_ps(hi, mid), hi, mid, tagHi, tagMid);
  swap(_mm_cmplt_ps(mid, lo), mid, lo, tagMid, tagLo);
  swap(_mm_cmplt_ps(hi, mid), hi, mid, tagHi, tagMid);
  const __m128 equal = _mm_cmpeq_ps(hi, lo);
  // The floor of epsilon keeps the divisor away from zero for gray pixels, whose outputs are all
  // replaced by loOut below.
  const __m128 ratio = _mm_div_ps(_mm_sub_ps(mid, lo), _mm_max_ps(_mm_sub_ps(hi, lo), epsilon));
  const __m128 hiOut = f(hi), loOut = f(lo);
  const __m128 midOut = Select(equal, loOut, _mm_add_ps(loOut, _mm_mul_ps(_mm_sub_ps(hiOut, loOut), ratio)));
  const __m128 hiPut = Select(equal, loOut, hiOut);
  const auto place = [&](int32_t tag) {
    const __m128 t = _mm_castsi128_ps(_mm_set1_epi32(tag));
    // Tags are compared as integers because the bit patterns 1 and 2 are denormal floats, which a
    // float comparison under denormals-are-zero would treat as equal to 0.
    const __m128 isHi = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(tagHi), _mm_castps_si128(t)));
    const __m128 isLo = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(tagLo), _mm_castps_si128(t)));
    return Select(isHi, hiPut, Select(isLo, loOut, midOut));
  };
  return {place(0), place(1), place(2)};
}

// Channels scaled by a table's gain on their luminance.
inline RGB LuminanceRatio(RGB p, const float* table, __m128 epsilon) {
  // Luminance is (r + 2g + b) / 4: (0.2, 0.4, 0.6) gives 0.4, and a table value of 0.6 there
  // scales each channel by 1.5. Above 1 the lookup is clamped but the divisor is not, so brighter
  // pixels are scaled down.
  const __m128 l = _mm_mul_ps(_mm_add_ps(_mm_add_ps(p.r, _mm_mul_ps(_mm_set1_ps(2.0f), p.g)), p.b), _mm_set1_ps(0.25f));
  // max(eps, l) keeps a NaN luminance as the reference's std::max(l, eps) does.
  const __m128 k = _mm_div_ps(TableAt(table, l), _mm_max_ps(epsilon, l));
  return {_mm_mul_ps(p.r, k), _mm_mul_ps(p.g, k), _mm_mul_ps(p.b, k)};
}

enum Form { kPlain, kCurves, kMasked };

template <Form form>
void ToneMapRGB(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                const wz_exposure_kernel_args& a, const float* mask, int32_t maskRowStep) {
  const uint32_t whole = cols & ~3u;
  if (whole > 0) {
    // The guard lives only in this block, so the caller's mode is back before the reference
    // handles the tail.
    wz_sse2_kernel_mode mode;
    const float F = a.rolloff, W = a.whiteClip, D = a.softGain;
    // The three black tables act as a set; if one is null, none is applied.
    const bool blacks = a.blackTables[0] && a.blackTables[1] && a.blackTables[2];
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), eps = _mm_set1_ps(a.epsilon);
    const __m128 gain = _mm_set1_ps(a.gain), fV = _mm_set1_ps(F), wV = _mm_set1_ps(W), dV = _mm_set1_ps(D);
    const __m128 dm1 = _mm_set1_ps(D - 1.0f);
    // F and W are divisors and must be nonzero when this runs. With F = 2 and W = 0.5, x = 0.5
    // gives fx = 1 and 0.5 * 3 / 2 = 0.75.
    const auto compress = [&](__m128 x) {
      const __m128 fx = _mm_mul_ps(fV, x);
      return _mm_div_ps(_mm_mul_ps(_mm_div_ps(fx, _mm_add_ps(fx, one)), _mm_add_ps(_mm_div_ps(fx, wV), one)), fV);
    };
    // With x as the second operand, a NaN passes through instead of becoming 1.
    const auto clip = [&](__m128 x) { return _mm_min_ps(one, x); };
    const auto rolloff = [t = a.rolloffTable](__m128 x) { return TableAt(t, x); };
    // Keeps 0 and 1 in place and lifts what lies between for D above 1: with D = 4, x = 0.5 gives
    // sqrt(1 / 1.75), about 0.756.
    const auto brighten = [&](__m128 x) {
      const __m128 x2 = _mm_mul_ps(x, x);
      return _mm_sqrt_ps(_mm_div_ps(_mm_mul_ps(x2, dV), _mm_add_ps(_mm_mul_ps(x2, dm1), one)));
    };
    for (uint32_t row = 0; row < rows; ++row) {
      float* pr = plane0 + ptrdiff_t(row) * rowStep;
      float* pg = plane1 + ptrdiff_t(row) * rowStep;
      float* pb = plane2 + ptrdiff_t(row) * rowStep;
      for (uint32_t c = 0; c < whole; c += 4) {
        __m128 g = gain;
        if constexpr (form == kMasked) {
          const __m128 m = _mm_loadu_ps(mask + ptrdiff_t(row) * maskRowStep + c);
          // Limiting the mask to -16..16 keeps the exponent, four times the mask, inside
          // FastExp2's range. A mask value of 0.25 doubles the gain.
          const __m128 clamped = _mm_min_ps(_mm_max_ps(m, _mm_set1_ps(-16.0f)), _mm_set1_ps(16.0f));
          // Zero and NaN samples leave the gain alone.
          const __m128 scaled = _mm_and_ps(_mm_cmpord_ps(m, m), _mm_cmpneq_ps(m, zero));
          g = Select(scaled, _mm_mul_ps(g, FastExp2(_mm_mul_ps(_mm_set1_ps(4.0f), clamped))), g);
        }
        RGB p = {_mm_mul_ps(_mm_loadu_ps(pr + c), g), _mm_mul_ps(_mm_loadu_ps(pg + c), g),
                 _mm_mul_ps(_mm_loadu_ps(pb + c), g)};
        if (form != kPlain && W < 1.0f) p = HuePreserving(p, eps, compress);
        const __m128 over = _mm_cmpgt_ps(_mm_max_ps(p.r, _mm_max_ps(p.g, p.b)), one);
        // The work is skipped if no lane exceeds 1. Otherwise the blend keeps the other lanes as
        // they were, since interpolating their middle channel again could change its last bits.
        if (_mm_movemask_ps(over)) {
          const RGB q = HuePreserving(p, eps, clip);
          p = {Select(over, q.r, p.r), Select(over, q.g, p.g), Select(over, q.b, p.b)};
        }
        if (F > 1.0f) p = HuePreserving(p, eps, rolloff);
        if (D > 1.0f) p = HuePreserving(p, eps, brighten);
        if constexpr (form != kPlain) {
          // The order matters, as each table reads the previous result. The white and lift tables
          // keep channel ratios, while the black tables work per channel and can change them.
          if (a.whiteTable) p = LuminanceRatio(p, a.whiteTable, eps);
          if (blacks)
            p = {TableAt(a.blackTables[0], p.r), TableAt(a.blackTables[1], p.g), TableAt(a.blackTables[2], p.b)};
          if (a.liftTable) {
            p = LuminanceRatio(p, a.liftTable, eps);
            // The lift scales by luminance, so a channel above the luminance can pass 1 and is
            // limited again here.
            p = {clip(p.r), clip(p.g), clip(p.b)};
          }
        }
        _mm_storeu_ps(pr + c, p.r);
        _mm_storeu_ps(pg + c, p.g);
        _mm_storeu_ps(pb + c, p.b);
      }
    }
  }
  if (whole == cols) return;
  // With cols = 10, whole is 8 and the reference gets 2 columns; the row step stays the same
  // because only the pointers move.
  const uint32_t tail = cols - whole;
  if constexpr (form == kPlain) RefToneMapRGB32(plane0 + whole, plane1 + whole, plane2 + whole, rows, tail, rowStep, a);
  if constexpr (form == kCurves)
    RefToneMapRGBCurves32(plane0 + whole, plane1 + whole, plane2 + whole, rows, tail, rowStep, a);
  if constexpr (form == kMasked)
    RefToneMapRGBMasked32(plane0 + whole, plane1 + whole, plane2 + whole, rows, tail, rowStep, a, mask + whole,
                          maskRowStep);
}

}  // namespace wz_exposure_sse2

void ToneMapRGB32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                       const wz_exposure_kernel_args& args) {
  // The null mask is not read, as only the kMasked form loads mask samples.
  wz_exposure_sse2::ToneMapRGB<wz_exposure_sse2::kPlain>(plane0, plane1, plane2, rows, cols, rowStep, args, nullptr, 0);
}

void ToneMapRGBCurves32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const wz_exposure_kernel_args& args) {
  wz_exposure_sse2::ToneMapRGB<wz_exposure_sse2::kCurves>(plane0, plane1, plane2, rows, cols, rowStep, args, nullptr,
                                                          0);
}

void ToneMapRGBMasked32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const wz_exposure_kernel_args& args, const float* mask, int32_t maskRowStep) {
  if (!mask) dng_throw_program_error("Bad exposureMaskPtr");
  wz_exposure_sse2::ToneMapRGB<wz_exposure_sse2::kMasked>(plane0, plane1, plane2, rows, cols, rowStep, args, mask,
                                                          maskRowStep);
}
