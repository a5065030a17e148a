#include "jpeg/decoder/JPEGInverseDCT.h"

#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace NXJPEG::Impl {

// clang-format off
const double kAANScale[8] = {1.0,       1.3870399, 1.306563,   1.1758755,
                             1.0,       0.78569496, 0.5411951, 0.27589938};
// clang-format on

namespace {

// The flow graph's four multiplications with 9 fractional bits. The inputs
// are 16.16 fixed point and may be far outside the sample range for damaged
// data, so the arithmetic is 64-bit throughout.
inline int64_t Mul(int64_t x, int64_t k) { return ((x + 255) >> 9) * k; }
constexpr int64_t k1_082 = 554, k1_414 = 724, k1_847 = 946, k2_613 = 1338;

#if defined(__SSE2__)
inline Vec Mul(Vec x, int64_t k) { return int(k) * ((x + 255) >> 9); }

// Four 32-bit lanes in the compiler's own vector arithmetic, for the passes
// compiled for SSE4.1: the flow graph below serves them as it is, and each
// product is one multiplication.
using Lanes = int32_t __attribute__((vector_size(16)));
[[gnu::always_inline]] inline Lanes Mul(Lanes x, int64_t k) { return ((x + 255) >> 9) * int32_t(k); }
#endif

template <typename T, typename Out, typename Store>
[[gnu::always_inline]] inline void Butterfly(const T in[8], Out out, Store store) {
  T tmp10 = in[0] + in[4], tmp11 = in[0] - in[4];
  T tmp13 = in[2] + in[6];
  T tmp12 = Mul(in[2] - in[6], k1_414) - tmp13;
  T e0 = tmp10 + tmp13, e3 = tmp10 - tmp13;
  T e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;

  T z13 = in[5] + in[3], z10 = in[5] - in[3];
  T z11 = in[1] + in[7], z12 = in[1] - in[7];
  T o7 = z11 + z13;
  T o11 = Mul(z11 - z13, k1_414);
  T z5 = Mul(z10 + z12, k1_847);
  T o10 = Mul(z12, k1_082) - z5;
  T o12 = z5 - Mul(z10, k2_613);
  T o6 = o12 - o7;
  T o5 = o11 - o6;
  T o4 = o10 + o5;

  store(out, 0, e0 + o7);
  store(out, 7, e0 - o7);
  store(out, 1, e1 + o6);
  store(out, 6, e1 - o6);
  store(out, 2, e2 + o5);
  store(out, 5, e2 - o5);
  store(out, 4, e3 + o4);
  store(out, 3, e3 - o4);
}

#if defined(__SSE2__)
// The lanes as bits and back, for either kind of four 32-bit lanes.
inline __m128i Bits(Vec a) { return a.v; }
inline __m128i Bits(Lanes a) { return __m128i(a); }
template <typename T>
inline T FromBits(__m128i x) {
  if constexpr (std::is_same_v<T, Vec>)
    return Vec{x};
  else
    return Lanes(x);
}

// Butterfly with inputs 4 to 7 zero, their terms dropped.
template <typename Vec>
[[gnu::always_inline]] inline void Butterfly4(const Vec in[4], Vec out[8]) {
  const Vec zero = FromBits<Vec>(_mm_setzero_si128());
  Vec tmp12 = Mul(in[2], k1_414) - in[2];
  Vec e0 = in[0] + in[2], e3 = in[0] - in[2];
  Vec e1 = in[0] + tmp12, e2 = in[0] - tmp12;
  Vec z10 = zero - in[3];
  Vec o7 = in[1] + in[3];
  Vec o11 = Mul(in[1] - in[3], k1_414);
  Vec z5 = Mul(z10 + in[1], k1_847);
  Vec o10 = Mul(in[1], k1_082) - z5;
  Vec o12 = z5 - Mul(z10, k2_613);
  Vec o6 = o12 - o7;
  Vec o5 = o11 - o6;
  Vec o4 = o10 + o5;
  out[0] = e0 + o7;
  out[7] = e0 - o7;
  out[1] = e1 + o6;
  out[6] = e1 - o6;
  out[2] = e2 + o5;
  out[5] = e2 - o5;
  out[4] = e3 + o4;
  out[3] = e3 - o4;
}

#endif

}  // namespace

