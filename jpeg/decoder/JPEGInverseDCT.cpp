#include "jpeg/decoder/JPEGInverseDCT.h"

namespace NXJPEG::Impl {

const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const double kAANScale[8] = {1.0,       1.3870399, 1.306563,   1.1758755,
                             1.0,       0.78569496, 0.5411951, 0.27589938};

namespace {

// The flow graph's four multiplications with 9 fractional bits. The inputs
// are 16.16 fixed point and may be far outside the sample range for damaged
// data, so the arithmetic is 64-bit throughout.
inline int64_t Mul(int64_t x, int64_t k) { return ((x + 255) >> 9) * k; }
constexpr int64_t k1_082 = 554, k1_414 = 724, k1_847 = 946, k2_613 = 1338;

template <typename Out, typename Store>
inline void Butterfly(const int64_t in[8], Out out, Store store) {
  int64_t tmp10 = in[0] + in[4], tmp11 = in[0] - in[4];
  int64_t tmp13 = in[2] + in[6];
  int64_t tmp12 = Mul(in[2] - in[6], k1_414) - tmp13;
  int64_t e0 = tmp10 + tmp13, e3 = tmp10 - tmp13;
  int64_t e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;

  int64_t z13 = in[5] + in[3], z10 = in[5] - in[3];
  int64_t z11 = in[1] + in[7], z12 = in[1] - in[7];
  int64_t o7 = z11 + z13;
  int64_t o11 = Mul(z11 - z13, k1_414);
  int64_t z5 = Mul(z10 + z12, k1_847);
  int64_t o10 = Mul(z12, k1_082) - z5;
  int64_t o12 = z5 - Mul(z10, k2_613);
  int64_t o6 = o12 - o7;
  int64_t o5 = o11 - o6;
  int64_t o4 = o10 + o5;

  store(out, 0, e0 + o7);
  store(out, 7, e0 - o7);
  store(out, 1, e1 + o6);
  store(out, 6, e1 - o6);
  store(out, 2, e2 + o5);
  store(out, 5, e2 - o5);
  store(out, 4, e3 + o4);
  store(out, 3, e3 - o4);
}

}  // namespace

void InverseDCT(const int16_t* c, const int64_t* qi, int16_t* out, std::ptrdiff_t stride, int count) {
  if (count <= 1) {
    int16_t v = DCSample(c[0], qi[0]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) out[y * stride + x] = v;
    return;
  }
  int64_t work[64];
  // Columns first; a column with only its first input nonzero is flat.
  for (int col = 0; col < 8; ++col) {
    if (!(c[8 + col] | c[16 + col] | c[24 + col] | c[32 + col] | c[40 + col] | c[48 + col] | c[56 + col])) {
      int64_t v = c[col] * qi[col];
      for (int r = 0; r < 8; ++r) work[r * 8 + col] = v;
      continue;
    }
    int64_t in[8];
    for (int r = 0; r < 8; ++r) in[r] = c[r * 8 + col] * qi[r * 8 + col];
    Butterfly(in, work + col, [](int64_t* o, int r, int64_t v) { o[r * 8] = v; });
  }
  for (int row = 0; row < 8; ++row) {
    const int64_t* in = work + row * 8;
    int16_t* o = out + row * stride;
    if (!(in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7])) {
      int16_t v = SaturateSample(in[0]);
      for (int x = 0; x < 8; ++x) o[x] = v;
      continue;
    }
    Butterfly(in, o, [](int16_t* d, int x, int64_t v) { d[x] = SaturateSample(v); });
  }
}

}  // namespace NXJPEG::Impl
