/*
 * Runs float RGB rows through a table indexed by hue, saturation and optionally value, four pixels
 * at a time. Both entry points check the map with Takes, run Apply on the largest multiple of four
 * pixels and leave the rest to the reference. Apply converts with ToHSV, finds a cell and fraction
 * on each axis with Cell, blends the entries at the cell's corners, changes the three components
 * and returns through ToRGB. The map without a value axis takes the same path with one value
 * plane.
 */
#include "raw/simd/wz_hue_sat_map_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "dng/foundation/dng_1d_table.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_hue_sat_map_sse2 {

inline __m128 Set(float v) { return _mm_set1_ps(v); }
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// x > 0 ? (x < hi ? x : hi) : 0, NaN to 0.
inline __m128 Pin(__m128 x, __m128 hi) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), hi); }

// For greys gap is 0 and the divisions give NaN or infinity; the mask any then turns hue and
// saturation into 0. Red wins a tie for the maximum, then green. With r = 1, g = 0.5, b = 0 the
// hue is 0.5 and saturation and value are 1.
void ToHSV(__m128 r, __m128 g, __m128 b, __m128& h, __m128& s, __m128& v) {
  v = _mm_max_ps(r, _mm_max_ps(g, b));
  const __m128 gap = _mm_sub_ps(v, _mm_min_ps(r, _mm_min_ps(g, b)));
  const __m128 any = _mm_cmpgt_ps(gap, _mm_setzero_ps());
  __m128 hr = _mm_div_ps(_mm_sub_ps(g, b), gap);
  hr = _mm_add_ps(hr, _mm_and_ps(_mm_cmplt_ps(hr, _mm_setzero_ps()), Set(6.0f)));
  const __m128 hg = _mm_add_ps(_mm_div_ps(_mm_sub_ps(b, r), gap), Set(2.0f));
  const __m128 hb = _mm_add_ps(_mm_div_ps(_mm_sub_ps(r, g), gap), Set(4.0f));
  h = _mm_and_ps(any, Select(_mm_cmpeq_ps(r, v), hr, Select(_mm_cmpeq_ps(g, v), hg, hb)));
  s = _mm_and_ps(any, _mm_div_ps(gap, v));
}

void ToRGB(__m128 h, __m128 s, __m128 v, __m128& r, __m128& g, __m128& b) {
  // Adding comes first: a tiny negative hue plus 6 can round to exactly 6, which the next line
  // takes back to 0. Only one turn is corrected each way, so h must lie from -6 to below 12.
  h = _mm_add_ps(h, _mm_and_ps(_mm_cmplt_ps(h, _mm_setzero_ps()), Set(6.0f)));
  h = _mm_sub_ps(h, _mm_and_ps(_mm_cmpge_ps(h, Set(6.0f)), Set(6.0f)));
  // The sextant; NaN takes sextant 0 (its fraction stays NaN).
  const __m128i i = _mm_andnot_si128(_mm_castps_si128(_mm_cmpunord_ps(h, h)), _mm_cvttps_epi32(h));
  // Hue 2.25 with s = 1 and v = 1 gives i = 2 and f = 0.25, hence p = 0 and t = 0.25, and the
  // selects pick 0, 1, 0.25.
  const __m128 f = _mm_sub_ps(h, _mm_cvtepi32_ps(i));
  const __m128 one = Set(1.0f);
  const __m128 p = _mm_mul_ps(v, _mm_sub_ps(one, s));
  const __m128 q = _mm_mul_ps(v, _mm_sub_ps(one, _mm_mul_ps(s, f)));
  const __m128 t = _mm_mul_ps(v, _mm_sub_ps(one, _mm_mul_ps(s, _mm_sub_ps(one, f))));
  const auto is = [&](int k) { return _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(k))); };
  const __m128 i0 = is(0), i1 = is(1), i2 = is(2), i3 = is(3), i4 = is(4);
  // Sextants 0..4 as the reference lists them, anything else as 5.
  r = Select(i0, v, Select(i1, q, Select(i2, p, Select(i3, p, Select(i4, t, v)))));
  g = Select(i0, t, Select(i1, v, Select(i2, v, Select(i3, q, Select(i4, p, p)))));
  b = Select(i0, p, Select(i1, p, Select(i2, t, Select(i3, v, Select(i4, v, q)))));
  const __m128 grey = _mm_cmpnle_ps(s, _mm_setzero_ps());  // false for NaN, as !(s > 0)
  r = Select(grey, r, v);
  g = Select(grey, g, v);
  b = Select(grey, b, v);
}

