/*
 * Converts RGB planes to minimum, maximum, hue (0 to 6, with red at 0, green at 2 and blue at 4)
 * and range, changes colours in that form, and converts them back. Every entry point sets up its
 * constants, lists its planes and hands ForBlocks a lambda that works on four pixels. ForBlocks
 * loads and stores the planes around each lambda call, so a lambda must set every output, also
 * before an early return.
 */
#include "raw/simd/wz_hue_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_hue_sse2 {

inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// The standard library's min(a, b) and max(a, b), NaN operands included.
inline __m128 Min(__m128 a, __m128 b) { return _mm_min_ps(b, a); }
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(b, a); }
// x held to lo..hi, NaN to lo.
inline __m128 Clamp(__m128 x, __m128 lo, __m128 hi) { return _mm_min_ps(_mm_max_ps(x, lo), hi); }
inline __m128 Set(float v) { return _mm_set1_ps(v); }
// Rises from 0 at r = 0 to 1 at r = 1 and flattens out there: 0.5 gives 0.75.
inline __m128 Ease(__m128 r) { return _mm_mul_ps(r, _mm_sub_ps(Set(2.0f), r)); }
// (max - min) / max, 0 where max is 0.
inline __m128 Saturation(__m128 mn, __m128 mx) {
  const __m128 zero = _mm_cmpeq_ps(mx, _mm_setzero_ps());
  // Lanes with max 0 divide by 1 instead, and the mask then clears them.
  return _mm_andnot_ps(zero, _mm_div_ps(_mm_sub_ps(mx, mn), Select(zero, Set(1.0f), mx)));
}

// Runs block(in, out) over four pixels at a time of every row: in place on
// blocks that lie wholly inside the row when every plane has the first
// plane's 16-byte phase and the row steps keep it, through a copy for the
// rest, of which only the row's own samples are written back. The block
// receives every input before any output is stored, so an output may be an
// input plane.
template <size_t kIn, size_t kOut, typename Block>
void ForBlocks(const float* const (&in)[kIn], int32_t inStep, float* const (&out)[kOut], int32_t outStep, uint32_t rows,
               uint32_t cols, Block block) {
  wz_sse2_kernel_mode mode;
  const uintptr_t phase = reinterpret_cast<uintptr_t>(in[0]) & 15;
  bool aligned = phase % 4 == 0 && (rows <= 1 || (inStep % 4 == 0 && outStep % 4 == 0));
  for (const float* p : in) aligned = aligned && (reinterpret_cast<uintptr_t>(p) & 15) == phase;
  for (float* p : out) aligned = aligned && (reinterpret_cast<uintptr_t>(p) & 15) == phase;
  // Samples before the first boundary: phase 8 gives (16 - 8) / 4 = 2. Without a shared phase the
  // head is the whole row, so every pixel goes through the copy.
  uint32_t head = aligned ? uint32_t((16 - phase) & 15) / 4 : cols;
  if (head > cols) head = cols;
  for (uint32_t r = 0; r < rows; ++r) {
    const float* i[kIn];
    float* o[kOut];
    for (size_t k = 0; k < kIn; ++k) i[k] = in[k] + ptrdiff_t(r) * inStep;
    for (size_t k = 0; k < kOut; ++k) o[k] = out[k] + ptrdiff_t(r) * outStep;
    __m128 v[kIn], w[kOut];
    const auto partial = [&](uint32_t x, uint32_t n) {
      alignas(16) float t[kIn > kOut ? kIn : kOut][4];
      for (size_t k = 0; k < kIn; ++k) {
        // Lanes past n repeat the last real sample, so nothing beyond the row is read; their
        // results are dropped below.
        for (uint32_t j = 0; j < 4; ++j) t[k][j] = i[k][x + (j < n ? j : n - 1)];
        v[k] = _mm_load_ps(t[k]);
      }
      block(v, w);
      for (size_t k = 0; k < kOut; ++k) {
        _mm_store_ps(t[k], w[k]);
        for (uint32_t j = 0; j < n; ++j) o[k][x + j] = t[k][j];
      }
    };
    uint32_t x = 0;
    while (x < head) {
      const uint32_t n = head - x < 4 ? head - x : 4;
      partial(x, n);
      x += n;
    }
    for (; cols - x >= 4; x += 4) {
      for (size_t k = 0; k < kIn; ++k) v[k] = _mm_load_ps(i[k] + x);
      block(v, w);
      for (size_t k = 0; k < kOut; ++k) _mm_store_ps(o[k] + x, w[k]);
    }
    if (x < cols) partial(x, cols - x);
  }
}