namespace {

// Column pass of the integer transform, into 64-bit work values. Inputs in
// rows and columns from `kUsed` on are zero, so their terms fold away at
// compile time.
template <int kUsed = 8>
void Columns(const int16_t* c, const int64_t* qi, int64_t work[64]) {
  for (int col = 0; col < 8; ++col) {
    if (col >= kUsed) {
      for (int r = 0; r < 8; ++r) work[r * 8 + col] = 0;
      continue;
    }
    int16_t rest = 0;
    for (int r = 1; r < kUsed; ++r) rest |= c[r * 8 + col];
    if (!rest) {
      int64_t v = c[col] * qi[col];
      for (int r = 0; r < 8; ++r) work[r * 8 + col] = v;
      continue;
    }
    int64_t in[8];
    for (int r = 0; r < 8; ++r) in[r] = r < kUsed ? c[r * 8 + col] * qi[r * 8 + col] : 0;
    Butterfly(in, work + col, [](int64_t* o, int r, int64_t v) { o[r * 8] = v; });
  }
}

// The whole integer transform; see Columns for `kUsed`.
template <int kUsed>
void Transform(const int16_t* c, const int64_t* qi, int16_t* out, std::ptrdiff_t stride) {
  int64_t work[64];
  // Columns first; a column with only its first input nonzero is flat.
  Columns<kUsed>(c, qi, work);
  for (int row = 0; row < 8; ++row) {
    const int64_t* w = work + row * 8;
    int16_t* o = out + row * stride;
    int64_t rest = 0;
    for (int x = 1; x < kUsed; ++x) rest |= w[x];
    if (!rest) {
      int16_t v = SaturateSample(w[0]);
      for (int x = 0; x < 8; ++x) o[x] = v;
      continue;
    }
    int64_t in[8];
    for (int x = 0; x < 8; ++x) in[x] = x < kUsed ? w[x] : 0;
    Butterfly(in, o, [](int16_t* d, int x, int64_t v) { d[x] = SaturateSample(v); });
  }
}

#if defined(__SSE2__)
// x · (whole + fraction / 65536) on the magnitude, the sign restored.
template <int whole>
inline __m128i MulFraction(__m128i x, uint16_t fraction) {
  __m128i sign = _mm_srai_epi16(x, 15);
  __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
  __m128i part = _mm_mulhi_epu16(magnitude, _mm_set1_epi16(static_cast<int16_t>(fraction)));
  part = _mm_sub_epi16(_mm_xor_si128(part, sign), sign);
  __m128i result = _mm_add_epi16(x, part);
  return whole == 2 ? _mm_add_epi16(result, x) : result;
}

inline void Transpose(__m128i r[8]) {
  __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The column pass in 64 bits, rounded to 16.0 and saturated to 16 bits.
// While every sum lies within ±2^47 the shifted value is exact in 32 bits
// and the saturating pack clamps it; damaged data outside that takes the
// 64-bit form.
void WideColumns(const int16_t* c, const int64_t* qi, __m128i in[8]) {
  alignas(16) int64_t work[64];
  Columns(c, qi, work);
  const __m128i half = _mm_set1_epi64x(0x7FFF), offset = _mm_set1_epi64x(int64_t(1) << 47);
  const __m128i top = _mm_set1_epi64x(int64_t(0xFFFF000000000000ull));
  __m128i outside = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    __m128i v[4], low[4];
    for (int q = 0; q < 4; ++q) {
      v[q] = _mm_add_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(work + 8 * r + 2 * q)), half);
      outside = _mm_or_si128(outside, _mm_and_si128(_mm_add_epi64(v[q], offset), top));
      low[q] = _mm_shuffle_epi32(_mm_srli_epi64(v[q], 16), _MM_SHUFFLE(2, 0, 2, 0));
    }
    in[r] = _mm_packs_epi32(_mm_unpacklo_epi64(low[0], low[1]), _mm_unpacklo_epi64(low[2], low[3]));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) {
    alignas(16) int16_t rounded[64];
    for (int i = 0; i < 64; ++i) {
      int64_t v = (work[i] + 0x7FFF) >> 16;
      rounded[i] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    }
    for (int r = 0; r < 8; ++r) in[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(rounded + 8 * r));
  }
}