// Index and fraction of a pinned position over a cell range: index =
// min(trunc(x), last), fraction = x - index.
inline void Cell(__m128 x, float last, __m128i& index, __m128& fraction) {
  // The upper end falls in the last cell, not in one past it: with last = 3, position 4 gives
  // index 3 and fraction 1.
  const __m128 i = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(x)), Set(last));
  fraction = _mm_sub_ps(x, i);
  index = _mm_cvttps_epi32(i);
}

template <typename F>
inline __m128 PerLane(__m128 x, F f) {
  alignas(16) float t[4];
  _mm_store_ps(t, x);
  for (float& e : t) e = f(e);
  return _mm_load_ps(t);
}

void Apply(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues, uint32_t sats,
           uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode, float value) {
  const bool encoded = vals > 1 && encode && decode && !encode->IsEmpty() && !decode->IsEmpty();
  // Steps in floats. An entry takes four, saturation runs fastest, and each value plane holds hues
  // + 1 hue rows, since the last hue cell also reads the row after it. A single saturation gets
  // step 0, so both its corners read the same entry. For hues = 6 and sats = 5 the steps are 20,
  // 140 and 4.
  const uint32_t hueStep = sats * 4, valStep = (hues + 1) * hueStep, satStep = sats > 1 ? 4 : 0;
  const __m128 hueScale = Set(float(hues)), six = Set(6.0f), one = Set(1.0f);
  const __m128 satScale = Set(float(sats - 1)), valScale = Set(float(vals > 1 ? vals - 1 : 0));
  const float hueLast = float(hues - 1), satLast = float(sats > 1 ? sats - 2 : 0);
  const float valLast = float(vals > 1 ? vals - 2 : 0);
  const uint32_t corners = vals > 1 ? 8 : 4;
  for (uint32_t x = 0; x + 4 <= count; x += 4) {
    __m128 h, s, v;
    ToHSV(_mm_loadu_ps(r + x), _mm_loadu_ps(g + x), _mm_loadu_ps(b + x), h, s, v);
    __m128i h0, s0, v0 = _mm_setzero_si128();
    __m128 hf, sf, vf = _mm_setzero_ps();
    Cell(Pin(_mm_div_ps(_mm_mul_ps(h, hueScale), six), hueScale), hueLast, h0, hf);
    Cell(_mm_mul_ps(Pin(s, one), satScale), satLast, s0, sf);
    if (vals > 1) {
      // value scales only the position looked up, not the pixel's own v.
      __m128 at = Pin(_mm_mul_ps(v, Set(value)), one);
      if (encoded) at = PerLane(at, [encode](float e) { return encode->Interpolate(e); });
      Cell(_mm_mul_ps(Pin(at, one), valScale), valLast, v0, vf);
    }
    // Each lane's first corner.
    alignas(16) int32_t hi[4], si[4], vi[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(hi), h0);
    _mm_store_si128(reinterpret_cast<__m128i*>(si), s0);
    _mm_store_si128(reinterpret_cast<__m128i*>(vi), v0);
    const float* e0[4];
    for (int l = 0; l < 4; ++l)
      e0[l] =
          table + size_t(uint32_t(vi[l])) * valStep + size_t(uint32_t(hi[l])) * hueStep + size_t(uint32_t(si[l])) * 4;
    __m128 m0 = _mm_setzero_ps(), m1 = _mm_setzero_ps(), m2 = _mm_setzero_ps();
    for (uint32_t corner = 0; corner < corners; ++corner) {
      // Bits 1, 2 and 4 of corner choose the far side in hue, saturation and value, and the
      // weights add up to 1. With one value plane vf is 0, so its factor is 1.
      const __m128 w =
          _mm_mul_ps(_mm_mul_ps((corner & 1) ? hf : _mm_sub_ps(one, hf), (corner & 2) ? sf : _mm_sub_ps(one, sf)),
                     (corner & 4) ? vf : _mm_sub_ps(one, vf));
      const size_t offset = ((corner & 1) ? hueStep : 0) + ((corner & 2) ? satStep : 0) + ((corner & 4) ? valStep : 0);
      __m128 a = _mm_loadu_ps(e0[0] + offset), c = _mm_loadu_ps(e0[1] + offset);
      __m128 d = _mm_loadu_ps(e0[2] + offset), e = _mm_loadu_ps(e0[3] + offset);
      // Afterwards a, c and d hold the hue shifts, saturation factors and value factors of the
      // four pixels; the fourth float of an entry is not used.
      _MM_TRANSPOSE4_PS(a, c, d, e);
      m0 = _mm_add_ps(m0, _mm_mul_ps(w, a));
      m1 = _mm_add_ps(m1, _mm_mul_ps(w, c));
      m2 = _mm_add_ps(m2, _mm_mul_ps(w, d));
    }
    h = _mm_add_ps(h, m0);
    s = _mm_min_ps(_mm_mul_ps(s, m1), one);
    if (encoded) {
      // The value factor is applied in encoded form, and the product is pinned to 0..1 before
      // decoding.
      const __m128 e = _mm_mul_ps(PerLane(v, [encode](float t) { return encode->Interpolate(t); }), m2);
      v = PerLane(Pin(e, one), [decode](float t) { return decode->Interpolate(t); });
    } else {
      v = _mm_min_ps(_mm_mul_ps(v, m2), one);
    }
    __m128 ro, go, bo;
    ToRGB(h, s, v, ro, go, bo);
    _mm_storeu_ps(r + x, ro);
    _mm_storeu_ps(g + x, go);
    _mm_storeu_ps(b + x, bo);
  }
}

