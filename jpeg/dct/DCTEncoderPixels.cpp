// The DCT encoder's pixel path: colour conversion of each row, down-sampling,
// completion of edge blocks by reflection and the integer forward transform.
#include <cstring>

#include "jpeg/dct/DCTEncoder.h"

namespace dct_impl {

namespace {

// Source positions that complete a block holding k < 8 samples.
const uint8_t kReflect[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 1, 1, 0}, {0, 1, 2, 0, 0, 2, 1, 0},
    {0, 1, 2, 3, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 0},
};

// How the samples of a group of `max` inputs make output `pos` of `own`
// outputs: weighted offsets, rounding bias and shift.
struct Taps {
  int n = 1;
  int offset[4] = {0, 0, 0, 0};
  int weight[4] = {1, 0, 0, 0};
  int bias = 0, shift = 0;
};

Taps Select(int max, int own, int pos) {
  Taps t;
  static const int kPick[5][4][3] = {
      {}, {}, {{0}, {}, {}}, {{1}, {0, 2}, {}}, {{1}, {0, 2}, {0, 1, 3}},
  };
  t.offset[0] = max == own ? pos : kPick[max][own - 1][pos];
  return t;
}

Taps Blend(int max, int own, int pos) {
  Taps t;
  auto set = [&t](std::initializer_list<int> offsets, std::initializer_list<int> weights, int bias, int shift) {
    t.n = int(offsets.size());
    int i = 0;
    for (int o : offsets) t.offset[i++] = o;
    i = 0;
    for (int w : weights) t.weight[i++] = w;
    t.bias = bias;
    t.shift = shift;
  };
  if (max == own) {
    t.offset[0] = pos;
  } else if (max == 2) {
    set({0, 1}, {1, 1}, 1, 1);
  } else if (max == 3 && own == 1) {
    set({0, 1, 2}, {1, 2, 1}, 2, 2);
  } else if (max == 3) {
    set({pos == 0 ? 0 : 2, 1}, {3, 1}, 2, 2);
  } else if (own == 1) {
    set({0, 1, 2, 3}, {1, 1, 1, 1}, 2, 2);
  } else if (own == 2) {
    set({2 * pos, 2 * pos + 1}, {1, 1}, 1, 1);
  } else if (pos == 1) {
    set({1, 2}, {1, 1}, 1, 1);
  } else {
    t.offset[0] = pos == 0 ? 0 : 3;
  }
  return t;
}

// One pass of the scaled 8-point flow graph; products at 16 fraction bits.
inline void Pass(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4, int64_t d5, int64_t d6, int64_t d7,
                 int64_t out[8]) {
  const int64_t t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
  const int64_t t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;
  const int64_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
  out[0] = e10 + e11;
  out[4] = e10 - e11;
  const int64_t z1 = ((e12 + e13) * 46336) >> 16;
  out[2] = e13 + z1;
  out[6] = e13 - z1;
  const int64_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
  const int64_t z5 = ((o10 - o12) * 25080) >> 16;
  const int64_t z2 = ((o10 * 35464) >> 16) + z5;
  const int64_t z4 = ((o12 * 85632) >> 16) + z5;
  const int64_t z3 = (o11 * 46336) >> 16;
  const int64_t z11 = t7 + z3, z13 = t7 - z3;
  out[5] = z13 + z2;
  out[3] = z13 - z2;
  out[1] = z11 + z4;
  out[7] = z11 - z4;
}

}  // namespace

// Level-shifted samples with 8 fraction bits in; coefficients out at the
// quantiser's scale (8 s(u) s(v) F x 65536).
void ForwardTransform(const int16_t in[64], int64_t out[64]) {
  int64_t rowsOut[64];
  for (int r = 0; r < 8; ++r) {
    const int16_t* p = in + 8 * r;
    Pass(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], rowsOut + 8 * r);
  }
  for (int c = 0; c < 8; ++c) {
    const int64_t* p = rowsOut + c;
    int64_t col[8];
    Pass(p[0], p[8], p[16], p[24], p[32], p[40], p[48], p[56], col);
    for (int r = 0; r < 8; ++r) out[8 * r + c] = col[r] * 256;
  }
}

}  // namespace dct_impl

