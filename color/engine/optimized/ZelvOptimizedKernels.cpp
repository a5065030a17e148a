/*
 * Converts runs of pixels through packed records of curves, matrices and pointers to table blocks.
 * Table kernels turn each input into a node index and a fraction, then interpolate between
 * neighbouring nodes; those with XYZ on one side go through Lab, using two lookup tables that are
 * built once and shared by all calls. Most integer kernels run under a per-pixel driver that
 * reuses the last result for repeated input. Record layouts and node counts are fixed by the casts
 * and constants in each kernel, so the code that fills a record must match them.
 */
#include "color/engine/optimized/ZelvOptimizedKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// f is a fraction of 0x8000, and adding 0x4000 rounds to nearest: a = 10, b = 20, f = 0x4000 gives
// (163840 + 16384) >> 15 = 5, so the result is 15.
inline int32_t Lerp(int32_t a, int32_t b, int32_t f) { return a + (((b - a) * f + 0x4000) >> 15); }
inline int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

struct Position {
  int32_t index, fraction;
};
// p is a value in 0x8000 units times the number of cells on the axis. With 24 cells, 0x8000 * 24
// gives index 24 and fraction 0, exactly the last node; anything larger would index beyond the
// table.
inline Position At(uint32_t p) { return {int32_t(p >> 15), int32_t(p & 0x7FFF)}; }

// A cube of 3-byte (or 1-byte) nodes held in one block per first index.
struct Cube {
  const uint8_t* const* blocks;
  int32_t row;    // bytes between second-axis neighbours
  int32_t width;  // bytes per node
  int32_t Node(int32_t i, int32_t j, int32_t k, int32_t c) const { return blocks[i][j * row + k * width + c]; }
};

// b first, then a (second axis), then the first axis; a zero fraction
// skips its step so that the node past the table is never read.
int32_t Trilinear(const Cube& t, Position x, Position y, Position z, int32_t c) {
  // Each level rounds to a whole number before the next one uses it, so changing the axis order
  // can change the result by a unit.
  auto alongZ = [&](int32_t i, int32_t j) {
    const int32_t v = t.Node(i, j, z.index, c);
    return z.fraction ? Lerp(v, t.Node(i, j, z.index + 1, c), z.fraction) : v;
  };
  auto alongY = [&](int32_t i) {
    const int32_t v = alongZ(i, y.index);
    return y.fraction ? Lerp(v, alongZ(i, y.index + 1), y.fraction) : v;
  };
  const int32_t v = alongY(x.index);
  return x.fraction ? Lerp(v, alongY(x.index + 1), x.fraction) : v;
}

// Interpolation on the tetrahedron of the cube that holds the point.
int32_t Tetrahedral(const Cube& t, Position x, Position y, Position z, int32_t c) {
  // Corner numbers use bit 0 for x, bit 1 for y and bit 2 for z. A branch walks from c0 to c7,
  // stepping first along the axis with the largest fraction, and weights each node difference by
  // that axis's fraction. Fractions 0x6000, 0x4000, 0x2000 visit c0, c1, c3, c7 and give each a
  // weight of 1/4. Equal fractions fit more than one branch, but the node in which the branches
  // differ cancels out, so the sum is the same.
  const int32_t i = x.index, j = y.index, k = z.index;
  const int32_t fx = x.fraction, fy = y.fraction, fz = z.fraction;
  // A zero fraction keeps the axis on its own node, so an index at the end of the table is not
  // stepped past; the matching difference is zero as well.
  const int32_t i1 = fx ? i + 1 : i, j1 = fy ? j + 1 : j, k1 = fz ? k + 1 : k;
  const int32_t c0 = t.Node(i, j, k, c), c7 = t.Node(i1, j1, k1, c);
  int32_t sum;
  if (fx >= fy && fy >= fz) {
    const int32_t c1 = t.Node(i1, j, k, c), c3 = t.Node(i1, j1, k, c);
    sum = (c1 - c0) * fx + (c3 - c1) * fy + (c7 - c3) * fz;
  } else if (fx >= fz && fz >= fy) {
    const int32_t c1 = t.Node(i1, j, k, c), c5 = t.Node(i1, j, k1, c);
    sum = (c1 - c0) * fx + (c7 - c5) * fy + (c5 - c1) * fz;
  } else if (fz >= fx && fx >= fy) {
    const int32_t c4 = t.Node(i, j, k1, c), c5 = t.Node(i1, j, k1, c);
    sum = (c5 - c4) * fx + (c7 - c5) * fy + (c4 - c0) * fz;
  } else if (fy >= fx && fx >= fz) {
    const int32_t c2 = t.Node(i, j1, k, c), c3 = t.Node(i1, j1, k, c);
    sum = (c3 - c2) * fx + (c2 - c0) * fy + (c7 - c3) * fz;
  } else if (fy >= fz && fz >= fx) {
    const int32_t c2 = t.Node(i, j1, k, c), c6 = t.Node(i, j1, k1, c);
    sum = (c7 - c6) * fx + (c2 - c0) * fy + (c6 - c2) * fz;
  } else {
    const int32_t c4 = t.Node(i, j, k1, c), c6 = t.Node(i, j1, k1, c);
    sum = (c7 - c6) * fx + (c6 - c4) * fy + (c4 - c0) * fz;
  }
  // The products are summed exactly and rounded once, unlike Trilinear, so the two methods can
  // differ even where both are linear.
  return c0 + ((sum + 0x4000) >> 15);
}

