/*
 * Spreads a coarse mask grid over a full-size image with weights that follow a guide, and rescales
 * red, green and blue so that their luminance follows a tone curve steered by such a mask. The two
 * mapping functions share one path: luminance, its log2, NewLuminance, then a common factor for
 * the three channels. They differ in where the controls come from, one set for the whole image or
 * values built per pixel from optional local planes. Each function handles columns in fours and
 * gives the remaining columns of all rows to the reference in one call, with the column-based
 * pointers moved along.
 */
#include "raw/simd/wz_tone_map_kernels_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_tone_map_sse2 {

// The window's first index and the phase of a grid position, as the
// reference forms them.
inline void Place(float x, int32_t& first, int32_t& phase) {
  const float f = std::floor(x);
  first = int32_t(f) - 1;
  // A position of 5.4 gives first index 4 and phase 12. For a tiny negative x the difference x - f
  // can round to 1.0, which would give phase 32, hence the limit of 31.
  phase = std::min(int32_t((x - f) * 32.0f), 31);
}

// std::max(x, lo) and std::min(x, hi) with their NaN behaviour: the
// instruction returns its second operand when either is NaN.
inline __m128 Max(__m128 x, __m128 lo) { return _mm_max_ps(lo, x); }
inline __m128 Min(__m128 x, __m128 hi) { return _mm_min_ps(hi, x); }
// A NaN in v passes through both steps and stays NaN.
inline __m128 Clamp(__m128 v, float lo, float hi) { return Min(Max(v, _mm_set1_ps(lo)), _mm_set1_ps(hi)); }
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128 Abs(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
inline __m128 Pow8(__m128 x) {
  const __m128 x2 = _mm_mul_ps(x, x), x4 = _mm_mul_ps(x2, x2);
  return _mm_mul_ps(x4, x4);
}
template <typename F>
inline __m128 PerLane(__m128 x, F&& f) {
  // SSE2 has no log2 or exp2, so such functions run on the four lanes one after another through
  // this buffer.
  alignas(16) float v[4];
  _mm_store_ps(v, x);
  for (float& e : v) e = f(e);
  return _mm_load_ps(v);
}

inline float SignedChange(float a) {
  if (!(a == a) || a == 0.0f) return 0.0f;
  // The result is odd in a and stays strictly between -1 and 1: 1 gives 0.5, 2 gives 0.75 and -1
  // gives -0.5. NaN has already been turned into no change.
  a = std::min(std::max(a, -16.0f), 16.0f);
  return a < 0.0f ? std::exp2(a) - 1.0f : 1.0f - std::exp2(-a);
}

inline __m128 LogLuminance(__m128 y, float epsilon) {
  // Negative luminance counts as 0 and infinity as 2^120, so the logarithm stays finite as long as
  // epsilon is positive.
  const __m128 c = Clamp(y, 0.0f, 0x1p120f);
  return PerLane(_mm_add_ps(c, _mm_set1_ps(epsilon)), [](float x) { return std::log2(x); });
}

inline __m128 Line(const wz_line32& line, __m128 x) {
  return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(line.slope), x), _mm_set1_ps(line.intercept));
}

