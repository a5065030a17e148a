#include "jpeg/encoder/JPEGForwardDCT.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <utility>

#include "jpeg/decoder/JPEGInverseDCT.h"

namespace NXJPEG::Impl {

namespace {

// One 8-point pass of the scaled flow graph. Products are at 1/512 and are
// rounded once per output before the plain terms join them.
template <typename T>
inline void FDCTPass(T d0, T d1, T d2, T d3, T d4, T d5, T d6, T d7, T out[8]) {
  T t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
  T t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;

  T e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
  out[0] = e10 + e11;
  out[4] = e10 - e11;
  T z1 = (362 * (e12 + e13) + 255) >> 9;
  out[2] = e13 + z1;
  out[6] = e13 - z1;

  T o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
  T z2 = (277 * o10 + 196 * (o10 - o12) + 255) >> 9;
  T z4 = (669 * o12 + 196 * (o10 - o12) + 255) >> 9;
  T z3 = (362 * o11 + 255) >> 9;
  T z11 = t7 + z3, z13 = t7 - z3;
  out[5] = z13 + z2;
  out[3] = z13 - z2;
  out[1] = z11 + z4;
  out[7] = z11 - z4;
}

#if defined(__SSE2__)
// Four 32-bit lanes like Vec, with a cheaper product: the transform's
// factors are below 2^16, so x · k is (low half of x) · k, all 32 bits of
// it, plus (high half of x) · k moved up 16 bits, which 16-bit multiplies
// give in three steps where a 32-bit one needs seven under SSE2. Both are
// the low 32 bits of the product, exact where it fits.
struct FVec {
  __m128i v;
};
inline FVec operator+(FVec a, FVec b) { return {_mm_add_epi32(a.v, b.v)}; }
inline FVec operator-(FVec a, FVec b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline FVec operator*(int k, FVec a) {
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)));
  return {_mm_add_epi32(_mm_mullo_epi16(a.v, factor), _mm_slli_epi32(_mm_mulhi_epu16(a.v, factor), 16))};
}
inline FVec operator+(FVec a, int k) { return {_mm_add_epi32(a.v, _mm_set1_epi32(k))}; }
inline FVec operator>>(FVec a, int n) { return {_mm_srai_epi32(a.v, n)}; }

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
  const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2);
  b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3);
  d = _mm_unpackhi_epi64(t1, t3);
}

// An 8 x 8 matrix of 32-bit values: lo[i] holds row i, columns 0-3; hi[i]
// columns 4-7.
inline void Transpose8(FVec lo[8], FVec hi[8]) {
  Transpose4(lo[0].v, lo[1].v, lo[2].v, lo[3].v);
  Transpose4(hi[4].v, hi[5].v, hi[6].v, hi[7].v);
  Transpose4(hi[0].v, hi[1].v, hi[2].v, hi[3].v);
  Transpose4(lo[4].v, lo[5].v, lo[6].v, lo[7].v);
  for (int i = 0; i < 4; ++i) std::swap(hi[i], lo[i + 4]);
}
#endif

}  // namespace

void ForwardDCTQuantiseReference(int16_t block[64], const int32_t reciprocals[64]) {
  int32_t rowsOut[64];
  for (int r = 0; r < 8; ++r) {
    const int16_t* p = block + 8 * r;
    FDCTPass<int32_t>(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], rowsOut + 8 * r);
  }
  int32_t coef[64];
  for (int c = 0; c < 8; ++c) {
    const int32_t* p = rowsOut + c;
    int64_t out[8];
    FDCTPass<int64_t>(p[0], p[8], p[16], p[24], p[32], p[40], p[48], p[56], out);
    for (int r = 0; r < 8; ++r) coef[8 * r + c] = int32_t((out[r] + 127) >> 8);
  }
  for (int n = 0; n < 64; ++n) {
    int64_t q = (int64_t(coef[n]) * reciprocals[n] + 32767) >> 16;
    // Baseline streams carry at most 11-bit DC and 10-bit AC magnitudes.
    const int64_t limit = n ? 1023 : 2047;
    if (q > limit) q = limit;
    if (q < -limit) q = -limit;
    block[n] = int16_t(q);
  }
}

void ForwardDCTQuantise(int16_t block[64], const QuantTableRecord& table) {
#if defined(__SSE2__)
  // Rows widened to 32 bits; lo[r] columns 0-3 of row r, hi[r] columns 4-7.
  // Every product of the transform fits 32 bits (16-bit samples: at most
  // 2^30 in the column pass), so the lanes' products are exact.
  FVec lo[8], hi[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    lo[r].v = _mm_srai_epi32(_mm_unpacklo_epi16(row, row), 16);
    hi[r].v = _mm_srai_epi32(_mm_unpackhi_epi16(row, row), 16);
  }
  // Lanes become rows for the row pass, then columns for the column pass.
  Transpose8(lo, hi);
  FVec out[8];
  FDCTPass<FVec>(lo[0], lo[1], lo[2], lo[3], lo[4], lo[5], lo[6], lo[7], out);
  for (int i = 0; i < 8; ++i) lo[i] = out[i];
  FDCTPass<FVec>(hi[0], hi[1], hi[2], hi[3], hi[4], hi[5], hi[6], hi[7], out);
  for (int i = 0; i < 8; ++i) hi[i] = out[i];
  Transpose8(lo, hi);
  FDCTPass<FVec>(lo[0], lo[1], lo[2], lo[3], lo[4], lo[5], lo[6], lo[7], out);
  for (int i = 0; i < 8; ++i) lo[i] = out[i];
  FDCTPass<FVec>(hi[0], hi[1], hi[2], hi[3], hi[4], hi[5], hi[6], hi[7], out);
  for (int i = 0; i < 8; ++i) hi[i] = out[i];

  const __m128i acLimit = _mm_set1_epi16(1023), rounding = _mm_set1_epi32(127);
  for (int r = 0; r < 8; ++r) {
    // Coefficients fit 16 bits (at most 2^14 from 16-bit samples). With the
    // reciprocal as low + 65536 · high, (c · low + 32767) >> 16 is the high
    // half of c · low, less low where c is negative (the unsigned product
    // read it as c + 65536), plus one where the low half exceeds 32768.
    const __m128i c = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo[r].v, rounding), 8),
                                      _mm_srai_epi32(_mm_add_epi32(hi[r].v, rounding), 8));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.reciprocalLow + 8 * r));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.reciprocalHigh + 8 * r));
    __m128i v = _mm_sub_epi16(_mm_mulhi_epu16(c, low), _mm_and_si128(_mm_srai_epi16(c, 15), low));
    const __m128i carry =
        _mm_cmpgt_epi16(_mm_xor_si128(_mm_mullo_epi16(c, low), _mm_set1_epi16(-32768)), _mm_setzero_si128());
    v = _mm_add_epi16(_mm_sub_epi16(v, carry), _mm_and_si128(c, high));
    const __m128i limit = r ? acLimit : _mm_insert_epi16(acLimit, 2047, 0);
    v = _mm_max_epi16(_mm_min_epi16(v, limit), _mm_sub_epi16(_mm_setzero_si128(), limit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), v);
  }
#else
  ForwardDCTQuantiseReference(block, table.reciprocals);
#endif
}

}  // namespace NXJPEG::Impl