// The column pass rounded to 16.0 and saturated to 16 bits, as the 64-bit
// pass and its rounding give it, in 32-bit lanes (four columns to a
// register). The first row only adds to every output of its column (no
// multiplication touches it), so it is kept out of the lanes and joins at
// the rounding as 65536 · a + b. Within the limits every other input is at
// most 2^25 and every sum of the pass at most 38 · 2^25 + 5232, so the lanes
// never wrap. Returns false, with nothing written, for blocks beyond them.
bool NarrowColumns(const int16_t* c, const int64_t* qi, const NarrowQuant& n, __m128i in[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i outside = zero;
  Vec lo[8], hi[8];
  lo[0].v = hi[0].v = zero;
  for (int r = 1; r < 8; ++r) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * r));
    const __m128i limit = _mm_load_si128(reinterpret_cast<const __m128i*>(n.limit + 8 * r));
    outside = _mm_or_si128(outside,
                           _mm_or_si128(_mm_cmpgt_epi16(row, limit), _mm_cmpgt_epi16(_mm_sub_epi16(zero, limit), row)));
    // Pairs (input, 0) times (low, 0) and (high, 0): the product is
    // input · low + 2^15 · input · high.
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(n.low + 8 * r));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(n.high + 8 * r));
    const __m128i a = _mm_unpacklo_epi16(row, zero), b = _mm_unpackhi_epi16(row, zero);
    lo[r].v = _mm_add_epi32(_mm_madd_epi16(a, _mm_unpacklo_epi16(low, zero)),
                            _mm_slli_epi32(_mm_madd_epi16(a, _mm_unpacklo_epi16(high, zero)), 15));
    hi[r].v = _mm_add_epi32(_mm_madd_epi16(b, _mm_unpackhi_epi16(low, zero)),
                            _mm_slli_epi32(_mm_madd_epi16(b, _mm_unpackhi_epi16(high, zero)), 15));
  }
  if (_mm_movemask_epi8(outside)) return false;
  Vec outLo[8], outHi[8];
  auto store = [](Vec* o, int r, Vec v) { o[r] = v; };
  Butterfly(lo, outLo, store);
  Butterfly(hi, outHi, store);
  alignas(16) int32_t whole[8], part[8];
  for (int col = 0; col < 8; ++col) {
    const int64_t v = c[col] * qi[col];
    whole[col] = int32_t(v >> 16);
    part[col] = int32_t(v & 0xFFFF) + 0x7FFF;
  }
  const __m128i wholeLo = _mm_load_si128(reinterpret_cast<const __m128i*>(whole));
  const __m128i wholeHi = _mm_load_si128(reinterpret_cast<const __m128i*>(whole + 4));
  const __m128i partLo = _mm_load_si128(reinterpret_cast<const __m128i*>(part));
  const __m128i partHi = _mm_load_si128(reinterpret_cast<const __m128i*>(part + 4));
  for (int r = 0; r < 8; ++r) {
    const __m128i a = _mm_add_epi32(wholeLo, _mm_srai_epi32(_mm_add_epi32(outLo[r].v, partLo), 16));
    const __m128i b = _mm_add_epi32(wholeHi, _mm_srai_epi32(_mm_add_epi32(outHi[r].v, partHi), 16));
    in[r] = _mm_packs_epi32(a, b);
  }
  return true;
}

// Four columns of NarrowColumnsSSE41 from kHalf on, rows 4-7 only with
// kDown; row 0 joins at the rounding.
template <int kHalf, bool kDown>
__attribute__((target("sse4.1"), always_inline)) inline void ColumnsSSE41(const __m128i row[8], const NarrowQuant& n,
                                                                          Lanes out[8]) {
  Lanes lanes[8];
  lanes[0] = Lanes{};
  for (int r = 1; r < (kDown ? 8 : 4); ++r) {
    const __m128i factor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n.factor + 8 * r + kHalf));
    lanes[r] = Lanes(_mm_mullo_epi32(_mm_cvtepi16_epi32(kHalf ? _mm_srli_si128(row[r], 8) : row[r]), factor));
  }
  if constexpr (kDown)
    Butterfly(lanes, out, [](Lanes* o, int r, Lanes v) { o[r] = v; });
  else
    Butterfly4(lanes, out);
}