// Linear interpolation in a table at four indices, i + 1 read too.
inline __m128 Lerp(const float* table, const int32_t (&i)[4], __m128 f) {
  const __m128 a = _mm_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
  const __m128 b = _mm_setr_ps(table[i[0] + 1], table[i[1] + 1], table[i[2] + 1], table[i[3] + 1]);
  return _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a)));
}

}  // namespace wz_hue_sse2

// The channels are sorted without branches, and the hue starts as the middle one's place between
// minimum and maximum, 0 to 1. Three reflections, in this order, then carry it to its sextant. For
// r = 0, g = 0.25, b = 1 it starts at 0.25: hiAbove gives 2 - 0.25 = 1.75, redLow gives 4 - 1.75 =
// 2.25, and g < b gives 6 - 2.25 = 3.75, just short of blue.
void ConvertRGBToHueRange32_SSE2(const float* r, const float* g, const float* b, float* minOut, float* maxOut,
                                 float* hueOut, float* rangeOut, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                 int32_t dstRowStep) {
  using namespace wz_hue_sse2;
  const __m128 two = Set(2.0f), four = Set(4.0f), six = Set(6.0f), tiny = Set(1.0f / 65536.0f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const float* in[3] = {r, g, b};
  float* out[4] = {minOut, maxOut, hueOut, rangeOut};
  ForBlocks(in, srcRowStep, out, dstRowStep, rows, cols, [&](const __m128(&v)[3], __m128(&o)[4]) {
    const __m128 lo = Min(v[1], v[2]), hi = Max(v[1], v[2]);
    const __m128 mn = Min(v[0], lo);
    const __m128 redLow = _mm_cmplt_ps(v[0], lo);
    const __m128 second = Select(redLow, lo, v[0]);
    const __m128 mx = Max(hi, second);
    const __m128 hiAbove = _mm_cmpgt_ps(hi, second);
    const __m128 mid = Select(hiAbove, second, hi);
    const __m128 d = _mm_sub_ps(mx, mn);
    // Below 2^-16 the range counts as grey, which keeps the division from
    // numbers that flush-to-zero has made meaningless.
    const __m128 grey = _mm_cmplt_ps(_mm_and_ps(d, absMask), tiny);
    // Grey lanes divide by 1 and are then cleared. The reflections still run on them, so their hue
    // comes out as 0, 2, 4 or 6.
    __m128 u = _mm_andnot_ps(grey, _mm_div_ps(_mm_sub_ps(mid, mn), Select(grey, Set(1.0f), d)));
    u = Select(hiAbove, _mm_sub_ps(two, u), u);
    u = Select(redLow, _mm_sub_ps(four, u), u);
    u = Select(_mm_cmplt_ps(v[1], v[2]), _mm_sub_ps(six, u), u);
    o[0] = mn;
    o[1] = mx;
    o[2] = u;
    o[3] = d;
  });
}

void ConvertHueRangeToRGB32_SSE2(const float* mn, const float* mx, const float* hue, float* r, float* g, float* b,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep) {
  using namespace wz_hue_sse2;
  const __m128 zero = _mm_setzero_ps(), one = Set(1.0f), two = Set(2.0f), three = Set(3.0f), four = Set(4.0f),
               six = Set(6.0f);
  const float* in[3] = {mn, mx, hue};
  float* out[3] = {r, g, b};
  ForBlocks(in, srcRowStep, out, dstRowStep, rows, cols, [&](const __m128(&v)[3], __m128(&o)[3]) {
    __m128 h = v[2];
    // Two subtractions bring a shifted hue back into one turn: 13 becomes 7, then 1. Exactly 6
    // stays and folds to 0 below, which is red as well.
    h = _mm_sub_ps(h, _mm_and_ps(_mm_cmpgt_ps(h, six), six));
    h = _mm_sub_ps(h, _mm_and_ps(_mm_cmpgt_ps(h, six), six));
    // A hue of 18 or more, or NaN, would leave the sextants.
    h = Clamp(h, zero, six);
    // Undoes the reflections of ConvertRGBToHueRange32_SSE2 in the opposite order and remembers in
    // f3, f2 and f1 which ones applied: 3.75 becomes 2.25, then 1.75, then 0.25.
    const __m128 f3 = _mm_cmpgt_ps(h, three);
    h = Select(f3, _mm_sub_ps(six, h), h);
    const __m128 f2 = _mm_cmpgt_ps(h, two);
    h = Select(f2, _mm_sub_ps(four, h), h);
    const __m128 f1 = _mm_cmpgt_ps(h, one);
    h = Select(f1, _mm_sub_ps(two, h), h);
    __m128 x = v[1], m = _mm_add_ps(v[0], _mm_mul_ps(_mm_sub_ps(v[1], v[0]), h)), y = v[0];
    const auto swap = [](__m128 mask, __m128& a, __m128& c) {
      const __m128 t = Select(mask, c, a);
      c = Select(mask, a, c);
      a = t;
    };
    // The swaps replay the folds from last to first. For minimum 0, maximum 1 and hue 3.75, the
    // triple 1, 0.25, 0 becomes 0.25, 1, 0, then 0, 1, 0.25, then 0, 0.25, 1 as red, green and
    // blue.
    swap(f1, x, m);
    swap(f2, x, y);
    swap(f3, y, m);
    o[0] = x;
    o[1] = m;
    o[2] = y;
  });
}

void AdjustHueSatLum32_SSE2(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                            int32_t rowStep, const float* tableA, const float* tableB, const float* tableC,
                            uint32_t size) {
  using namespace wz_hue_sse2;
  const __m128 zero = _mm_setzero_ps(), one = Set(1.0f), six = Set(6.0f);
  const __m128 perHue = Set(float(size) / 6.0f);
  const float* in[4] = {mn, mx, hue, range};
  float* out[3] = {mn, mx, hue};
  ForBlocks(in, rowStep, out, rowStep, rows, cols, [&](const __m128(&v)[4], __m128(&o)[3]) {
    o[0] = v[0];
    o[1] = v[1];
    o[2] = v[2];
    const __m128 coloured = _mm_cmpneq_ps(v[3], zero);
    if (!_mm_movemask_ps(coloured)) return;
    const __m128 t = _mm_mul_ps(Clamp(v[2], zero, six), perHue);
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(t));
    // With size = 12 a hue of 3 falls on entry 6. A hue of 6 gives index size, and Lerp also reads
    // the entry after it, so each table must hold size + 2 entries.
    for (int32_t& i : index) i = i < 0 ? 0 : (uint32_t(i) > size ? int32_t(size) : i);
    const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(index))));
    const __m128 a = Lerp(tableA, index, f), sat = Lerp(tableB, index, f), lum = Lerp(tableC, index, f);
    __m128 lo = v[0], hi = v[1];
    // Saturation: the range eased three times sets how much.
    const __m128 amount = _mm_mul_ps(Ease(Ease(Ease(v[3]))), sat);
    const __m128 saturate = _mm_cmpneq_ps(sat, zero);
    // Each pass multiplies x by 1 + amount * (1 - x), which leaves 0 and 1 in place: 0.5 with
    // amount 0.5 becomes 0.625, then about 0.742.
    for (int pass = 0; pass < 2; ++pass) {
      hi = Select(saturate, _mm_mul_ps(hi, _mm_add_ps(one, _mm_mul_ps(amount, _mm_sub_ps(one, hi)))), hi);
      lo = Select(saturate, _mm_mul_ps(lo, _mm_add_ps(one, _mm_mul_ps(amount, _mm_sub_ps(one, lo)))), lo);
    }
    // Luminance down: both ends towards their middle.
    const __m128 down = _mm_cmplt_ps(lum, zero);
    const __m128 mid = _mm_mul_ps(Set(0.5f), _mm_add_ps(hi, lo));
    // lum is negative where this is used, so lo rises and hi falls by the same distance: 0.2 and
    // 0.8 at -0.5 become 0.35 and 0.65, and at -1 both reach the middle.
    const __m128 loDown = _mm_add_ps(lo, _mm_mul_ps(lum, _mm_sub_ps(lo, mid)));
    const __m128 hiDown = _mm_add_ps(hi, _mm_mul_ps(lum, _mm_sub_ps(hi, mid)));
    // Luminance up: min raised, less so for dark and saturated colours.
    const __m128 s = Saturation(lo, hi);
    // g is 1 from hi = 1/16 up and weakens the change below that: hi = 1/32 gives 0.75.
    const __m128 g = Ease(_mm_min_ps(_mm_mul_ps(Set(16.0f), hi), one));
    const __m128 d =
        _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, lo), _mm_mul_ps(Set(0.8333333f), lum)), g),
                                   _mm_sub_ps(one, s)));
    const __m128 loUp = _mm_sub_ps(hi, _mm_mul_ps(hi, _mm_div_ps(s, d)));
    const __m128 up = _mm_cmpgt_ps(lum, zero);
    lo = Select(down, loDown, Select(up, loUp, lo));
    hi = Select(down, hiDown, hi);
    // Grey pixels keep all three.
    o[0] = Select(coloured, lo, v[0]);
    o[1] = Select(coloured, hi, v[1]);
    // tableA holds the new hue itself, not a shift to add.
    o[2] = Select(coloured, a, v[2]);
  });
}