// Runs `convert` per pixel, copying the previous output for a repeated
// input (compared by `mask`).
template <int In, int Out, typename Convert>
void PerPixel(const void* source, void* destination, uint32_t count, uint64_t mask, Convert convert) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  uint64_t previous = 0;
  // previous starts at 0, which is also the key of an all-zero pixel; without this flag such a
  // first pixel would copy output from before the buffer.
  bool have = false;
  for (uint32_t n = 0; n < count; ++n, s += In, d += Out) {
    uint64_t key = 0;
    // The key has room for 8 bytes, so In must not exceed 8. For 4-byte pixels the upper half
    // stays 0, and a mask of ~0ull compares all four bytes.
    std::memcpy(&key, s, In);
    // On a little-endian machine the first byte of the pixel lands in the low eight bits, which is
    // the part kIgnorePad removes. A mask may only drop bytes that convert does not read, or a
    // changed pixel would get the old output.
    key &= mask;
    if (have && key == previous) {
      std::memmove(d, d - Out, Out);
      continue;
    }
    convert(s, d);
    previous = key;
    have = true;
  }
}

// 8-bit words ignore their pad byte (the first) when compared.
constexpr uint64_t kIgnorePad = 0xFFFFFF00ull;

// A four-dimensional table of `width`-byte nodes, N per axis, one block
// per first index.
struct Hypercube {
  const uint8_t* const* blocks;
  int32_t n, width;
  // With n = 9 and width = 3, neighbours on the second, third and fourth axes lie 243, 27 and 3
  // bytes apart within a block.
  int32_t Node(const int32_t at[4], int32_t c) const {
    return blocks[at[0]][((at[1] * n + at[2]) * n + at[3]) * width + c];
  }
};

// K first, then Y, M and C, each step rounded. A zero fraction reads its
// axis's own node twice, so nothing past the table is read and the step
// changes nothing.
struct Corners {
  const uint8_t* block[2];
  int32_t offset[8];  // M, Y, K bits of the corner, K fastest
  int32_t f[4];
};

// Finds the sixteen corners, two blocks with eight offsets each, once per pixel; Quadrilinear then
// only adds the channel number, so the channels share this work.
inline Corners CornersOf(const Hypercube& t, const Position p[4]) {
  Corners q;
  q.block[0] = t.blocks[p[0].index];
  q.block[1] = t.blocks[p[0].index + (p[0].fraction ? 1 : 0)];
  const int32_t n = t.n, w = t.width;
  const int32_t m[2] = {p[1].index * n * n * w, (p[1].index + (p[1].fraction ? 1 : 0)) * n * n * w};
  const int32_t y[2] = {p[2].index * n * w, (p[2].index + (p[2].fraction ? 1 : 0)) * n * w};
  const int32_t k[2] = {p[3].index * w, (p[3].index + (p[3].fraction ? 1 : 0)) * w};
  // Corner 5 is binary 101: the upper node on the second axis, the lower on the third and the
  // upper on the fourth.
  for (int i = 0; i < 8; ++i) q.offset[i] = m[i >> 2] + y[(i >> 1) & 1] + k[i & 1];
  for (int d = 0; d < 4; ++d) q.f[d] = p[d].fraction;
  return q;
}