// Four of row 0's products in 64 bits, as whole 16.16 units and the
// fraction with the rounding added.
__attribute__((target("sse4.1"), always_inline)) inline void FirstRowSSE41(__m128i row, const NarrowQuant& n, int half,
                                                                           Lanes& whole, Lanes& part) {
  const __m128i x = _mm_cvtepi16_epi32(half ? _mm_srli_si128(row, 8) : row);
  const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n.first + half));
  const __m128i even = _mm_mul_epi32(x, q), odd = _mm_mul_epi32(_mm_srli_epi64(x, 32), _mm_srli_epi64(q, 32));
  whole = Lanes(_mm_blend_epi16(_mm_srli_epi64(even, 16), _mm_slli_epi64(_mm_srli_epi64(odd, 16), 32), 0xCC));
  const __m128i low = _mm_set_epi32(0, 0xFFFF, 0, 0xFFFF);
  part = Lanes(_mm_or_si128(_mm_and_si128(even, low), _mm_slli_epi64(_mm_and_si128(odd, low), 32))) + 0x7FFF;
}

// Both of the above for the four columns from kHalf on.
template <int kHalf>
__attribute__((target("sse4.1"), always_inline)) inline void HalfSSE41(const __m128i row[8], const NarrowQuant& n,
                                                                       bool down, Lanes out[8], Lanes& whole,
                                                                       Lanes& part) {
  if (down)
    ColumnsSSE41<kHalf, true>(row, n, out);
  else
    ColumnsSSE41<kHalf, false>(row, n, out);
  FirstRowSSE41(row[0], n, kHalf, whole, part);
}

// NarrowColumns with each product and each multiplication of the flow graph
// one 32-bit multiplication: the same sums, so the same results, and false
// for the same blocks. Halves whose inputs are all zero give zero sums, so
// a block whose columns 4-7 are zero skips their lanes and one whose rows
// 4-7 are zero takes the butterfly without them.
__attribute__((target("sse4.1"))) bool NarrowColumnsSSE41(const int16_t* c, const NarrowQuant& n, __m128i in[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i outside = zero, any = zero, lower = zero, row[8];
  for (int r = 0; r < 8; ++r) {
    row[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * r));
    any = _mm_or_si128(any, row[r]);
    if (r >= 4) lower = _mm_or_si128(lower, row[r]);
    if (r == 0) continue;
    const __m128i limit = _mm_load_si128(reinterpret_cast<const __m128i*>(n.limit + 8 * r));
    outside = _mm_or_si128(
        outside, _mm_or_si128(_mm_cmpgt_epi16(row[r], limit), _mm_cmpgt_epi16(_mm_sub_epi16(zero, limit), row[r])));
  }
  if (_mm_movemask_epi8(outside)) return false;
  const bool right = !_mm_testz_si128(any, _mm_set_epi64x(-1, 0)), down = !_mm_testz_si128(lower, lower);
  Lanes outLo[8], wholeLo, partLo;
  HalfSSE41<0>(row, n, down, outLo, wholeLo, partLo);
  if (!right) {
    for (int r = 0; r < 8; ++r) in[r] = _mm_packs_epi32(__m128i(wholeLo + ((outLo[r] + partLo) >> 16)), zero);
    return true;
  }
  Lanes outHi[8], wholeHi, partHi;
  HalfSSE41<4>(row, n, down, outHi, wholeHi, partHi);
  for (int r = 0; r < 8; ++r)
    in[r] =
        _mm_packs_epi32(__m128i(wholeLo + ((outLo[r] + partLo) >> 16)), __m128i(wholeHi + ((outHi[r] + partHi) >> 16)));
  return true;
}