void IncreaseSaturation32_SSE2(float* mn, float* mx, const float* hue, uint32_t rows, uint32_t cols, int32_t rowStep,
                               float amount) {
  using namespace wz_hue_sse2;
  const __m128 zero = _mm_setzero_ps(), one = Set(1.0f), six = Set(6.0f), x = Set(amount);
  const float* in[3] = {mn, mx, hue};
  float* out[2] = {mn, mx};
  ForBlocks(in, rowStep, out, rowStep, rows, cols, [&](const __m128(&v)[3], __m128(&o)[2]) {
    const __m128 lo = v[0], hi = v[1];
    const __m128 coloured = _mm_cmpneq_ps(hi, lo);
    o[0] = lo;
    o[1] = hi;
    if (!_mm_movemask_ps(coloured)) return;
    // Moving the hue by one keeps the range around red unbroken: 5.5 becomes 6.5 and wraps to 0.5.
    // In terms of the original hue, h below is 1 from 0 to 0.5 and falls to 0 at 5 on one side and
    // at 0.75 on the other.
    __m128 m = _mm_add_ps(v[2], one);
    m = Select(_mm_cmpge_ps(m, six), _mm_sub_ps(m, six), m);
    // Reds to oranges (skin) take less.
    const __m128 h = _mm_min_ps(Clamp(m, zero, one),
                                Clamp(_mm_sub_ps(one, _mm_mul_ps(Set(4.0f), _mm_sub_ps(m, Set(1.5f)))), zero, one));
    const __m128 s = Saturation(lo, hi);
    const __m128 i = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, s)), h);
    // i = 0 leaves the amount as it is and i = 1 squares it, so 0.5 acts as 0.25 on weakly
    // saturated skin hues.
    const __m128 j = _mm_mul_ps(x, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(x, i), one), i));
    const __m128 l =
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(Set(0.8333333f), _mm_mul_ps(Set(0.40476188f), i)), j), _mm_sub_ps(one, lo));
    const __m128 ob = Ease(_mm_min_ps(_mm_mul_ps(Set(16.0f), hi), one));
    const __m128 lift =
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Set(0.25f), Ease(_mm_mul_ps(s, _mm_sub_ps(one, s)))), j), ob),
                   _mm_sub_ps(one, hi));
    const __m128 p = _mm_mul_ps(hi, _mm_add_ps(one, lift));
    const __m128 below =
        _mm_div_ps(_mm_mul_ps(p, s), _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, s), ob), l)));
    // With l = 0 the minimum becomes p * (1 - s), which keeps the saturation; a larger l shrinks
    // the divisor in below and so lowers the minimum.
    o[0] = Select(coloured, _mm_sub_ps(p, below), lo);
    o[1] = Select(coloured, p, hi);
  });
}