// Offsets 0 to 3 belong to the lower node of the second axis and 4 to 7 to the upper one. Each
// block is reduced to one value, and the first axis joins the two at the end.
inline int32_t Quadrilinear(const Corners& q, int32_t c) {
  int32_t v[2];
  for (int cb = 0; cb < 2; ++cb) {
    const uint8_t* b = q.block[cb] + c;
    const int32_t y0 =
        Lerp(Lerp(b[q.offset[0]], b[q.offset[1]], q.f[3]), Lerp(b[q.offset[2]], b[q.offset[3]], q.f[3]), q.f[2]);
    const int32_t y1 =
        Lerp(Lerp(b[q.offset[4]], b[q.offset[5]], q.f[3]), Lerp(b[q.offset[6]], b[q.offset[7]], q.f[3]), q.f[2]);
    v[cb] = Lerp(y0, y1, q.f[1]);
  }
  return Lerp(v[0], v[1], q.f[0]);
}

// The five nodes from the cell's base along the axes in falling order of
// their fractions.
int32_t Simplex(const Hypercube& t, const Position p[4], int32_t c) {
  int order[4] = {0, 1, 2, 3};
  std::stable_sort(order, order + 4, [&](int a, int b) { return p[a].fraction > p[b].fraction; });
  int32_t at[4] = {p[0].index, p[1].index, p[2].index, p[3].index};
  int32_t previous = t.Node(at, c);
  const int32_t base = previous;
  int32_t sum = 0;
  for (int d : order) {
    // Fractions come in falling order, so after the first zero the rest are zero too; stopping
    // here keeps at[d] inside the table. Fractions of 1/2, 1/4, 0 and 0 read three nodes with
    // weights 1/2, 1/4 and 1/4.
    if (!p[d].fraction) break;
    ++at[d];
    const int32_t next = t.Node(at, c);
    sum += (next - previous) * p[d].fraction;
    previous = next;
  }
  return base + ((sum + 0x4000) >> 15);
}

// Widens a byte so that 255 reaches 0x8000 exactly: (255 * 257 + 1) >> 1 = 32768, while 128
// becomes 16448.
inline uint32_t Expand(uint32_t v) { return (v * 257 + 1) >> 1; }

}  // namespace

// The record holds nine int16 coefficients followed by three output curves of 4097 bytes. Word 0
// of a source pixel is not used in the sum but still takes part in the repeat test.
void ZelvKernelXYZToMatrixRGB(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* m = static_cast<const int16_t*>(record);
  const auto* curves = reinterpret_cast<const uint8_t*>(m + 9);
  PerPixel<8, 4>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    uint16_t p[4];
    std::memcpy(p, s, 8);
    d[0] = 0;
    for (int r = 0; r < 3; ++r) {
      // A coefficient of 8192 stands for 1.0: with an input of 0x8000 the product shifted by 16 is
      // 4096, the last curve entry. The clamp keeps sums outside the range on the curve's ends.
      const int32_t v =
          (m[3 * r] * int32_t(p[1]) + m[3 * r + 1] * int32_t(p[2]) + m[3 * r + 2] * int32_t(p[3]) + 0x8000) >> 16;
      d[1 + r] = curves[r * 4097 + Clamp(v, 0, 4096)];
    }
  });
}

// The record holds three input curves of 256 words, then nine int16 coefficients.
void ZelvKernelMatrixRGBToXYZ(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const auto* m = reinterpret_cast<const int16_t*>(curves + 768);
  PerPixel<4, 8>(source, destination, count, kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    const int32_t c[3] = {curves[s[1]], curves[256 + s[2]], curves[512 + s[3]]};
    uint16_t out[4] = {0, 0, 0, 0};
    // Each product fits in 32 bits but a sum of three may not; widening the first term makes the
    // additions 64-bit. The shift by 13 cancels the 8192 scale, so results stay in the units of
    // the curves, capped at 65535.
    for (int r = 0; r < 3; ++r)
      out[1 + r] = uint16_t(
          Clamp((int64_t(m[3 * r]) * c[0] + m[3 * r + 1] * c[1] + m[3 * r + 2] * c[2] + 4096) >> 13, 0, 65535));
    std::memcpy(d, out, 8);
  });
}