// Converts one input row into the full-resolution rows of the components:
// plain 8-bit values, or values x 256 in the high-precision path.
void dct_encoder::ConvertRow(const uint8_t* row) {
  const size_t at = size_t(rowsInMcuRow) * size_t(columns);
  int32_t* out[4] = {};
  for (int i = 0; i < colors; ++i) out[i] = comp[i].rows.data() + at;
  if (transform == 0) {
    for (int x = 0; x < columns; ++x)
      for (int i = 0; i < colors; ++i) out[i][x] = row[x * colors + i];
    return;
  }
  const bool invert = transform == 2;
  const int hp = highPrecision ? 8 : 0;
  // Chroma of each pixel pair from the pair's average, when blend merges pairs.
  const bool pairs = blend && comp[0].h == 2 && comp[1].h == 1;
  for (int x = 0; x < columns; ++x) {
    const uint8_t* p = row + x * colors;
    int rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = invert ? 255 - p[k] : p[k];
    const int32_t y = yTab[0][rgb[0]] + yTab[1][rgb[1]] + yTab[2][rgb[2]];
    out[0][x] = (y + (32768 >> hp)) >> (16 - hp);
    if (colors == 4) out[3][x] = p[3];
    if (pairs) {
      if (x & 1) continue;
      int sum[3];
      const uint8_t* q = x + 1 < columns ? p + colors : p;
      for (int k = 0; k < 3; ++k) sum[k] = rgb[k] + (invert ? 255 - q[k] : q[k]);
      // Half-scale sums: the conversion of the pair's average.
      const int32_t cb = -11059 * sum[0] - 21709 * sum[1] + 32768 * sum[2];
      const int32_t cr = 32768 * sum[0] - 27439 * sum[1] - 5329 * sum[2];
      const int32_t cbv = ((cb + (256 << 16)) + (65536 >> hp)) >> (17 - hp);
      const int32_t crv = ((cr + (256 << 16)) + (65536 >> hp)) >> (17 - hp);
      const int32_t limit = 255 << hp;
      out[1][x] = std::min(cbv, limit);
      out[2][x] = std::min(crv, limit);
      if (x + 1 < columns) {
        out[1][x + 1] = out[1][x];
        out[2][x + 1] = out[2][x];
      }
      continue;
    }
    const int32_t cb = cbTab[0][rgb[0]] + cbTab[1][rgb[1]] + cbTab[2][rgb[2]] + (128 << 16);
    const int32_t cr = crTab[0][rgb[0]] + crTab[1][rgb[1]] + crTab[2][rgb[2]] + (128 << 16);
    const int32_t limit = 255 << hp;
    out[1][x] = std::min((cb + (32768 >> hp)) >> (16 - hp), limit);
    out[2][x] = std::min((cr + (32768 >> hp)) >> (16 - hp), limit);
  }
}

// Down-samples the gathered rows of component i into its plane and completes
// the partial blocks at the right and bottom edges.
void dct_encoder::BuildPlane(int i) {
  dct_impl::Component& c = comp[i];
  const bool hp = highPrecision && i < 3;
  const int rowsHere = (rowsInMcuRow * c.v + vmax - 1) / vmax;
  const size_t stride = size_t(c.paddedColumns);
  std::vector<int32_t> line(size_t(c.imageColumns));
  auto store = [&](int16_t* dst, int32_t value) { *dst = int16_t(hp ? value - 32768 : (value - 128) * 256); };
  for (int r = 0; r < rowsHere; ++r) {
    const dct_impl::Taps vt = blend ? dct_impl::Blend(vmax, c.v, r % c.v) : dct_impl::Select(vmax, c.v, r % c.v);
    const int groupRow = (r / c.v) * vmax;
    for (int x = 0; x < c.imageColumns; ++x) {
      const dct_impl::Taps ht =
          (blend && hmax == 2) ? dct_impl::Blend(hmax, c.h, x % c.h) : dct_impl::Select(hmax, c.h, x % c.h);
      const int groupColumn = (x / c.h) * hmax;
      int64_t sum = 0;
      for (int a = 0; a < vt.n; ++a) {
        const int sr = std::min(groupRow + vt.offset[a], rowsInMcuRow - 1);
        const int32_t* src = c.rows.data() + size_t(sr) * size_t(columns);
        int64_t hsum = 0;
        for (int b = 0; b < ht.n; ++b)
          hsum += int64_t(ht.weight[b]) * src[std::min(groupColumn + ht.offset[b], columns - 1)];
        sum += vt.weight[a] * ((hsum + ht.bias) >> ht.shift);
      }
      line[size_t(x)] = int32_t((sum + vt.bias) >> vt.shift);
    }
    int16_t* dst = c.plane.data() + size_t(r) * stride;
    for (int x = 0; x < c.imageColumns; ++x) store(dst + x, line[size_t(x)]);
    const int k = c.imageColumns & 7;
    if (k) {
      const int start = c.imageColumns - k;
      for (int x = k; x < 8; ++x) dst[start + x] = dst[start + dct_impl::kReflect[k][x]];
    }
  }
  // Bottom: the partial block by reflection, whole blocks below it zero.
  const int k = rowsHere & 7;
  const int blockEnd = k ? rowsHere - k + 8 : rowsHere;
  for (int r = rowsHere; r < 8 * c.v; ++r) {
    int16_t* dst = c.plane.data() + size_t(r) * stride;
    if (r < blockEnd) {
      const int16_t* src = c.plane.data() + size_t(rowsHere - k + dct_impl::kReflect[k][r & 7]) * stride;
      std::memcpy(dst, src, stride * sizeof(int16_t));
    } else {
      for (size_t x = 0; x < stride; ++x) dst[x] = -32768;
    }
  }
}
