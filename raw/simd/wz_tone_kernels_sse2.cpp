/*
 * Remaps three offset-signed 16-bit planes in place, either through a tone table that keeps the
 * order of a pixel's channels or into and out of a luma and two chroma planes. The three entry
 * points build their constants once and hand ForRows two callbacks, one for a block of eight
 * pixels and one for the rest of the row. Each block loads all three planes before its first
 * store, because every output depends on more than one input plane. The work widens to 32-bit
 * lanes, or to double for the tone division, and narrows again with a signed saturating pack.
 */
#include "raw/simd/wz_tone_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_reference_kernels.h"

namespace wz_tone_sse2 {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Per row: `block(offset)` for each run of eight pixels, `reference(offset,
// n)` for the rest.
template <typename Block, typename Reference>
void ForRows(uint32_t rows, uint32_t cols, int32_t rowStep, Block block, Reference reference) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t row = ptrdiff_t(r) * rowStep;
    uint32_t x = 0;
    // Written as cols - x so that the unsigned arithmetic cannot wrap: x never passes cols. With
    // 19 columns the blocks start at 0 and 8, and the reference gets 3 pixels at 16.
    for (; cols - x >= 8; x += 8) block(row + ptrdiff_t(x));
    if (x < cols) reference(row + ptrdiff_t(x), cols - x);
  }
}

// Four lanes of y0 + round((y2 - y0) (x1 - x0) / (x2 - x0)), halves away from
// zero, all unsigned values below 65536: the quotient of integers below 2^53
// by a divisor below 65536 lies 1/65536 or more from the next integer, so the
// truncated double quotient is the integer one.
inline __m128i Middle4(__m128i x0, __m128i x1, __m128i x2, __m128i y0, __m128i y2) {
  // The division works on the magnitude of y2 - y0 and the sign is put back at the end, so falling
  // curves round like rising ones. For x = 100, 150, 300 and y0 = 1000, y2 = 2001 the quotient is
  // (1001 x 50 + 100) / 200, cut to 250, giving 1250; with y0 and y2 swapped it gives 2001 - 250 =
  // 1751.
  const __m128i d = _mm_sub_epi32(y2, y0), sign = _mm_srai_epi32(d, 31);
  const __m128i ad = _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
  const __m128i t = _mm_sub_epi32(x1, x0), den = _mm_sub_epi32(x2, x0), half = _mm_srli_epi32(den, 1);
  const __m128d one = _mm_set1_pd(1.0);
  const auto quotient = [&](__m128i a, __m128i b, __m128i h, __m128i n) {
    const __m128d num = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(a), _mm_cvtepi32_pd(b)), _mm_cvtepi32_pd(h));
    // A pixel with three equal channels has a divisor of 0; raising it to 1 makes the quotient 0
    // instead of 0/0.
    return _mm_cvttpd_epi32(_mm_div_pd(num, _mm_max_pd(_mm_cvtepi32_pd(n), one)));
  };
  const __m128i qLo = quotient(ad, t, half, den);
  // The conversion to double reads just the two low lanes, so 0xEE brings the two high ones down
  // for the second half.
  const __m128i qHi = quotient(_mm_shuffle_epi32(ad, 0xEE), _mm_shuffle_epi32(t, 0xEE), _mm_shuffle_epi32(half, 0xEE),
                               _mm_shuffle_epi32(den, 0xEE));
  const __m128i q = _mm_unpacklo_epi64(qLo, qHi);
  return _mm_add_epi32(y0, _mm_sub_epi32(_mm_xor_si128(q, sign), sign));
}

}  // namespace wz_tone_sse2

void ApplyRGBToneS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const uint16_t* table) {
  using namespace wz_tone_sse2;
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000)), zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi32(32768);
  ForRows(
      rows, cols, rowStep,
      [&](ptrdiff_t at) {
        const __m128i a = Load(plane0 + at), b = Load(plane1 + at), c = Load(plane2 + at);
        // Signed order on offset samples is the same as unsigned order on the true values, so the
        // minimum and maximum need no flip first.
        const __m128i lo = _mm_min_epi16(_mm_min_epi16(a, b), c), hi = _mm_max_epi16(_mm_max_epi16(a, b), c);
        // The sum wraps in 16 bits, and the middle value fits.
        const __m128i mid = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(a, b), c), lo), hi);
        alignas(16) uint16_t l[8], h[8], cl[8], ch[8];
        // Flipping the top bit turns -32768..32767 into 0..65535, the index into the table, which
        // must therefore hold 65536 entries. Just the lowest and highest channels are looked up;
        // the middle one is interpolated between their results.
        _mm_store_si128(reinterpret_cast<__m128i*>(l), _mm_xor_si128(lo, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(h), _mm_xor_si128(hi, flip));
        for (int i = 0; i < 8; ++i) {
          cl[i] = table[l[i]];
          ch[i] = table[h[i]];
        }
        const __m128i y0 = _mm_load_si128(reinterpret_cast<const __m128i*>(cl));
        const __m128i y2 = _mm_load_si128(reinterpret_cast<const __m128i*>(ch));
        const __m128i ul = _mm_xor_si128(lo, flip), um = _mm_xor_si128(mid, flip), uh = _mm_xor_si128(hi, flip);
        const __m128i m0 =
            Middle4(_mm_unpacklo_epi16(ul, zero), _mm_unpacklo_epi16(um, zero), _mm_unpacklo_epi16(uh, zero),
                    _mm_unpacklo_epi16(y0, zero), _mm_unpacklo_epi16(y2, zero));
        const __m128i m1 =
            Middle4(_mm_unpackhi_epi16(ul, zero), _mm_unpackhi_epi16(um, zero), _mm_unpackhi_epi16(uh, zero),
                    _mm_unpackhi_epi16(y0, zero), _mm_unpackhi_epi16(y2, zero));
        // SSE2 narrows 32-bit lanes with signed saturation only. The middle value lies between y0
        // and y2, so taking off 32768 first puts it in the signed range and nothing is clipped.
        const __m128i y1 = _mm_packs_epi32(_mm_sub_epi32(m0, offset), _mm_sub_epi32(m1, offset));
        const __m128i s0 = _mm_xor_si128(y0, flip), s2 = _mm_xor_si128(y2, flip);
        // Equal to lo first, then to hi: ties take the end they equal.
        const auto pick = [&](__m128i v) {
          return Select(_mm_cmpeq_epi16(v, lo), s0, Select(_mm_cmpeq_epi16(v, hi), s2, y1));
        };
        Store(plane0 + at, pick(a));
        Store(plane1 + at, pick(b));
        Store(plane2 + at, pick(c));
      },
      [&](ptrdiff_t at, uint32_t n) {
        RefApplyRGBToneS16(plane0 + at, plane1 + at, plane2 + at, 1, n, rowStep, table);
      });
}