// The new luminance for log luminances L and mask values m, as the
// reference's, lane by lane.
__m128 NewLuminance(__m128 L, __m128 m, __m128 s, __m128 h, __m128 clarity, __m128 amount,
                    const wz_tone_map_kernel_args& a) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
  // The pivot picks one of two straight lines, both for the target t and for the position p. A NaN
  // luminance fails the comparison and takes the upper pair.
  const __m128 low = _mm_cmple_ps(L, _mm_set1_ps(a.pivot));
  const __m128 t = Select(low, Line(a.black, L), Line(a.white, L));
  const __m128 p = Clamp(Select(low, Line(a.positionLow, L), Line(a.positionHigh, L)), 0.0f, 1.0f);
  // Contrast about the target: a pixel whose L + m lies above t gets a positive c and is pushed
  // up, one below is pushed down.
  const __m128 c = _mm_mul_ps(clarity, _mm_sub_ps(_mm_add_ps(L, m), t));
  const __m128 q = _mm_sub_ps(one, p);
  // A positive shadow setting loses up to half its effect as p nears 0. The eighth power keeps
  // this close to the end: at p = 0.5 the weight is still about 0.998.
  const __m128 ws = Select(_mm_cmpgt_ps(s, zero), _mm_sub_ps(one, _mm_mul_ps(half, Pow8(q))), one);
  // The headroom is the same for all lanes, so it is tested once, and the highlight weight drops
  // below 1 just where h is negative.
  const __m128 whOn = a.headroom > 0.0f ? _mm_cmplt_ps(h, zero) : zero;
  const __m128 wh = Select(whOn, _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(0.5f * a.headroom), Pow8(p))), one);
  // The change is a sum of four terms. The darkening part of the contrast fades out as p reaches 1
  // and, further down, the brightening part fades out as p reaches 0. Positive mask values answer
  // to s and negative ones to h.
  __m128 delta = _mm_mul_ps(Min(c, zero), _mm_sub_ps(one, Pow8(p)));
  delta = _mm_add_ps(delta, _mm_mul_ps(ws, _mm_add_ps(_mm_mul_ps(Clamp(s, -1.0f, 1.0f), Max(m, zero)),
                                                      _mm_mul_ps(_mm_mul_ps(Abs(s), q), amount))));
  const __m128 minusH = _mm_xor_ps(h, _mm_set1_ps(-0.0f));
  delta = _mm_add_ps(delta, _mm_mul_ps(wh, _mm_add_ps(_mm_mul_ps(Clamp(minusH, -1.0f, 1.0f), Min(m, zero)),
                                                      _mm_mul_ps(_mm_mul_ps(Abs(h), p), amount))));
  delta = _mm_add_ps(delta, _mm_mul_ps(Max(c, zero), _mm_sub_ps(one, Pow8(q))));
  const __m128 twice = _mm_mul_ps(two, delta);
  // Brightening is eased off once L + 2 delta would pass 0, that is luminance 1. With delta = 0.5
  // and L = -0.5, w is 0.5 and delta shrinks to 0.375, so the result stays below 0; from L = 0
  // upwards nothing is added.
  const __m128 brighter = _mm_and_ps(_mm_cmpgt_ps(delta, zero), _mm_cmpgt_ps(L, _mm_sub_ps(zero, twice)));
  // Where delta is 0 this divides by zero, but both masks are false there and the quotient is
  // dropped.
  const __m128 wUp = Clamp(_mm_div_ps(_mm_add_ps(L, twice), twice), 0.0f, 1.0f);
  // The mirror image at the dark end, with logEpsilon as the limit. For logEpsilon = -10, delta =
  // -1 and L = -9, e is -8, w is 0.5 and the result is -9.75, still above the limit.
  const __m128 e = _mm_sub_ps(_mm_set1_ps(a.logEpsilon), twice);
  const __m128 darker = _mm_and_ps(_mm_cmplt_ps(delta, zero), _mm_cmplt_ps(L, e));
  const __m128 wDown = Clamp(_mm_div_ps(_mm_sub_ps(L, e), twice), 0.0f, 1.0f);
  const __m128 w = Select(brighter, wUp, wDown);
  delta = Select(_mm_or_ps(brighter, darker), _mm_mul_ps(delta, _mm_sub_ps(one, _mm_mul_ps(w, w))), delta);
  // The limits keep exp2 finite.
  const __m128 l2 = Clamp(_mm_add_ps(L, delta), -120.0f, 120.0f);
  const __m128 n = PerLane(l2, [](float x) { return std::exp2(x); });
  // Takes off the epsilon that LogLuminance added, so an unchanged L gives back the old luminance
  // up to rounding.
  return Max(_mm_sub_ps(n, _mm_set1_ps(a.epsilon)), zero);
}

inline __m128 Luminance(__m128 r, __m128 g, __m128 b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.3f), r), _mm_mul_ps(_mm_set1_ps(0.59f), g)),
                    _mm_mul_ps(_mm_set1_ps(0.11f), b));
}

inline __m128 LocalChange(const float* plane, int32_t step, uint32_t row, uint32_t col) {
  // A null plane means no local change for that control, so callers can pass any subset of the
  // three.
  if (!plane) return _mm_setzero_ps();
  return PerLane(_mm_loadu_ps(plane + ptrdiff_t(row) * step + col), SignedChange);
}

}  // namespace wz_tone_map_sse2