void DecreaseSaturation32_SSE2(float* mn, float* mx, uint32_t rows, uint32_t cols, int32_t rowStep, float amount) {
  using namespace wz_hue_sse2;
  // d turns a negative amount into a positive strength. At d = 0 both planes keep their values,
  // apart from rounding.
  const __m128 one = Set(1.0f), d = Set(-amount), half = Set(0.5f);
  const float* in[2] = {mn, mx};
  float* out[2] = {mn, mx};
  ForBlocks(in, rowStep, out, rowStep, rows, cols, [&](const __m128(&v)[2], __m128(&o)[2]) {
    const __m128 lo = v[0], hi = v[1];
    const __m128 coloured = _mm_cmpneq_ps(hi, lo);
    o[0] = lo;
    o[1] = hi;
    if (!_mm_movemask_ps(coloured)) return;
    const __m128 s = Saturation(lo, hi);
    const __m128 m = Ease(_mm_min_ps(_mm_mul_ps(Set(16.0f), hi), one));
    const __m128 p =
        _mm_mul_ps(hi, _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Ease(_mm_mul_ps(s, _mm_sub_ps(one, s))), d), m),
                                                  _mm_sub_ps(one, hi))));
    // The share of the saturation that stays, before the last factor below. For d = 1, s = 0.5 and
    // hi of at least 1/16 it is 0.5 * 0.75 = 0.375, and the new saturation is 0.5 * 0.375 * 0.75,
    // about 0.14.
    const __m128 keep = _mm_sub_ps(
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(d, s), _mm_add_ps(_mm_mul_ps(half, s), half)), m), one), d);
    const __m128 newLo =
        _mm_sub_ps(p, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(p, s), keep), _mm_sub_ps(one, _mm_mul_ps(Set(0.25f), d))));
    o[0] = Select(coloured, newLo, lo);
    o[1] = Select(coloured, p, hi);
  });
}