void ConvertRGBtoYCCS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                             int32_t rowStep, int32_t c1, int32_t c2) {
  using namespace wz_tone_sse2;
  // The chroma step needs both k and -k as signed 16-bit factors, which rules out -32768 as well
  // as anything wider.
  if (c1 < -32767 || c1 > 32767 || c2 < -32767 || c2 > 32767)
    return RefConvertRGBtoYCCS16(plane0, plane1, plane2, rows, cols, rowStep, c1, c2);
  // The weights add up to 1024, so the samples' offset passes through unchanged and y lies between
  // r and g. Blue takes no part. For r = 100 and g = 200, (29500 + 145800 + 512) >> 10 is 171.
  const __m128i luma = _mm_set1_epi32(295 | (729 << 16)), round10 = _mm_set1_epi32(512);
  const __m128i k1 = _mm_set1_epi32(int32_t((uint32_t(c1) & 0xFFFF) | (uint32_t(-c1) << 16)));
  const __m128i k2 = _mm_set1_epi32(int32_t((uint32_t(c2) & 0xFFFF) | (uint32_t(-c2) << 16)));
  const __m128i round12 = _mm_set1_epi32(2048), flip = _mm_set1_epi16(int16_t(0x8000));
  // k x (p - y) from 16-bit halves: (max - y) and (y - min), each offset by
  // -32768, against (k, -k); the offsets cancel.
  const auto chroma = [&](__m128i p, __m128i y, __m128i k) {
    // p - y can need 17 bits, so it is split into two unsigned halves of which at least one is 0.
    // With p = 300, y = 100 and k = 4096, up is 200 and down is 0, and the result is (200 x 4096 +
    // 2048) >> 12 = 200.
    const __m128i up = _mm_xor_si128(_mm_sub_epi16(_mm_max_epi16(p, y), y), flip);
    const __m128i down = _mm_xor_si128(_mm_sub_epi16(y, _mm_min_epi16(p, y)), flip);
    // The largest sum, 65535 x 32767 + 2048, still fits a signed 32-bit lane, which the limit on k
    // guarantees. The pack afterwards clips chroma to 16 bits.
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(up, down), k), round12), 12);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(up, down), k), round12), 12);
    return _mm_packs_epi32(lo, hi);
  };
  ForRows(
      rows, cols, rowStep,
      [&](ptrdiff_t at) {
        const __m128i r = Load(plane0 + at), g = Load(plane1 + at), b = Load(plane2 + at);
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), luma), round10), 10);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), luma), round10), 10);
        const __m128i y = _mm_packs_epi32(lo, hi);
        Store(plane0 + at, y);
        Store(plane1 + at, chroma(r, y, k1));
        Store(plane2 + at, chroma(b, y, k2));
      },
      [&](ptrdiff_t at, uint32_t n) {
        RefConvertRGBtoYCCS16(plane0 + at, plane1 + at, plane2 + at, 1, n, rowStep, c1, c2);
      });
}

void ConvertYCCtoRGBS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                             int32_t rowStep) {
  using namespace wz_tone_sse2;
  // 4096 y + 2048 + k u, shifted by 12, is y + ((k u + 2048) >> 12).
  const __m128i toRed = _mm_set1_epi32(4096 | (5832 << 16)),
                toGreen = _mm_set1_epi32(4096 | int32_t(uint32_t(-2360) << 16));
  // Blue is y + 4v, a whole multiple, so it needs neither rounding nor a shift before the
  // saturating pack.
  const __m128i toBlue = _mm_set1_epi32(1 | (4 << 16)), round12 = _mm_set1_epi32(2048);
  const auto shifted = [&](__m128i y, __m128i u, __m128i k) {
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, u), k), round12), 12);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, u), k), round12), 12);
    return _mm_packs_epi32(lo, hi);
  };
  ForRows(
      rows, cols, rowStep,
      [&](ptrdiff_t at) {
        const __m128i y = Load(plane0 + at), u = Load(plane1 + at), v = Load(plane2 + at);
        // Luma was made from red and green alone, so the first chroma plane gives back both: 5832
        // to 2360 is the ratio 729 to 295. For y = 1000 and u = 100 red is 1142 and green is 942.
        Store(plane0 + at, shifted(y, u, toRed));
        Store(plane1 + at, shifted(y, u, toGreen));
        Store(plane2 + at, _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, v), toBlue),
                                           _mm_madd_epi16(_mm_unpackhi_epi16(y, v), toBlue)));
      },
      [&](ptrdiff_t at, uint32_t n) { RefConvertYCCtoRGBS16(plane0 + at, plane1 + at, plane2 + at, 1, n, rowStep); });
}