// The row pass of InverseDCTSSE2 from the rounded columns: 16-bit lanes,
// each multiplication on the magnitude with a 16-bit fraction.
[[gnu::always_inline]] inline void RowPass(__m128i in[8], int16_t* out, std::ptrdiff_t stride) {
  // Lanes are rows: after the transpose register k holds input k of every row.
  Transpose(in);
  __m128i tmp10 = _mm_add_epi16(in[0], in[4]), tmp11 = _mm_sub_epi16(in[0], in[4]);
  __m128i tmp13 = _mm_add_epi16(in[2], in[6]);
  __m128i tmp12 = _mm_sub_epi16(MulFraction<1>(_mm_sub_epi16(in[2], in[6]), 27146), tmp13);
  __m128i e0 = _mm_add_epi16(tmp10, tmp13), e3 = _mm_sub_epi16(tmp10, tmp13);
  __m128i e1 = _mm_add_epi16(tmp11, tmp12), e2 = _mm_sub_epi16(tmp11, tmp12);
  __m128i z13 = _mm_add_epi16(in[5], in[3]), z10 = _mm_sub_epi16(in[5], in[3]);
  __m128i z11 = _mm_add_epi16(in[1], in[7]), z12 = _mm_sub_epi16(in[1], in[7]);
  __m128i o7 = _mm_add_epi16(z11, z13);
  __m128i o11 = MulFraction<1>(_mm_sub_epi16(z11, z13), 27146);
  __m128i z5 = MulFraction<1>(_mm_add_epi16(z10, z12), 55559);
  __m128i o10 = _mm_sub_epi16(MulFraction<1>(z12, 5400), z5);
  __m128i o12 = _mm_sub_epi16(z5, MulFraction<2>(z10, 40182));
  __m128i o6 = _mm_sub_epi16(o12, o7);
  __m128i o5 = _mm_sub_epi16(o11, o6);
  __m128i o4 = _mm_add_epi16(o10, o5);
  __m128i row[8] = {_mm_add_epi16(e0, o7), _mm_add_epi16(e1, o6), _mm_add_epi16(e2, o5), _mm_sub_epi16(e3, o4),
                    _mm_add_epi16(e3, o4), _mm_sub_epi16(e2, o5), _mm_sub_epi16(e1, o6), _mm_sub_epi16(e0, o7)};
  const __m128i low = _mm_set1_epi16(-1024), high = _mm_set1_epi16(1016);
  for (auto& v : row) v = _mm_min_epi16(_mm_max_epi16(v, low), high);
  Transpose(row);
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * stride), row[r]);
}

__attribute__((target("sse4.1"))) void InverseDCTSSE41(const int16_t* c, const int64_t* qi, int16_t* out,
                                                       std::ptrdiff_t stride, const NarrowQuant& narrow) {
  __m128i in[8];
  if (!narrow.usable || !NarrowColumnsSSE41(c, narrow, in)) WideColumns(c, qi, in);
  RowPass(in, out, stride);
}
#endif

}  // namespace

#if defined(__SSE2__)
namespace {

// Four rows of four 32-bit lanes transposed.
template <typename Vec>
[[gnu::always_inline]] inline void Transpose4(const Vec a[4], Vec b[4]) {
  const __m128i t0 = _mm_unpacklo_epi32(Bits(a[0]), Bits(a[1])), t1 = _mm_unpacklo_epi32(Bits(a[2]), Bits(a[3]));
  const __m128i t2 = _mm_unpackhi_epi32(Bits(a[0]), Bits(a[1])), t3 = _mm_unpackhi_epi32(Bits(a[2]), Bits(a[3]));
  b[0] = FromBits<Vec>(_mm_unpacklo_epi64(t0, t1));
  b[1] = FromBits<Vec>(_mm_unpackhi_epi64(t0, t1));
  b[2] = FromBits<Vec>(_mm_unpacklo_epi64(t2, t3));
  b[3] = FromBits<Vec>(_mm_unpackhi_epi64(t2, t3));
}

// Within the limits every product is at most 2^25 and the flow graph grows
// a value at most fourfold per pass (four inputs), so the column sums stay
// within 2^27 and the row sums within 2^29: the lanes give the 64-bit
// results exactly. Returns false, with nothing written, for blocks beyond.
// Vec: the SSE2 lanes, or Lanes in a function compiled for SSE4.1.
template <typename Vec>
[[gnu::always_inline]] inline bool Transform4Lanes(const int16_t* c, const NarrowQuant& n, int16_t* out,
                                                   std::ptrdiff_t stride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i outside = zero;
  Vec in[4];
  for (int r = 0; r < 4; ++r) {
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 8 * r));
    const __m128i limit = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(n.limit + 8 * r));
    outside = _mm_or_si128(outside,
                           _mm_or_si128(_mm_cmpgt_epi16(row, limit), _mm_cmpgt_epi16(_mm_sub_epi16(zero, limit), row)));
    const __m128i low = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n.low + 8 * r)), zero);
    const __m128i high = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n.high + 8 * r)), zero);
    const __m128i a = _mm_unpacklo_epi16(row, zero);
    in[r] = FromBits<Vec>(_mm_add_epi32(_mm_madd_epi16(a, low), _mm_slli_epi32(_mm_madd_epi16(a, high), 15)));
  }
  if (_mm_movemask_epi8(outside)) return false;
  // Columns (lanes) first, then rows 0-3 and 4-7 with the rows in the lanes.
  Vec work[8], rows[2][4], done[2][8];
  Butterfly4(in, work);
  Transpose4(work, rows[0]);
  Transpose4(work + 4, rows[1]);
  Butterfly4(rows[0], done[0]);
  Butterfly4(rows[1], done[1]);
  __m128i column[8];
  const __m128i low = _mm_set1_epi16(-1024), high = _mm_set1_epi16(1023);
  for (int x = 0; x < 8; ++x) {
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(Bits(done[0][x]), _mm_set1_epi32(0x7FFF)), 16);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(Bits(done[1][x]), _mm_set1_epi32(0x7FFF)), 16);
    column[x] = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), low), high);
  }
  Transpose(column);
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * stride), column[r]);
  return true;
}

