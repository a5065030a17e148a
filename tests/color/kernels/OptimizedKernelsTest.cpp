// The optimised transform kernels and the mask blends, at the edges their
// rules name: the lightness tables, the CIELAB to XYZ step, the matrix
// clamps, the run cache, grid cells at the top of the range, and the blends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

template <typename Kernel>
Kernel Ref(unsigned slot) {
  return reinterpret_cast<Kernel>(ZelvReferenceKernel(slot));
}

uint32_t Prgb(uint32_t r, uint32_t g, uint32_t b, uint32_t filler = 0) { return filler | r << 8 | g << 16 | b << 24; }

struct Pxyz {
  uint16_t w[4];
};

// A grid whose slices each end at an inaccessible page, so that a read past
// a slice, or of a slice past the last, faults.
struct GuardedGrid {
  std::vector<std::unique_ptr<GuardedBuffer>> slices;
  GuardedGrid(uint32_t nodes, int dims, uint32_t nodeSize, ZelvGridTransformRecord& r,
              uint8_t (*value)(uint32_t i, uint32_t j, uint32_t k, uint32_t l, uint32_t o)) {
    const uint32_t per = dims == 3 ? nodes * nodes : nodes * nodes * nodes;
    for (uint32_t i = 0; i < nodes; ++i) {
      slices.push_back(std::make_unique<GuardedBuffer>(per * nodeSize));
      uint8_t* s = slices.back()->data();
      for (uint32_t n = 0; n < per; ++n) {
        const uint32_t l = dims == 4 ? n % nodes : 0;
        const uint32_t k = dims == 4 ? (n / nodes) % nodes : n % nodes;
        const uint32_t j = dims == 4 ? n / (nodes * nodes) : n / nodes;
        for (uint32_t o = 0; o < nodeSize; ++o) s[n * nodeSize + o] = value(i, j, k, l, o);
      }
      r.slices[i] = s;
    }
  }
};

}  // namespace

TEST(OptimizedKernels, LightnessTablesAndTheLabToXYZStep) {
  const uint32_t forward[][2] = {{0, 0}, {1, 289}, {2, 578}, {3, 867}, {4, 1156}, {1024, 32768}};
  for (auto [k, e] : forward) EXPECT_EQ(ZelvLightness(k * 32), e) << k;
  const uint32_t inverse[][2] = {{0, 0}, {1, 4}, {2, 7}, {3, 11}, {4, 14}, {1024, 32768}, {1332, 65438}};
  for (auto [k, e] : inverse) EXPECT_EQ(ZelvInverseLightness(int32_t(k * 32)), e) << k;
  EXPECT_EQ(ZelvInverseLightness(42656), 65535u);
  EXPECT_EQ(ZelvInverseLightness(-5), 0u);

  // Slot 164 over 'plab' words; the filler word of each output stays.
  const uint32_t lab[] = {Prgb(255, 128, 128), Prgb(0, 128, 128), Prgb(255, 255, 128), Prgb(255, 128, 0),
                          Prgb(255, 128, 0)};
  Pxyz out[5];
  for (Pxyz& p : out) p = {{0xABCD, 1, 1, 1}};
  Ref<ZelvOptimizedKernel>(164)(lab, out, 5, nullptr);
  const uint16_t expect[5][4] = {{0xABCD, 32768, 32768, 32768},
                                 {0xABCD, 0, 0, 0},
                                 {0xABCD, 64617, 32768, 32768},
                                 {0xABCD, 32768, 32768, 65535},
                                 {0xABCD, 32768, 32768, 65535}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[i].w[c], expect[i][c]) << i << " " << c;
}

