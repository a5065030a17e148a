// Dequantisation and the scaled (AAN) inverse DCT in integer arithmetic.
// Samples come out as 8 × (sample − 128), saturated to −1024 … 1023.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The full transform with the rows in 16-bit SIMD lanes: columns as above but
// rounded to 16 bits, then each row multiplication on the magnitude with a
// 16-bit fraction. Outputs saturate to −1024 … 1016. Falls back to the
// integer transform where SSE2 is not compiled in.
void InverseDCTSSE2(const int16_t* coefficients, const int64_t* qi, int16_t* out, std::ptrdiff_t stride);

inline int16_t SaturateSample(int64_t x) {
  x = (x + 0x7FFF) >> 16;
  return static_cast<int16_t>(x < -1024 ? -1024 : (x > 1023 ? 1023 : x));
}

inline int16_t DCSample(int16_t dc, int64_t q0) { return SaturateSample(dc * q0); }

}  // namespace NXJPEG::Impl
