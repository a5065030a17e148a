/*
 * Turns three or four 16-bit camera planes into one gray plane with 12-bit fixed-point scales and
 * weights. ConvertRows checks alignment and coefficient range, gives everything to the reference
 * if either fails, and otherwise runs Gray on aligned blocks of eight between a head and a tail
 * done by the reference. Samples are held minus 32768 in between, so that signed 16-bit multiplies
 * and saturating packs cover the full unsigned range.
 */
#include "raw/simd/wz_gray_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "raw/kernels/wz_reference_kernels.h"

namespace wz_gray_sse2 {

// Output offset 32768 in 12-bit fixed point; taking it off before the shift makes signed
// saturation clip at exactly 0 and 65535.
constexpr int64_t kOffset = int64_t(32768) * 4096;

// Planes but the last scaled, then all weighted, in whole blocks of eight
// from aligned pointers. A scaled plane s x in the offset form:
// s (x - 32768) + s 32768 + 2048 - 32768 * 4096, shifted by 12 and packed
// with saturation, is min(65535, (s x + 2048) >> 12) - 32768.
template <uint32_t kPlanes>
struct Gray {
  __m128i scale[kPlanes - 1], scaleBias[kPlanes - 1], pairs[2], bias;

  Gray(const int32_t* scales, const int32_t* weights) {
    int64_t total = 0;
    for (uint32_t k = 0; k + 1 < kPlanes; ++k) {
      scale[k] = _mm_set1_epi16(int16_t(scales[k]));
      // With scale 4096 and sample 1000, the product -31768 * 4096 plus this bias, shifted by 12,
      // is -31768, which is 1000 in offset form.
      scaleBias[k] = _mm_set1_epi32(int32_t(int64_t(scales[k]) * 32768 + 2048 - kOffset));
    }
    const auto pair = [](int32_t a, int32_t b) {
      // The cast to uint16_t stops a negative first weight from sign-extending over the second
      // one.
      return _mm_set1_epi32(int32_t((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
    };
    pairs[0] = pair(weights[0], weights[1]);
    pairs[1] = pair(weights[2], kPlanes == 4 ? weights[3] : 0);
    for (uint32_t k = 0; k < kPlanes; ++k) total += weights[k];
    // One constant undoes the 32768 offset of all planes, since each contributes its weight times
    // 32768.
    bias = _mm_set1_epi32(int32_t(total * 32768 + 2048 - kOffset));
  }

  static bool Fits(const int32_t* scales, const int32_t* weights) {
    int64_t magnitude = 0;
    for (uint32_t k = 0; k + 1 < kPlanes; ++k)
      if (scales[k] < 0 || scales[k] > 32767) return false;
    for (uint32_t k = 0; k < kPlanes; ++k) magnitude += std::abs(int64_t(weights[k]));
    // At this limit 30720 * 65536 + 32768 * 4096 is exactly 2^31, so the biased sum fits in 32
    // bits even with all weights negative. It also keeps each weight within 16 bits.
    return magnitude <= 30720;
  }

  // Eight samples of the planes (offset form) into eight grays (offset form).
  __m128i Block(const __m128i (&x)[kPlanes]) const {
    __m128i v[4];
    for (uint32_t k = 0; k + 1 < kPlanes; ++k) {
      // The low and high product halves interleave into exact 32-bit products; the later pack
      // restores the sample order.
      const __m128i lo = _mm_mullo_epi16(x[k], scale[k]), hi = _mm_mulhi_epi16(x[k], scale[k]);
      const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), scaleBias[k]), 12);
      const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), scaleBias[k]), 12);
      v[k] = _mm_packs_epi32(a, b);
    }
    // The last plane is weighted unscaled, so scales has one entry fewer than weights.
    v[kPlanes - 1] = x[kPlanes - 1];
    if (kPlanes == 3) v[3] = _mm_setzero_si128();
    const auto sum = [&](__m128i (*unpack)(__m128i, __m128i)) {
      // Weights 1024, 2048, 1024 on scaled samples 1000, 2000, 3000 give 8192000, which rounds and
      // shifts to 2000.
      const __m128i t =
          _mm_add_epi32(_mm_madd_epi16(unpack(v[0], v[1]), pairs[0]), _mm_madd_epi16(unpack(v[2], v[3]), pairs[1]));
      return _mm_srai_epi32(_mm_add_epi32(t, bias), 12);
    };
    return _mm_packs_epi32(sum(_mm_unpacklo_epi16), sum(_mm_unpackhi_epi16));
  }
};