bool Transform4LanesSSE2(const int16_t* c, const NarrowQuant& n, int16_t* out, std::ptrdiff_t stride) {
  return Transform4Lanes<Vec>(c, n, out, stride);
}

// Each multiplication of the flow graph one instruction.
__attribute__((target("sse4.1"))) bool Transform4LanesSSE41(const int16_t* c, const NarrowQuant& n, int16_t* out,
                                                            std::ptrdiff_t stride) {
  return Transform4Lanes<Lanes>(c, n, out, stride);
}

void ColumnPass(const int16_t* c, const int64_t* qi, const NarrowQuant* narrow, __m128i in[8]) {
  if (!narrow || !narrow->usable || !NarrowColumns(c, qi, *narrow, in)) WideColumns(c, qi, in);
}
}  // namespace

void RoundedColumns(const int16_t* c, const int64_t* qi, const NarrowQuant* narrow, int16_t out[64], bool sse41) {
  __m128i in[8];
  if (sse41 && narrow && narrow->usable && HasSSE41() && NarrowColumnsSSE41(c, *narrow, in)) {
  } else {
    ColumnPass(c, qi, narrow, in);
  }
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), in[r]);
}
#endif

bool HasSSE41() {
#if defined(__SSE2__)
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
#else
  return false;
#endif
}

void MakeNarrowQuant(const int64_t qi[64], NarrowQuant& out) {
  out.usable = true;
  for (int p = 0; p < 64; ++p) {
    const int64_t q = qi[p];
    if (p < 8) out.usable = out.usable && q < (int64_t(1) << 31);
    const int64_t limit = q > 0 ? (int64_t(1) << 25) / q : 32767;
    out.limit[p] = int16_t(limit < 32767 ? limit : 32767);
    // Positions whose limit is 0 only ever see zero inputs.
    const int64_t kept = limit > 0 ? q : 0;
    out.factor[p] = int32_t(kept);
    if (p < 8) out.first[p] = int32_t(q);
    out.low[p] = int16_t(kept & 0x7FFF);
    out.high[p] = int16_t(kept >> 15);
  }
}

void InverseDCTSSE2(const int16_t* c, const int64_t* qi, int16_t* out, std::ptrdiff_t stride, const NarrowQuant* narrow,
                    bool sse41) {
#if defined(__SSE2__)
  if (sse41 && narrow && HasSSE41()) return InverseDCTSSE41(c, qi, out, stride, *narrow);
  __m128i in[8];
  ColumnPass(c, qi, narrow, in);
  RowPass(in, out, stride);
#else
  InverseDCT(c, qi, out, stride, 64);
#endif
}

void InverseDCT4SSE2(const int16_t* c, const int64_t* qi, int16_t* out, std::ptrdiff_t stride,
                     const NarrowQuant& narrow, bool sse41) {
#if defined(__SSE2__)
  if (sse41 && HasSSE41() ? Transform4LanesSSE41(c, narrow, out, stride) : Transform4LanesSSE2(c, narrow, out, stride))
    return;
#else
  (void)narrow;
  (void)sse41;
#endif
  Transform<4>(c, qi, out, stride);
}

void InverseDCT(const int16_t* c, const int64_t* qi, int16_t* out, std::ptrdiff_t stride, int count) {
  if (count <= 1) {
    int16_t v = DCSample(c[0], qi[0]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) out[y * stride + x] = v;
    return;
  }
  // The first ten coefficients in zig-zag order lie in rows and columns 0-3.
  if (count <= 10)
    Transform<4>(c, qi, out, stride);
  else
    Transform<8>(c, qi, out, stride);
}

}  // namespace NXJPEG::Impl