TEST(OptimizedKernels, MatrixTransformsClampAndRepeat) {
  auto rec = std::make_unique<ZelvMatrixTransformRecord>();
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 256; ++i) rec->input[j][i] = uint16_t((i * 257 + 1) >> 1);
    for (int i = 0; i <= 4096; ++i) rec->output[j][i] = uint8_t(i >> 4);
    rec->output[j][4096] = 0xEE;  // only the clamped top index reads this
  }
  // Row 0 identity, row 1 strongly negative, row 2 four times too large.
  const int16_t m[9] = {8192, 0, 0, -8192, -8192, 0, 32767, 32767, 32767};
  std::copy(m, m + 9, rec->m);

  // Slot 147: X = Y = Z = 0 gives index 0 on every row.
  const Pxyz xyz[3] = {{{7, 0, 0, 0}}, {{0, 16384, 0, 0}}, {{0, 65535, 65535, 65535}}};
  uint32_t rgb[3];
  Ref<ZelvOptimizedKernel>(147)(xyz, rgb, 3, rec.get());
  EXPECT_EQ(rgb[0], Prgb(0, 0, 0));
  EXPECT_EQ(rgb[1], Prgb(128, 0, 0xEE));
  EXPECT_EQ(rgb[2], Prgb(0xEE, 0, 0xEE));

  // Slot 148: white gives 32768, the negative row 0 and the large row 65535;
  // a computed pixel keeps its filler, a repeated one copies its predecessor.
  const uint32_t in[4] = {Prgb(255, 255, 255, 1), Prgb(255, 255, 255, 2), Prgb(0, 0, 0), Prgb(255, 255, 255)};
  Pxyz out[4];
  for (int i = 0; i < 4; ++i) out[i] = {{uint16_t(100 + i), 9, 9, 9}};
  Ref<ZelvOptimizedKernel>(148)(in, out, 4, rec.get());
  const uint16_t expect[4][4] = {
      {100, 32768, 0, 65535}, {100, 32768, 0, 65535}, {102, 0, 0, 0}, {103, 32768, 0, 65535}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[i].w[c], expect[i][c]) << i << " " << c;

  // Slot 149: a first pixel whose colour bytes are all ones is computed (the
  // cache starts at the complement), and a repeat copies it.
  const uint32_t ones[3] = {0xFFFFFF00u, 0xFFFFFF07u, Prgb(0, 0, 0)};
  uint32_t o[3] = {};
  Ref<ZelvOptimizedKernel>(149)(ones, o, 3, rec.get());
  EXPECT_EQ(o[0], Prgb(0xEE, 0, 0xEE));
  EXPECT_EQ(o[1], o[0]);
  EXPECT_EQ(o[2], Prgb(0, 0, 0));
}

TEST(OptimizedKernels, GridCellsAtTheTopOfTheRange) {
  // 25^3 grid over 'plab': node value 10 i along L, 3 j along a, k along b.
  auto rec = std::make_unique<ZelvGridTransformRecord>();
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) rec->output[c][i] = uint8_t(i);
  GuardedGrid grid(25, 3, 3, *rec, [](uint32_t i, uint32_t j, uint32_t k, uint32_t, uint32_t o) {
    return uint8_t(o == 0 ? i * 10 : o == 1 ? j * 3 : k * 10);
  });
  // L = 255 lands on the last node with fraction 0 (scale 24) and in cell 23
  // with fraction 32736 (scale 24575/1024); a and b at 0 and 255.
  const uint32_t in[2] = {Prgb(255, 0, 255), Prgb(255, 0, 0)};
  uint32_t tri[2], tet[2];
  Ref<ZelvOptimizedKernel>(150)(in, tri, 2, rec.get());
  Ref<ZelvOptimizedKernel>(151)(in, tet, 2, rec.get());
  // b = 255: w = 32640, u = 32640 * 24 = 23.9 cells.
  const uint32_t bTri = 230 + (((240 - 230) * ((32640u * 24) & 32767) + 16384) >> 15);
  EXPECT_EQ(tri[0], Prgb(240, 0, bTri));
  EXPECT_EQ(tri[1], Prgb(240, 0, 0));
  EXPECT_EQ(tet[1], Prgb((32u * 230 + 32736u * 240 + 16384) >> 15, 0, 0));

  // Slot 169: byte 32 is cell 1 with fraction 128, byte 255 cell 7 with
  // fraction 32764 (grid linear along C).
  auto cmyk = std::make_unique<ZelvGridTransformRecord>();
  GuardedGrid g4(9, 4, 4, *cmyk,
                 [](uint32_t i, uint32_t, uint32_t, uint32_t, uint32_t o) { return uint8_t(o == 0 ? i * 30 : 0); });
  const uint32_t c[2] = {32, 255};
  uint32_t rgb[2];
  Ref<ZelvOptimizedKernel>(169)(c, rgb, 2, cmyk.get());
  EXPECT_EQ(rgb[0], Prgb((32640u * 30 + 128u * 60 + 16384) >> 15, 0, 0));
  EXPECT_EQ(rgb[1], Prgb((4u * 210 + 32764u * 240 + 16384) >> 15, 0, 0));

  // Gamut kernels: with the threshold flag only 0 and 255 come out.
  auto gamut = std::make_unique<ZelvGridTransformRecord>();
  GuardedGrid g3(32, 3, 1, *gamut, [](uint32_t i, uint32_t j, uint32_t k, uint32_t, uint32_t) {
    return uint8_t((i * 37 + j * 11 + k * 5) & 255);
  });
  std::vector<uint32_t> px(1000);
  std::mt19937 rng(3);
  for (uint32_t& p : px) p = rng();
  std::vector<uint8_t> hard(px.size()), soft(px.size());
  Ref<ZelvGamutKernel>(174)(px.data(), hard.data(), uint32_t(px.size()), gamut.get(), 1);
  Ref<ZelvGamutKernel>(174)(px.data(), soft.data(), uint32_t(px.size()), gamut.get(), 0);
  bool between = false;
  for (size_t i = 0; i < px.size(); ++i) {
    EXPECT_TRUE(hard[i] == 0 || hard[i] == 255);
    EXPECT_EQ(hard[i], soft[i] >= 128 ? 255 : 0);
    between |= soft[i] != 0 && soft[i] != 255;
  }
  EXPECT_TRUE(between);
}

