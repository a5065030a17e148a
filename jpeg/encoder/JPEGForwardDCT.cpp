#include "jpeg/encoder/JPEGForwardDCT.h"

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

}  // namespace

void ForwardDCTQuantise(int16_t block[64], const int32_t reciprocals[64]) {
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
  for (int k = 0; k < 64; ++k) {
    const int n = kZigZag[k];
    int64_t q = (int64_t(coef[n]) * reciprocals[n] + 32767) >> 16;
    // Baseline streams carry at most 11-bit DC and 10-bit AC magnitudes.
    const int64_t limit = k ? 1023 : 2047;
    if (q > limit) q = limit;
    if (q < -limit) q = -limit;
    block[k] = int16_t(q);
  }
}

}  // namespace NXJPEG::Impl