// Joins the two matrix kernels in one step: input curves, matrix, then 4097-byte output curves
// straight after the coefficients. The shift by 16 turns the sum directly into a curve index from
// 0 to 4096.
void ZelvKernelMatrixRGBToRGB(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const auto* m = reinterpret_cast<const int16_t*>(curves + 768);
  const auto* out = reinterpret_cast<const uint8_t*>(m + 9);
  PerPixel<4, 4>(source, destination, count, kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    const int32_t c[3] = {curves[s[1]], curves[256 + s[2]], curves[512 + s[3]]};
    d[0] = 0;
    for (int r = 0; r < 3; ++r) {
      const int32_t v = (m[3 * r] * c[0] + m[3 * r + 1] * c[1] + m[3 * r + 2] * c[2] + 0x8000) >> 16;
      d[1 + r] = out[r * 4097 + Clamp(v, 0, 4096)];
    }
  });
}

void ZelvKernelLabTable(const void* source, void* destination, uint32_t count, const void* record, bool tetrahedral) {
  const auto* blocks = static_cast<const uint8_t* const*>(record);
  const auto* curves = reinterpret_cast<const uint8_t*>(blocks + 25);
  // A row is 25 nodes of 3 bytes, and the 25 block pointers form the first axis; the output curves
  // start right behind those pointers.
  const Cube cube{blocks, 75, 3};
  PerPixel<4, 4>(source, destination, count, tetrahedral ? ~0ull : kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    // L spreads its 255 steps over all 24 cells, so 255 lands on node 24. a and b use 256 steps
    // instead: 128 * 3072 is 12 * 32768, so neutral falls exactly on node 12, and 255 stays inside
    // cell 23 with fraction 29696.
    const Position L = At(((s[1] * 257u + 1) >> 1) * 24), a = At(s[2] * 3072u), b = At(s[3] * 3072u);
    d[0] = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t v = tetrahedral ? Tetrahedral(cube, L, a, b, c) : Trilinear(cube, L, a, b, c);
      d[1 + c] = curves[c * 256 + Clamp(v, 0, 255)];
    }
  });
}

void ZelvKernelRGBToLabTable(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const auto* blocks = reinterpret_cast<const uint8_t* const*>(curves + 768);
  const Cube cube{blocks, 75, 3};
  PerPixel<4, 4>(source, destination, count, kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    // The curves place each channel on the grid, so their entries must not exceed 0x8000; that
    // value already gives node 24 with fraction 0.
    const Position r = At(curves[s[1]] * 24u), g = At(curves[256 + s[2]] * 24u), b = At(curves[512 + s[3]] * 24u);
    d[0] = 0;
    for (int c = 0; c < 3; ++c) d[1 + c] = uint8_t(Clamp(Trilinear(cube, r, g, b, c), 0, 255));
  });
}

void ZelvKernelRGBToRGBTable(const void* source, void* destination, uint32_t count, const void* record,
                             bool tetrahedral) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const auto* blocks = reinterpret_cast<const uint8_t* const*>(curves + 768);
  const Cube cube{blocks, 48, 3};
  PerPixel<4, 4>(source, destination, count, tetrahedral ? ~0ull : kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    // The grid has 16 nodes per axis. In tetrahedral mode 0x8000 becomes 491488, which is cell 14
    // with fraction 32736, just short of node 15; between nodes 0 and 255 that still rounds to
    // 255. The trilinear scale puts 0x8000 on node 15 itself.
    auto pos = [&](uint32_t v) { return At(tetrahedral ? (v * 15359u) >> 10 : v * 15u); };
    const Position r = pos(curves[s[1]]), g = pos(curves[256 + s[2]]), b = pos(curves[512 + s[3]]);
    d[0] = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t v = tetrahedral ? Tetrahedral(cube, r, g, b, c) : Trilinear(cube, r, g, b, c);
      d[1 + c] = uint8_t(Clamp(v, 0, 255));
    }
  });
}

void ZelvKernelRGBToGrayTable(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const auto* blocks = reinterpret_cast<const uint8_t* const*>(curves + 768);
  const Cube cube{blocks, 16, 1};
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  // Output is one byte per pixel while the source advances by four, and each pixel is computed
  // without the repeat test.
  for (uint32_t n = 0; n < count; ++n, s += 4) {
    const Position r = At(curves[s[1]] * 15u), g = At(curves[256 + s[2]] * 15u), b = At(curves[512 + s[3]] * 15u);
    d[n] = uint8_t(Clamp(Trilinear(cube, r, g, b, 0), 0, 255));
  }
}