void UpsampleEdgeAware32_SSE2(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                              int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                              const float* rowMap, const float* colMap, const float* weights, float floor) {
  using wz_tone_map_sse2::Place;
  const uint32_t whole = cols & ~3u;
  if (whole > 0) {
    wz_sse2_kernel_mode mode;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k = _mm_set1_ps(0.05f);
    const __m128 floorV = _mm_set1_ps(floor);
    for (uint32_t row = 0; row < rows; ++row) {
      int32_t i0, pv;
      Place(rowMap[row], i0, pv);
      const float* guide = logFull + ptrdiff_t(row) * logFullStep;
      float* out = dst + ptrdiff_t(row) * dstStep;
      for (uint32_t col = 0; col < whole; col += 4) {
        int32_t j0[4], pu[4];
        // The four columns may fall in different grid cells and phases, so each lane has its own
        // window start. A window runs from one sample before the floor of the position to two
        // after it, and the grids must be readable that far at their edges.
        for (int l = 0; l < 4; ++l) Place(colMap[col + uint32_t(l)], j0[l], pu[l]);
        const __m128 centre = _mm_loadu_ps(guide + col);
        __m128 sum = zero, weight = zero;
        for (int32_t di = 0; di < 4; ++di) {
          const ptrdiff_t line = ptrdiff_t(i0 + di) * maskStep;
          // The table holds 32 phases of four tap weights, one phase after another.
          const __m128 wv = _mm_set1_ps(weights[pv * 4 + di]);
          for (int32_t dj = 0; dj < 4; ++dj) {
            const auto gather = [&](const float* plane) {
              return _mm_setr_ps(plane[line + j0[0] + dj], plane[line + j0[1] + dj], plane[line + j0[2] + dj],
                                 plane[line + j0[3] + dj]);
            };
            const __m128 wu = _mm_setr_ps(weights[pu[0] * 4 + dj], weights[pu[1] * 4 + dj], weights[pu[2] * 4 + dj],
                                          weights[pu[3] * 4 + dj]);
            const __m128 d = _mm_sub_ps(gather(logGrid), centre);
            // Closeness in log luminance, raised to the fourth power below: a difference of 2
            // gives 0.8 and then 0.4096, and from about 4.47 on it is 0. The constant must be the
            // second operand, so that a NaN difference gives 0 too.
            const __m128 t = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(k, d), d)), zero);
            const __m128 t2 = _mm_mul_ps(t, t);
            // The floor keeps distant grid samples in the mean with a small share, so a pixel
            // unlike all its neighbours still gets a mask value when the floor is positive.
            const __m128 w = _mm_mul_ps(_mm_mul_ps(wv, wu), _mm_max_ps(floorV, _mm_mul_ps(t2, t2)));
            sum = _mm_add_ps(sum, _mm_mul_ps(w, gather(maskGrid)));
            weight = _mm_add_ps(weight, w);
          }
        }
        // Lanes whose weights do not add up to more than 0 store the guide sample and discard the
        // quotient.
        const __m128 some = _mm_cmpgt_ps(weight, zero);
        _mm_storeu_ps(out + col, _mm_or_ps(_mm_and_ps(some, _mm_div_ps(sum, weight)), _mm_andnot_ps(some, centre)));
      }
    }
  }
  // The column map moves along with the output, but the grids do not, since the map holds
  // positions within them.
  if (whole < cols)
    RefEdgeAwareUpsample32(maskGrid, logGrid, maskStep, logFull + whole, logFullStep, dst + whole, dstStep, rows,
                           cols - whole, rowMap, colMap + whole, weights, floor);
}

void MapLogTone32_SSE2(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                       uint32_t rows, uint32_t cols, const wz_tone_map_kernel_args& a) {
  using namespace wz_tone_map_sse2;
  const uint32_t whole = cols & ~3u;
  if (whole > 0) {
    wz_sse2_kernel_mode mode;
    const __m128 s = _mm_set1_ps(a.shadows), h = _mm_set1_ps(a.highlights), clarity = _mm_set1_ps(a.clarity);
    const __m128 amount = _mm_set1_ps(a.amount), flare = _mm_set1_ps(a.flareEpsilon);
    for (uint32_t row = 0; row < rows; ++row) {
      float* pr = r + ptrdiff_t(row) * rowStep;
      float* pg = g + ptrdiff_t(row) * rowStep;
      float* pb = b + ptrdiff_t(row) * rowStep;
      const float* pm = mask + ptrdiff_t(row) * maskStep;
      for (uint32_t col = 0; col < whole; col += 4) {
        const __m128 vr = _mm_loadu_ps(pr + col), vg = _mm_loadu_ps(pg + col), vb = _mm_loadu_ps(pb + col);
        const __m128 y = Luminance(vr, vg, vb);
        const __m128 n = NewLuminance(LogLuminance(y, a.epsilon), _mm_loadu_ps(pm + col), s, h, clarity, amount, a);
        // One factor for all three channels keeps their proportions. The lower bound on the
        // divisor stops very dark pixels from getting a huge factor.
        const __m128 k = _mm_div_ps(n, Max(y, flare));
        _mm_storeu_ps(pr + col, _mm_mul_ps(vr, k));
        _mm_storeu_ps(pg + col, _mm_mul_ps(vg, k));
        _mm_storeu_ps(pb + col, _mm_mul_ps(vb, k));
      }
    }
  }
  if (whole < cols)
    RefToneMap32(r + whole, g + whole, b + whole, rowStep, mask + whole, maskStep, rows, cols - whole, a);
}