// The vector path's limits: the reference takes maps it would not.
inline bool Takes(uint32_t hues, uint32_t sats, uint32_t vals) {
  return hues >= 1 && sats >= 1 && vals >= 1 && hues < 32768 && sats < 32768 && vals < 32768;
}

}  // namespace wz_hue_sat_map_sse2

void ApplyHueSatMap32_SSE2(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                           uint32_t sats) {
  using namespace wz_hue_sat_map_sse2;
  if (!Takes(hues, sats, 1)) return RefApplyHueSatMap32(r, g, b, count, table, hues, sats);
  // For count = 10 Apply takes 8 pixels and the reference 2. The inner braces end the mode
  // object's lifetime before the reference runs.
  const uint32_t whole = count & ~3u;
  {
    wz_sse2_kernel_mode mode;
    Apply(r, g, b, whole, table, hues, sats, 1, nullptr, nullptr, 1.0f);
  }
  RefApplyHueSatMap32(r + whole, g + whole, b + whole, count - whole, table, hues, sats);
}

void ApplyHueSatMap3D32_SSE2(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                             uint32_t sats, uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode,
                             float value) {
  using namespace wz_hue_sat_map_sse2;
  if (!Takes(hues, sats, vals))
    return RefApplyHueSatMap3D32(r, g, b, count, table, hues, sats, vals, encode, decode, value);
  const uint32_t whole = count & ~3u;
  {
    wz_sse2_kernel_mode mode;
    Apply(r, g, b, whole, table, hues, sats, vals, encode, decode, value);
  }
  RefApplyHueSatMap3D32(r + whole, g + whole, b + whole, count - whole, table, hues, sats, vals, encode, decode, value);
}