// Uses the same grid placement as ZelvKernelLabTable, but the record is only the block pointers,
// so the interpolated bytes are written without output curves.
void ZelvKernelLabToLabTable(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* blocks = static_cast<const uint8_t* const*>(record);
  const Cube cube{blocks, 75, 3};
  PerPixel<4, 4>(source, destination, count, kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    const Position L = At(((s[1] * 257u + 1) >> 1) * 24), a = At(s[2] * 3072u), b = At(s[3] * 3072u);
    d[0] = 0;
    for (int c = 0; c < 3; ++c) d[1 + c] = uint8_t(Clamp(Trilinear(cube, L, a, b, c), 0, 255));
  });
}

void ZelvKernelCMYKToLab(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* curves = static_cast<const uint16_t*>(record);
  // The nine block pointers follow four curves of 256 words. With 9 nodes per axis there are 8
  // cells, hence the factor 8 below. Byte 0 is a colour channel here, so the repeat test must
  // compare all four bytes.
  const Hypercube table{reinterpret_cast<const uint8_t* const*>(curves + 1024), 9, 3};
  PerPixel<4, 4>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    Position p[4];
    for (int i = 0; i < 4; ++i) p[i] = At(curves[256 * i + s[i]] * 8u);
    const Corners q = CornersOf(table, p);
    d[0] = 0;
    for (int c = 0; c < 3; ++c) d[1 + c] = uint8_t(Clamp(Quadrilinear(q, c), 0, 255));
  });
}

void ZelvKernelCMYKToRGB(const void* source, void* destination, uint32_t count, const void* record, bool simplex) {
  const Hypercube table{static_cast<const uint8_t* const*>(record), 9, 4};
  PerPixel<4, 4>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    Position p[4];
    // The simplex path cuts a byte into cells of 32 codes: 100 gives cell 3 and fraction 4 * 1028
    // = 4112, and 255 gives cell 7 and fraction 31868, so node 8 is only read as an upper
    // neighbour. The other path lets 255 reach node 8 itself. Nodes are 4 bytes wide, of which the
    // first three are read.
    for (int i = 0; i < 4; ++i)
      p[i] = simplex ? Position{int32_t(s[i] >> 5), int32_t((s[i] & 31) * 1028)} : At(Expand(s[i]) * 8);
    d[0] = 0;
    if (simplex) {
      for (int c = 0; c < 3; ++c) d[1 + c] = uint8_t(Clamp(Simplex(table, p, c), 0, 255));
    } else {
      const Corners q = CornersOf(table, p);
      for (int c = 0; c < 3; ++c) d[1 + c] = uint8_t(Clamp(Quadrilinear(q, c), 0, 255));
    }
  });
}

void ZelvKernelCMYKToCMYK(const void* source, void* destination, uint32_t count, const void* record) {
  const Hypercube table{static_cast<const uint8_t* const*>(record), 16, 4};
  PerPixel<4, 4>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    Position p[4];
    // Sixteen nodes make 15 cells, 17 codes apart: byte 17 becomes 2185 * 15 = 32775, which is
    // node 1 with fraction 7, too small to move the rounded result off that node.
    for (int i = 0; i < 4; ++i) p[i] = At(Expand(s[i]) * 15);
    const Corners q = CornersOf(table, p);
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(Clamp(Quadrilinear(q, c), 0, 255));
  });
}

void ZelvKernelRGBToCMYK(const void* source, void* destination, uint32_t count, const void* record) {
  // Nodes are 4 bytes wide, so a row of 25 takes 100 bytes. All four output bytes carry colour, so
  // no byte is set to 0 as in the RGB kernels.
  const Cube cube{static_cast<const uint8_t* const*>(record), 100, 4};
  PerPixel<4, 4>(source, destination, count, kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    const Position r = At(Expand(s[1]) * 24), g = At(Expand(s[2]) * 24), b = At(Expand(s[3]) * 24);
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(Clamp(Trilinear(cube, r, g, b, c), 0, 255));
  });
}