template <uint32_t kPlanes, typename Ref>
void ConvertRows(const uint16_t* const (&planes)[kPlanes], uint16_t* dst, uint32_t rows, uint32_t cols, int32_t rowStep,
                 const int32_t* scales, const int32_t* weights, Ref ref) {
  const uintptr_t phase = reinterpret_cast<uintptr_t>(dst) & 15;
  // Aligned access needs one phase for all planes in every row; a row step divisible by 8 samples,
  // 16 bytes, preserves it.
  bool shared = phase % 2 == 0 && (rows <= 1 || rowStep % 8 == 0);
  for (const uint16_t* p : planes) shared = shared && (reinterpret_cast<uintptr_t>(p) & 15) == phase;
  // A phase of 6 bytes leaves 10 bytes, or 5 samples, before the next boundary.
  uint32_t head = uint32_t((16 - phase) & 15) / 2;
  if (head > cols) head = cols;
  // This must precede building Gray, whose narrowing casts rely on Fits.
  if (!shared || !Gray<kPlanes>::Fits(scales, weights) || cols - head < 8) return ref(0, rows, cols);
  const Gray<kPlanes> gray(scales, weights);
  // With cols = 30 and head = 5 there are 3 blocks, done is 29 and one column remains.
  const uint32_t blocks = (cols - head) / 8, done = head + 8 * blocks;
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  ref(0, rows, head);
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t row = ptrdiff_t(r) * rowStep + head;
    for (uint32_t b = 0; b < blocks; ++b) {
      const ptrdiff_t at = row + 8 * ptrdiff_t(b);
      __m128i x[kPlanes];
      for (uint32_t k = 0; k < kPlanes; ++k)
        x[k] = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(planes[k] + at)), flip);
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + at), _mm_xor_si128(gray.Block(x), flip));
    }
  }
  ref(done, rows, cols - done);
}

}  // namespace wz_gray_sse2

void ConvertCameraToGray16_SSE2(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint16_t* dst,
                                uint32_t rows, uint32_t cols, int32_t rowStep, const int32_t* scales,
                                const int32_t* weights) {
  const uint16_t* const planes[3] = {plane0, plane1, plane2};
  // The lambda shifts all pointers by the same x, so head, tail and full fallback share one
  // reference call; its width n can be 0.
  wz_gray_sse2::ConvertRows(planes, dst, rows, cols, rowStep, scales, weights, [&](uint32_t x, uint32_t r, uint32_t n) {
    RefConvertCameraToGray16(plane0 + x, plane1 + x, plane2 + x, dst + x, r, n, rowStep, scales, weights);
  });
}

void ConvertCameraToGray4Plane16_SSE2(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                      const uint16_t* plane3, uint16_t* dst, uint32_t rows, uint32_t cols,
                                      int32_t rowStep, const int32_t* scales, const int32_t* weights) {
  // The array length selects the four-plane form, which reads three scales and four weights.
  const uint16_t* const planes[4] = {plane0, plane1, plane2, plane3};
  wz_gray_sse2::ConvertRows(planes, dst, rows, cols, rowStep, scales, weights, [&](uint32_t x, uint32_t r, uint32_t n) {
    RefConvertCameraToGray4Plane16(plane0 + x, plane1 + x, plane2 + x, plane3 + x, dst + x, r, n, rowStep, scales,
                                   weights);
  });
}