void MapLogToneMasked32_SSE2(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                             const float* localShadows, int32_t shadowsStep, const float* localHighlights,
                             int32_t highlightsStep, const float* localClarity, int32_t clarityStep, uint32_t rows,
                             uint32_t cols, const wz_tone_map_kernel_args& a) {
  using namespace wz_tone_map_sse2;
  const uint32_t whole = cols & ~3u;
  if (whole > 0) {
    wz_sse2_kernel_mode mode;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 flare = _mm_set1_ps(a.flareEpsilon);
    for (uint32_t row = 0; row < rows; ++row) {
      float* pr = r + ptrdiff_t(row) * rowStep;
      float* pg = g + ptrdiff_t(row) * rowStep;
      float* pb = b + ptrdiff_t(row) * rowStep;
      const float* pm = mask + ptrdiff_t(row) * maskStep;
      for (uint32_t col = 0; col < whole; col += 4) {
        // A local change adds less than 2 either way to the setting for the whole image.
        const __m128 s =
            _mm_add_ps(_mm_set1_ps(a.shadows), _mm_mul_ps(two, LocalChange(localShadows, shadowsStep, row, col)));
        const __m128 h = _mm_add_ps(_mm_set1_ps(a.highlights),
                                    _mm_mul_ps(two, LocalChange(localHighlights, highlightsStep, row, col)));
        const __m128 plainClarity =
            _mm_add_ps(_mm_set1_ps(a.clarity), _mm_mul_ps(two, LocalChange(localClarity, clarityStep, row, col)));
        // Doubles clarity where s does not exceed h and tapers to 1 as s - h grows to 2: s = 1 and
        // h = -1 give 1, equal values give 2.
        const __m128 balance = Clamp(_mm_sub_ps(two, _mm_mul_ps(_mm_sub_ps(s, h), _mm_set1_ps(0.5f))), 1.0f, 2.0f);
        const __m128 clarity = _mm_mul_ps(Max(plainClarity, zero), balance);
        // The quotient runs from -2 to 2: equal positive settings give 2, opposite ones cancel to
        // 0. The bound by flare covers both being 0.
        const __m128 amount =
            _mm_mul_ps(_mm_div_ps(_mm_add_ps(s, h), Max(Max(Abs(s), Abs(h)), flare)), _mm_set1_ps(a.amount));
        const __m128 vr = _mm_loadu_ps(pr + col), vg = _mm_loadu_ps(pg + col), vb = _mm_loadu_ps(pb + col);
        const __m128 y = Luminance(vr, vg, vb);
        const __m128 n = NewLuminance(LogLuminance(y, a.epsilon), _mm_loadu_ps(pm + col), s, h, clarity, amount, a);
        // Writes the new luminance itself, limited to 1, to all three planes instead of scaling
        // the colours.
        if (a.toneMapOnly) {
          const __m128 grey = Min(n, one);
          _mm_storeu_ps(pr + col, grey);
          _mm_storeu_ps(pg + col, grey);
          _mm_storeu_ps(pb + col, grey);
          continue;
        }
        const __m128 k = _mm_div_ps(n, Max(y, flare));
        _mm_storeu_ps(pr + col, Max(_mm_mul_ps(vr, k), zero));
        _mm_storeu_ps(pg + col, Max(_mm_mul_ps(vg, k), zero));
        _mm_storeu_ps(pb + col, Max(_mm_mul_ps(vb, k), zero));
      }
    }
  }
  if (whole == cols) return;
  // An absent plane has to stay null; adding an offset to it would make it look present to the
  // reference.
  const auto shifted = [whole](const float* plane) { return plane ? plane + whole : nullptr; };
  RefToneMapMasked32(r + whole, g + whole, b + whole, rowStep, mask + whole, maskStep, shifted(localShadows),
                     shadowsStep, shifted(localHighlights), highlightsStep, shifted(localClarity), clarityStep, rows,
                     cols - whole, a);
}