namespace {

struct FloatCube {
  const uint8_t* const* blocks;
  float Node(int i, int j, int k, int c) const {
    float v;
    // A node is three floats, 12 bytes, and a row of 32 nodes takes 384. Copying the bytes avoids
    // any demand on the alignment of the block.
    std::memcpy(&v, blocks[i] + j * 384 + k * 12 + 4 * c, 4);
    return v;
  }
};

// The table coordinate (0..31) of a value through the breakpoints.
float TableCoordinate(float v, const float* bp) {
  // Written as a negated test so that NaN also becomes -1; a plain v < -1 would let it through to
  // the integer conversion below.
  if (!(v > -1.0f)) v = -1.0f;
  if (v > 6.0f) v = 6.0f;
  // The range -1 to 6 becomes 0 to 7, one breakpoint segment per unit: 0.5 lies halfway between
  // bp[1] and bp[2]. An input of 6 gives n = 7 with f = 0, and bp[8] is still read. Breakpoints
  // within 0 to 1 keep the result within 0 to 31.
  const float s = (v + 1.0f) / 7.0f * 7.0f;
  const int n = int(std::floor(s));
  const float f = s - float(n);
  return 31.0f * (bp[n] + f * (bp[n + 1] - bp[n]));
}

}  // namespace

void ZelvKernelOverRangeRGBTable(const void* source, void* destination, uint32_t count, const void* record,
                                 bool tetrahedral) {
  const auto* r = static_cast<const ZelvOverRangeTableRecord*>(record);
  const float* bp = r->breakpoints;
  const FloatCube cube{r->blocks};
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  // Pixels are four floats. The first is neither read nor written, so those four destination bytes
  // keep what they held.
  for (uint32_t n = 0; n < count; ++n, s += 16, d += 16) {
    float in[3];
    std::memcpy(in, s + 4, 12);
    int i[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
      const float t = TableCoordinate(in[c], bp);
      i[c] = int(t);
      // Coordinate 31 becomes cell 30 with fraction 1, so the node at index + 1 always exists and
      // zero fractions need no special case as they do in the integer tables.
      if (i[c] > 30) i[c] = 30;
      f[c] = t - float(i[c]);
    }
    float out[3];
    for (int c = 0; c < 3; ++c) {
      auto N = [&](int a, int b, int e) { return cube.Node(i[0] + a, i[1] + b, i[2] + e, c); };
      // Blends along the third axis, then the second, then the first. Results are neither rounded
      // nor clamped, so node values outside 0 to 1 pass through.
      if (!tetrahedral) {
        const float x00 = N(0, 0, 0) + (N(0, 0, 1) - N(0, 0, 0)) * f[2];
        const float x01 = N(0, 1, 0) + (N(0, 1, 1) - N(0, 1, 0)) * f[2];
        const float x10 = N(1, 0, 0) + (N(1, 0, 1) - N(1, 0, 0)) * f[2];
        const float x11 = N(1, 1, 0) + (N(1, 1, 1) - N(1, 1, 0)) * f[2];
        const float y0 = x00 + (x01 - x00) * f[1], y1 = x10 + (x11 - x10) * f[1];
        out[c] = y0 + (y1 - y0) * f[0];
        continue;
      }
      // Walk from the base node along the axes in falling order of their
      // fractions.
      int order[3] = {0, 1, 2};
      // The sort need not be stable: for equal fractions the node between the two steps cancels
      // out, apart from float rounding.
      std::sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
      int at[3] = {0, 0, 0};
      float previous = N(0, 0, 0), v = previous;
      for (int axis : order) {
        at[axis] = 1;
        const float next = N(at[0], at[1], at[2]);
        v += (next - previous) * f[axis];
        previous = next;
      }
      out[c] = v;
    }
    std::memcpy(d + 4, out, 12);
  }
}

// ---- XYZ through Lab ------------------------------------------------------------