// The simplex kernels walk from the cell's lower corner along the axes by
// falling fraction. Nodes that lie on no plane show any other walk (an
// affine table gives the point back whatever the order); bytes from a short
// list make ties and zero fractions common.
TEST(OptimizedKernels, SimplexWalksTheAxesByFallingFraction) {
  struct Case {
    unsigned slot;
    int dims;
    uint32_t nodes, nodeSize;
  };
  const Case cases[] = {{151, 3, 25, 3}, {169, 4, 9, 4}};
  auto node = [](uint32_t i, uint32_t j, uint32_t k, uint32_t l, uint32_t o) {
    return uint8_t((i * 2654435761u ^ j * 40503u ^ k * 977u ^ l * 131u ^ o * 7919u) * 2246822519u >> 24);
  };
  const uint8_t few[] = {0, 1, 32, 33, 64, 100, 128, 160, 255};
  std::mt19937 rng(7);
  for (const Case& k : cases) {
    auto rec = std::make_unique<ZelvGridTransformRecord>();
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) rec->output[c][i] = uint8_t(i);
    GuardedGrid grid(k.nodes, k.dims, k.nodeSize, *rec, node);
    std::vector<uint8_t> in(4 * 4000), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = i % 8000 < 4000 ? few[rng() % 9] : uint8_t(rng());
    Ref<ZelvOptimizedKernel>(k.slot)(in.data(), out.data(), uint32_t(in.size() / 4), rec.get());
    for (size_t p = 0; p < in.size() / 4; ++p) {
      const uint8_t* s = &in[4 * p];
      uint32_t cell[4] = {}, frac[4] = {};
      for (int a = 0; a < k.dims; ++a) {
        if (k.slot == 169) {
          cell[a] = s[a] >> 5;
          frac[a] = (s[a] * 1028u) & 32767;
        } else {
          const uint32_t w = a == 0 ? (s[1] * 257u + 1) >> 1 : uint32_t(s[a + 1]) << 7;
          const uint32_t u = (std::min(w, 32768u) * 24575) >> 10;
          cell[a] = u >> 15;
          frac[a] = u & 32767;
        }
      }
      int order[4] = {0, 1, 2, 3};
      std::stable_sort(order, order + k.dims, [&](int a, int b) { return frac[a] > frac[b]; });
      int32_t sum[3] = {};
      uint32_t previous = 32768;
      for (int v = 0; v <= k.dims; ++v) {
        const uint32_t f = v < k.dims ? frac[order[v]] : 0;
        for (uint32_t o = 0; o < 3; ++o)
          sum[o] += int32_t(previous - f) * node(cell[0], cell[1], cell[2], k.dims == 4 ? cell[3] : 0, o);
        if (v < k.dims) ++cell[order[v]];
        previous = f;
      }
      for (uint32_t o = 0; o < 3; ++o)
        ASSERT_EQ(out[4 * p + o + 1], (sum[o] + 16384) >> 15) << k.slot << " pixel " << p << " " << o;
    }
  }
}

