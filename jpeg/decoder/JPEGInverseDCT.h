// Dequantisation and the scaled (AAN) inverse DCT in integer arithmetic.
// Samples come out as 8 × (sample − 128), saturated to −1024 … 1023.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NXJPEG::Impl {

// Natural position of each zig-zag index.
// clang-format off
inline constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// clang-format on
// AAN scale factors s(0) = 1, s(k) = cos(kπ/16)·√2.
extern const double kAANScale[8];

// qi: the 64 factors in natural order, the AAN scale folded in, 16.16 fixed
// point. count: the block's coefficient count (64 when unknown); blocks with
// at most one coefficient take the DC-only path.
void InverseDCT(const int16_t* coefficients, const int64_t* qi, int16_t* out, std::ptrdiff_t stride, int count);

// A table's factors again for passes in 32-bit lanes: each factor as low
// 15 bits and the rest, and at each position the largest input magnitude
// whose product stays within 2^25, so that no sum of a pass leaves 32 bits
// (0 where the factor is too large for that). The full transform's column
// pass takes its first row in 64 bits instead.
struct NarrowQuant {
  int32_t factor[64] = {};  // the factor itself, 0 where the limit is 0
  int32_t first[8] = {};    // the first row's factors, when usable
  alignas(16) int16_t low[64] = {};
  alignas(16) int16_t high[64] = {};
  alignas(16) int16_t limit[64] = {};
  bool usable = false;  // the first row's factors fit 31 bits
};
void MakeNarrowQuant(const int64_t qi[64], NarrowQuant& out);

// Whether the processor runs the transforms' SSE4.1 forms.
bool HasSSE41();

// The full transform with the rows in 16-bit SIMD lanes: columns as above but
// rounded to 16 bits, then each row multiplication on the magnitude with a
// 16-bit fraction. Outputs saturate to −1024 … 1016. With `narrow` (made
// from the same `qi`) the column pass runs in 32-bit lanes for blocks
// within its limits, with the same results. Falls back to the integer
// transform where SSE2 is not compiled in. With `sse41` (and `narrow`) the
// column pass multiplies in one step where the processor has SSE4.1, with
// the same results again.
void InverseDCTSSE2(const int16_t* coefficients, const int64_t* qi, int16_t* out, std::ptrdiff_t stride,
                    const NarrowQuant* narrow = nullptr, bool sse41 = false);

// The 4 x 4 transform (blocks of at most ten coefficients) with both passes
// in 32-bit lanes: the integer transform's results, which it falls back to
// for blocks beyond `narrow`'s limits and where SSE2 is not compiled in.
// `sse41`: as InverseDCTSSE2's.
void InverseDCT4SSE2(const int16_t* coefficients, const int64_t* qi, int16_t* out, std::ptrdiff_t stride,
                     const NarrowQuant& narrow, bool sse41 = false);

#if defined(__SSE2__)
// The column pass of InverseDCTSSE2 alone, rounded to 16 bits: row r of
// the result in out[8r … 8r + 7].
void RoundedColumns(const int16_t* coefficients, const int64_t* qi, const NarrowQuant* narrow, int16_t out[64],
                    bool sse41 = false);

// The low 32 bits of each lane's product: exact wherever the product fits
// in 32 bits.
inline __m128i MulLow(__m128i x, __m128i k) {
  const __m128i even = _mm_mul_epu32(x, k);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(k, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Four 32-bit lanes with the arithmetic the transforms' flow graphs use.
struct Vec {
  __m128i v;
};
inline Vec operator+(Vec a, Vec b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Vec operator-(Vec a, Vec b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Vec operator*(int k, Vec a) { return {MulLow(a.v, _mm_set1_epi32(k))}; }
inline Vec operator+(Vec a, int k) { return {_mm_add_epi32(a.v, _mm_set1_epi32(k))}; }
inline Vec operator>>(Vec a, int n) { return {_mm_srai_epi32(a.v, n)}; }
#endif

inline int16_t SaturateSample(int64_t x) {
  x = (x + 0x7FFF) >> 16;
  return static_cast<int16_t>(x < -1024 ? -1024 : (x > 1023 ? 1023 : x));
}

inline int16_t DCSample(int16_t dc, int64_t q0) { return SaturateSample(dc * q0); }

}  // namespace NXJPEG::Impl