namespace {

// L* in engine units (0x8000 = 100) of XYZ values (0x8000 = 1.0), one entry
// per 32 input units, and its inverse over L up to 42656 (L* 130).
struct LabTables {
  uint16_t lstar[2049];
  uint16_t inverse[1335];
  LabTables() {
    for (int i = 0; i <= 2048; ++i) {
      const double t = 32.0 * i / 32768.0;
      // The cube-root and the linear branch meet at L* = 8, so the curve has no jump there.
      const double l = t > 216.0 / 24389.0 ? 116.0 * std::cbrt(t) - 16.0 : t * 24389.0 / 27.0;
      lstar[i] = uint16_t(std::lround(std::min(65535.0, l * 327.68)));
    }
    for (int i = 0; i < 1335; ++i) {
      const double l = 32.0 * i / 327.68;
      const double t = l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l * 27.0 / 24389.0;
      // Entries from index 1333 on exceed 65535 before the cap, so without it the cast to 16 bits
      // would wrap bright values to dark ones.
      inverse[i] = uint16_t(std::lround(std::min(65535.0, t * 32768.0)));
    }
  }
};

const LabTables& Tables() {
  // The tables are built on the first call, which C++ guarantees happens once even with several
  // threads, and are only read afterwards.
  static const LabTables tables;
  return tables;
}

inline int32_t LStar(uint32_t x) {
  const uint16_t* t = Tables().lstar;
  // x must fit in 16 bits: 65535 gives i = 2047, and its upper neighbour is the last entry, 2048.
  const uint32_t i = x >> 5, f = x & 31;
  return t[i] + ((int32_t(t[i + 1]) - int32_t(t[i])) * int32_t(f) + 16) / 32;
}

inline uint16_t InverseLStar(int32_t l) {
  // Adding the a and b terms can push l outside the table, so both ends are cut here. Below 42656
  // the index is at most 1332, which leaves room for the neighbour.
  if (l <= 0) return 0;
  if (l >= 42656) return 0xFFFF;
  const uint16_t* t = Tables().inverse;
  const int32_t i = l >> 5, f = l & 31;
  return uint16_t(t[i] + ((int32_t(t[i + 1]) - int32_t(t[i])) * f + 16) / 32);
}

// Engine Lab (L 0..0x8000, a and b with 0x4000 = 0) of 'PXYZ' words.
inline void XYZToLab(const uint16_t* xyz, int32_t lab[3]) {
  // All three words go through the same L* curve; its offset of 16 cancels in the differences
  // below, leaving only a scale factor for a and b.
  const int32_t fx = LStar(xyz[1]), fy = LStar(xyz[2]), fz = LStar(xyz[3]);
  // Only the stored L is capped at 0x8000. The a and b terms below use the uncapped fy, so the cap
  // does not shift the colour of values brighter than 1.0.
  lab[0] = fy > 0x7FFF ? 0x8000 : fy;
  // 27586 / 16384 is 500 * 128 / (116 * 327.68), giving 128 units per unit of a*; the factor for b
  // does the same with 200 in place of 500. Adding 0x4000 puts neutral in the middle.
  lab[1] = Clamp((((fx - fy) * 27586 + 8192) >> 14) + 0x4000, 0, 0x8000);
  lab[2] = Clamp((((fy - fz) * 22069 + 0x4000) >> 15) + 0x4000, 0, 0x8000);
}

// Lab table bytes to 'PXYZ' words.
inline void LabBytesToXYZ(int32_t L, int32_t a, int32_t b, uint8_t* out) {
  const int32_t l16 = (L * 257 + 1) >> 1;
  // The constants hold both the centre of 128 and the rounding: 128 * 19462 - 2491008 = 128, half
  // of 256, which shifts down to 0. Neutral a and b thus leave l16 unchanged, and L = 255 gives
  // 0x8000 in all three words.
  const uint16_t xyz[4] = {0, InverseLStar(l16 + ((a * 19462 - 2491008) >> 8)), InverseLStar(l16),
                           InverseLStar(l16 - ((b * 24327 - 3113792) >> 7))};
  std::memcpy(out, xyz, 8);
}

}  // namespace

void ZelvKernelXYZViaLabTable(const void* source, void* destination, uint32_t count, const void* record,
                              bool tetrahedral) {
  const auto* blocks = static_cast<const uint8_t* const*>(record);
  const auto* curves = reinterpret_cast<const uint8_t*>(blocks + 25);
  const Cube cube{blocks, 75, 3};
  PerPixel<8, 4>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    uint16_t xyz[4];
    std::memcpy(xyz, s, 8);
    int32_t lab[3];
    XYZToLab(xyz, lab);
    // Lab is in 0x8000 units here rather than bytes, so one factor of 24 serves all axes. Neutral
    // 0x4000 * 24 is node 12, the same node that byte 128 reaches in ZelvKernelLabTable.
    const Position L = At(uint32_t(lab[0]) * 24), a = At(uint32_t(lab[1]) * 24), b = At(uint32_t(lab[2]) * 24);
    d[0] = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t v = tetrahedral ? Tetrahedral(cube, L, a, b, c) : Trilinear(cube, L, a, b, c);
      d[1 + c] = curves[c * 256 + Clamp(v, 0, 255)];
    }
  });
}