TEST(OptimizedKernels, FloatGridLimitsItsInputs) {
  auto rec = std::make_unique<ZelvGridTransformRecord>();
  for (int i = 0; i < 9; ++i) rec->curve[i] = float(i) / 8.0f;
  std::vector<float> grid(32 * 32 * 32 * 3);
  std::mt19937 rng(5);
  for (float& v : grid) v = float(rng() % 1000) / 1000.0f;
  for (int i = 0; i < 32; ++i) rec->floatSlices[i] = grid.data() + size_t(i) * 32 * 32 * 3;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float in[5][4] = {{0, 6.0f, 6.0f, 6.0f},
                          {0, 100.0f, 1e30f, 100.0f},
                          {0, -3.0f, -1.0f, -3.0f},
                          {0, -1.0f, nan, -1.0f},
                          {0, 0.3f, 0.6f, 0.9f}};
  for (unsigned slot : {158u, 160u}) {
    float out[5][4] = {};
    for (auto& p : out) p[0] = 42.0f;
    Ref<ZelvOptimizedKernel>(slot)(in, out, 5, rec.get());
    EXPECT_EQ(std::memcmp(out[0], out[1], 16), 0) << slot;
    EXPECT_EQ(std::memcmp(out[2], out[3], 16), 0) << slot;
    EXPECT_EQ(out[4][0], 42.0f);  // the filler is not written
  }
}

TEST(MaskBlends, RulesAtTheirEdges) {
  const ZelvBlendColor color{0x1111, {40000, 32768, 1000}};
  std::vector<uint16_t> coverage(256);
  for (int i = 0; i < 256; ++i) coverage[i] = uint16_t(i * 32768 / 255);
  auto pixels = [](uint32_t n) {
    std::vector<uint16_t> p(4 * n);
    for (uint32_t i = 0; i < n; ++i) p[4 * i] = 7, p[4 * i + 1] = 50000, p[4 * i + 2] = 12345, p[4 * i + 3] = 32768;
    return p;
  };
  // Coverage 0 gives the full effect: multiply(50000, 40000) is the larger,
  // multiply(x, 32768) is x, and a small colour scales down.
  const uint8_t mask[3] = {0, 255, 128};
  std::vector<uint16_t> p = pixels(3);
  Ref<ZelvBlendKernel>(176)(mask, p.data(), 3, &color, 0, coverage.data());
  EXPECT_EQ(p[1], 50000);
  EXPECT_EQ(p[2], 12345);
  EXPECT_EQ(p[3], (32768u * 1000 + 16384) >> 15);
  EXPECT_EQ(std::vector<uint16_t>(p.begin() + 4, p.begin() + 8), std::vector<uint16_t>(pixels(1)));  // 255: left

  // Paint mode through slot 179: coverage 0 sets the colour.
  p = pixels(2);
  Ref<ZelvBlendKernel>(176)(mask, p.data(), 2, &color, 0x8000, coverage.data());
  EXPECT_EQ(p[1], 40000);
  EXPECT_EQ(p[7], 32768);

  // Slot 177: 32768 reads entry 255 alone; words above 32768 read as 32768,
  // so a table that ends at an inaccessible page is never read past.
  GuardedBuffer table(256 * 2);
  std::memcpy(table.data(), coverage.data(), 512);
  const uint16_t wide[3] = {32768, 65535, 0};
  p = pixels(3);
  Ref<ZelvBlendWideKernel>(177)(wide, p.data(), 3, &color, 0, table.as<uint16_t>());
  EXPECT_EQ(std::vector<uint16_t>(p.begin(), p.begin() + 8),
            std::vector<uint16_t>({7, 50000, 12345, 32768, 7, 50000, 12345, 32768}));
  EXPECT_EQ(p[9], 50000);  // mask 0: coverage 0, full effect

  // Slot 178: coverage 32768 or more is the full effect, 0 leaves.
  uint16_t entries[256][4] = {};
  entries[1][0] = 40000, entries[1][1] = 32768, entries[1][2] = 0, entries[1][3] = 65535;
  const uint8_t m2[2] = {0, 1};
  p = pixels(2);
  Ref<ZelvBlendTableKernel>(178)(m2, p.data(), 2, entries, 0x8000);
  EXPECT_EQ(std::vector<uint16_t>(p.begin(), p.end()),
            std::vector<uint16_t>({7, 50000, 12345, 32768, 7, 32768, 0, 65535}));

  // Slot 180: checker bit 8 alternates A and B every 8 rows and columns;
  // mask 0 copies the whole record, filler included.
  const ZelvBlendColor a{1, {2, 3, 4}}, b{5, {6, 7, 8}};
  std::vector<uint8_t> zero(32 * 32, 0);
  std::vector<uint16_t> board(32 * 32 * 4, 0);
  Ref<ZelvCheckerKernel>(180)(zero.data(), board.data(), 32, 32, 4, 0, 8, &a, &b);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const bool isB = ((x ^ (y + 4)) & 8) != 0;
      EXPECT_EQ(board[4 * (y * 32 + x)], isB ? 5 : 1) << x << " " << y;
    }
}