void ZelvKernelRGBToXYZViaLab(const void* source, void* destination, uint32_t count, const void* record,
                              bool tetrahedral) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const auto* blocks = reinterpret_cast<const uint8_t* const*>(curves + 768);
  const Cube cube{blocks, 75, 3};
  PerPixel<4, 8>(source, destination, count, tetrahedral ? ~0ull : kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    const Position r = At(curves[s[1]] * 24u), g = At(curves[256 + s[2]] * 24u), b = At(curves[512 + s[3]] * 24u);
    int32_t lab[3];
    // All three Lab channels are needed before the conversion, because X mixes L with a and Z
    // mixes L with b. They are rounded to bytes first, so the steps of the XYZ output are those of
    // 8-bit Lab.
    for (int c = 0; c < 3; ++c)
      lab[c] = Clamp(tetrahedral ? Tetrahedral(cube, r, g, b, c) : Trilinear(cube, r, g, b, c), 0, 255);
    LabBytesToXYZ(lab[0], lab[1], lab[2], d);
  });
}

void ZelvKernelLabToXYZTable(const void* source, void* destination, uint32_t count, const void* record) {
  const auto* blocks = static_cast<const uint8_t* const*>(record);
  const Cube cube{blocks, 75, 3};
  PerPixel<4, 8>(source, destination, count, kIgnorePad, [&](const uint8_t* s, uint8_t* d) {
    const Position L = At(((s[1] * 257u + 1) >> 1) * 24), a = At(s[2] * 3072u), b = At(s[3] * 3072u);
    int32_t lab[3];
    for (int c = 0; c < 3; ++c) lab[c] = Clamp(Trilinear(cube, L, a, b, c), 0, 255);
    LabBytesToXYZ(lab[0], lab[1], lab[2], d);
  });
}

// Needs no record: the Lab bytes are converted directly, with the same formula that the table
// kernels apply to their interpolated bytes.
void ZelvKernelStandardLabToXYZ(const void* source, void* destination, uint32_t count) {
  PerPixel<4, 8>(source, destination, count, kIgnorePad,
                 [&](const uint8_t* s, uint8_t* d) { LabBytesToXYZ(s[1], s[2], s[3], d); });
}

void ZelvKernelCMYKToXYZ(const void* source, void* destination, uint32_t count, const void* record, bool simplex) {
  const auto* curves = static_cast<const uint16_t*>(record);
  const Hypercube table{reinterpret_cast<const uint8_t* const*>(curves + 1024), 9, 3};
  PerPixel<4, 8>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    Position p[4];
    // For simplex, 0x8000 * 0x7FFF >> 12 is 262136, which is cell 7 with fraction 32760, so full
    // scale stays inside the last cell. The other scale puts 0x8000 on node 8 with fraction 0,
    // where CornersOf does not step further.
    for (int i = 0; i < 4; ++i)
      p[i] = At(simplex ? (uint32_t(curves[256 * i + s[i]]) * 0x7FFF) >> 12 : curves[256 * i + s[i]] * 8u);
    int32_t lab[3];
    if (simplex) {
      for (int c = 0; c < 3; ++c) lab[c] = Clamp(Simplex(table, p, c), 0, 255);
    } else {
      const Corners q = CornersOf(table, p);
      for (int c = 0; c < 3; ++c) lab[c] = Clamp(Quadrilinear(q, c), 0, 255);
    }
    LabBytesToXYZ(lab[0], lab[1], lab[2], d);
  });
}

void ZelvKernelXYZToCMYK(const void* source, void* destination, uint32_t count, const void* record) {
  const Cube cube{static_cast<const uint8_t* const*>(record), 100, 4};
  PerPixel<8, 4>(source, destination, count, ~0ull, [&](const uint8_t* s, uint8_t* d) {
    uint16_t xyz[4];
    std::memcpy(xyz, s, 8);
    int32_t lab[3];
    XYZToLab(xyz, lab);
    // XYZToLab clamps its results to 0..0x8000, so no XYZ input can place a position beyond node
    // 24.
    const Position L = At(uint32_t(lab[0]) * 24), a = At(uint32_t(lab[1]) * 24), b = At(uint32_t(lab[2]) * 24);
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(Clamp(Trilinear(cube, L, a, b, c), 0, 255));
  });
}
