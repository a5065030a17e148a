// The SSE2 Bayer row kernels against their references through the kernel
// harness, bit for bit: the hot and dead pixel repair (slot 3) on mosaics
// full of candidates, the direction codes (slot 8) and their blend (slot 9), and the gains (slots 16 and 17) with the gains and
// shifts the gain stage makes and the ends of their ranges. The run's own
// samples change and nothing beside them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <random>
#include <utility>

#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/kernels/wz_edge_direction_kernels.h"
#include "raw/kernels/wz_mask_count_kernels.h"
#include "raw/simd/wz_bayer_kernels_sse2.h"
#include "tests/support/KernelHarness.h"

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<uint16_t>;

// Equal to `want` in the area, to `before` everywhere else in the rows.
::testing::AssertionResult Matches(const Plane& got, const Plane& want, const Plane& before) {
  const auto outside = got.OutsideBlocksUnchanged(before);
  if (!outside) return outside;
  const int32_t phase = int32_t(got.Phase());
  for (uint32_t r = 0; r < got.Rows(); ++r)
    for (int32_t c = -phase; c < got.RowStep() - phase; ++c) {
      const bool inArea = c >= 0 && c < int32_t(got.Cols());
      const uint16_t expect = inArea ? want.At(r, c) : before.At(r, c);
      if (got.At(r, c) != expect)
        return ::testing::AssertionFailure()
               << "row " << r << ", column " << c << ": " << got.At(r, c) << " not " << expect;
    }
  return ::testing::AssertionSuccess();
}

struct Gains {
  uint32_t a, b, shift;
  bool clip;
};

// The gain stage's gains (shift 9..15, none above 32768, clip exactly when a
// gain exceeds 1.0), the unit gain, 0 and the vector form's widest range.
Gains PickGains(std::mt19937& rng, uint32_t seed) {
  switch (seed % 5) {
    case 0: return {32768, 32768, 15, false};
    case 1: return {0, 1u << 12, 12, false};
    case 2: return {65535, 65535, 16, true};
    default: {
      const uint32_t shift = 9 + rng() % 7;
      const uint32_t a = rng() % 32769, b = rng() % 32769;
      return {a, b, shift, (a > (1u << shift)) || (b > (1u << shift))};
    }
  }
}

TEST(BayerKernelsSSE2, GainsBothSlotsPassTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const Gains g = PickGains(rng, c.seed);
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return uint16_t(kestrin_test::RandomInt16(rng, 0.2)); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    // Slot 16 on every row; slot 17 on pairs of rows (the last row alone
    // pairs with itself, which applies both gains in turn).
    for (uint32_t r = 0; r < c.rows; ++r) {
      RefApplyBayerGains16(&want.At(r, 0), g.a, g.b, c.cols, g.shift, g.clip);
      ApplyBayerGains16_SSE2(&got.At(r, 0), g.a, g.b, c.cols, g.shift, g.clip);
    }
    for (uint32_t r = 0; r < c.rows; r += 2) {
      const uint32_t s = r + 1 < c.rows ? r + 1 : r;
      RefApplyPlaneGains16(&want.At(r, 0), &want.At(s, 0), g.b, g.a, c.cols, g.shift, g.clip);
      ApplyPlaneGains16_SSE2(&got.At(r, 0), &got.At(s, 0), g.b, g.a, c.cols, g.shift, g.clip);
    }
    EXPECT_TRUE(Matches(got, want, before));
    if (HasFailure()) return;
  }
}

// A run may start on any sample: the even positions of the run as passed
// keep the even gain whatever the address.
TEST(BayerKernelsSSE2, GainsFollowTheRunsOwnParity) {
  alignas(16) uint16_t row[48];
  for (uint32_t start = 0; start < 8; ++start) {
    for (uint16_t& v : row) v = 1000;
    ApplyBayerGains16_SSE2(row + start, 1u << 15, 1u << 14, 33, 14, true);
    for (uint32_t i = 0; i < 48; ++i) {
      const bool in = i >= start && i < start + 33;
      const uint16_t want = !in ? 1000 : ((i - start) % 2 == 0 ? 2000 : 1000);
      ASSERT_EQ(row[i], want) << start << " " << i;
    }
  }
}

TEST(BayerKernelsSSE2, GainsEdgeValues) {
  struct Case {
    uint16_t in;
    uint32_t gain, shift;
    uint16_t out;
  };
  const Case cases[] = {
      {12345, 1u << 15, 15, 12345},
      {65535, 1u << 9, 9, 65535},  // the unit gain
      {65535, 0, 15, 0},           // gain 0
      {65535, 32768, 15, 65535},   // the largest gain at shift 15
      {65535, 32768, 14, 65535},
      {40000, 24576, 14, 60000},  // above 1.0: saturated, or not reached
      {1, 16384, 15, 1},
      {1, 16383, 15, 0},  // rounding at the half
  };
  for (const Case& k : cases) {
    alignas(16) uint16_t a[24], b[24];
    for (int i = 0; i < 24; ++i) a[i] = b[i] = k.in;
    ApplyBayerGains16_SSE2(a + 1, k.gain, k.gain, 20, k.shift, true);
    ApplyPlaneGains16_SSE2(a + 21, b + 2, k.gain, k.gain, 1, k.shift, true);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(a[i], k.out) << k.in << " x " << k.gain << " >> " << k.shift;
    EXPECT_EQ(b[2], k.out);
    EXPECT_EQ(a[0], k.in);
    EXPECT_EQ(a[22], k.in);
  }
  // An empty run changes nothing; a shift the vector form cannot take goes to
  // the reference.
  alignas(16) uint16_t row[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  ApplyBayerGains16_SSE2(row, 0, 0, 0, 15, true);
  EXPECT_EQ(row[0], 7);
  ApplyBayerGains16_SSE2(row, 3, 3, 16, 0, true);
  EXPECT_EQ(row[0], 21);
}

// A mosaic around a level, with spikes up and down among the samples so that
// hot and dead candidates, confirmed or not, turn up in most blocks.
uint16_t MosaicSample(std::mt19937& rng, uint32_t level) {
  const uint32_t roll = rng() % 100;
  if (roll < 6) return uint16_t(52000 + rng() % 13536);
  if (roll < 12) return uint16_t(rng() % 200);
  if (roll < 14) return uint16_t(rng());
  return uint16_t(level + rng() % 300);
}

TEST(BayerKernelsSSE2, HotAndDeadRepairPassesTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const uint32_t level = c.seed % 2 ? 7000 : 20000;
    // Two mosaic rows above and below each row repaired.
    Plane mosaic(c.rows + 4, c.cols, c.phase, c.pageEnd);
    mosaic.Fill([&] { return MosaicSample(rng, level); });
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return uint16_t(rng()); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    const bool phase = c.seed % 3 == 0;
    for (uint32_t r = 0; r < c.rows; ++r) {
      const uint16_t* m = &mosaic.At(r + 2, 0);
      const int32_t s = mosaic.RowStep();
      RefFixHotDeadPixelsRow16(m - 2 * s, m - s, m, m + s, m + 2 * s, &want.At(r, 0), c.cols, phase);
      FixHotDeadPixelsRow16_SSE2(m - 2 * s, m - s, m, m + s, m + 2 * s, &got.At(r, 0), c.cols, phase);
    }
    EXPECT_TRUE(Matches(got, want, before));
    if (HasFailure()) return;
  }
}

// The thresholds: hot needs a gap of more than 8000 and a centre above 8000,
// dead a gap of more than 6000. Each case is one flat five-row window with
// one centre sample; a candidate that the confirmation then takes is rebuilt
// from its four neighbours.
TEST(BayerKernelsSSE2, HotAndDeadThresholds) {
  struct Case {
    uint16_t centre, around;
    bool repaired;
  };
  const Case cases[] = {
      {60000, 1000, true}, {60000, 52001, false}, {60000, 51999, true}, {8000, 0, false},
      {8001, 0, true},     {100, 6101, true},     {100, 6100, false},   {0, 65535, true},
  };
  for (bool phase : {false, true}) {
    for (const Case& k : cases) {
      for (uint32_t at : {3u, 10u, 17u}) {
        SCOPED_TRACE(testing::Message() << k.centre << " among " << k.around << " at " << at << " phase " << phase);
        uint16_t rows[5][28];
        for (auto& row : rows)
          for (uint16_t& v : row) v = k.around;
        rows[2][2 + at] = k.centre;
        alignas(16) uint16_t dst[24], ref[24];
        FixHotDeadPixelsRow16_SSE2(rows[0] + 2, rows[1] + 2, rows[2] + 2, rows[3] + 2, rows[4] + 2, dst, 24, phase);
        RefFixHotDeadPixelsRow16(rows[0] + 2, rows[1] + 2, rows[2] + 2, rows[3] + 2, rows[4] + 2, ref, 24, phase);
        EXPECT_EQ(0, std::memcmp(dst, ref, sizeof dst));
        EXPECT_EQ(dst[at], k.repaired ? k.around : k.centre);
        for (uint32_t i = 0; i < 24; ++i)
          if (i != at) {
            EXPECT_EQ(dst[i], k.around) << i;
          }
      }
    }
  }
}

// The confirmation at its boundary: a candidate whose ring is one level,
// among other samples of a second level, is taken when the cross of its four
// nearest samples less twice the means of the two middles of six lies below
// (hot) or above (dead) a quarter of three times its gap to the ring's
// median, rounded down. One of the cross raised or lowered by `offset`
// moves that sum alone; offsets one either side of the bound and on it,
// over gaps of every remainder by four, judge each lane form as the
// reference judges it.
TEST(BayerKernelsSSE2, HotAndDeadConfirmationAtItsBound) {
  for (bool hot : {true, false}) {
    for (int32_t gap = hot ? 8001 : 6001; gap < (hot ? 8009 : 6009); ++gap) {
      const int32_t centre = hot ? 40000 : 1000, ring = hot ? centre - gap : centre + gap, other = 20000;
      // floor((3 (centre - median) + 2) / 4), the median being the ring's.
      const int32_t q = 3 * (centre - ring) + 2, bound = q >= 0 ? q / 4 : -((-q + 3) / 4);
      for (int32_t offset : {bound - 1, bound, bound + 1}) {
        for (bool phase : {false, true}) {
          for (uint32_t at : {3u, 10u, 17u}) {
            SCOPED_TRACE(testing::Message() << (hot ? "hot" : "dead") << " gap " << gap << " offset " << offset
                                            << " at " << at << " phase " << phase);
            const bool green = phase != bool(at & 1);
            uint16_t rows[5][28];
            for (auto& row : rows)
              for (uint16_t& v : row) v = uint16_t(other);
            const auto set = [&](int32_t dr, int32_t dc, int32_t v) { rows[2 + dr][2 + at + dc] = uint16_t(v); };
            set(0, 0, centre);
            for (auto [dr, dc] : {std::pair{0, -2}, {0, 2}, {-2, 0}, {2, 0}}) set(dr, dc, ring);
            for (int32_t dr : {-1, 1})
              for (int32_t dc : {-1, 1}) set(green ? dr : 2 * dr, green ? dc : 2 * dc, ring);
            set(0, 1, other + offset);
            alignas(16) uint16_t dst[24], ref[24];
            FixHotDeadPixelsRow16_SSE2(rows[0] + 2, rows[1] + 2, rows[2] + 2, rows[3] + 2, rows[4] + 2, dst, 24, phase);
            RefFixHotDeadPixelsRow16(rows[0] + 2, rows[1] + 2, rows[2] + 2, rows[3] + 2, rows[4] + 2, ref, 24, phase);
            EXPECT_EQ(0, std::memcmp(dst, ref, sizeof dst));
            const bool taken = hot ? offset < bound : offset > bound;
            EXPECT_EQ(dst[at], taken ? ring : centre);
          }
        }
      }
    }
  }
}

TEST(BayerKernelsSSE2, BlendByCodesPassesTheHarness) {
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    std::vector<std::unique_ptr<Plane>> in;
    for (int i = 0; i < 6; ++i) {
      in.push_back(std::make_unique<Plane>(c.rows, c.cols, c.phase, c.pageEnd));
      in.back()->Fill([&] { return uint16_t(kestrin_test::RandomInt16(rng, 0.2)); });
    }
    // Codes 3 to 5 with a row of context above and below, now and then any value.
    Plane codes(c.rows + 2, c.cols, c.phase, c.pageEnd);
    codes.Fill([&] { return uint16_t(rng() % 50 ? 3 + rng() % 3 : rng()); });
    Plane before(c.rows * 3, c.cols, c.phase), want(c.rows * 3, c.cols, c.phase), got(c.rows * 3, c.cols, c.phase);
    before.Fill([&] { return uint16_t(rng()); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    for (uint32_t r = 0; r < c.rows; ++r) {
      const uint16_t* k = &codes.At(r + 1, 0);
      const int32_t s = codes.RowStep();
      auto run = [&](Plane& o, auto kernel) {
        kernel(&in[0]->At(r, 0), &in[1]->At(r, 0), &in[2]->At(r, 0), &in[3]->At(r, 0), &in[4]->At(r, 0),
               &in[5]->At(r, 0), k - s, k, k + s, &o.At(3 * r, 0), &o.At(3 * r + 1, 0), &o.At(3 * r + 2, 0), c.cols);
      };
      run(want, RefBlendByMaskCountRow16);
      run(got, BlendByMaskCountRow16_SSE2);
    }
    EXPECT_TRUE(Matches(got, want, before));
    if (HasFailure()) return;
  }
}

// Codes of 4 all around give the rounded midpoint, 5 the first triple, 3 the
// second.
TEST(BayerKernelsSSE2, BlendByCodesEnds) {
  for (uint16_t code : {3, 4, 5}) {
    std::vector<uint16_t> codes(20, code), a(16), b(16), o0(16), o1(16), o2(16);
    for (int i = 0; i < 16; ++i) {
      a[size_t(i)] = uint16_t(1000 * i + 1);
      b[size_t(i)] = uint16_t(65535 - 3000 * i);
    }
    const uint16_t* k = codes.data() + 2;
    BlendByMaskCountRow16_SSE2(a.data(), a.data(), a.data(), b.data(), b.data(), b.data(), k, k, k, o0.data(),
                               o1.data(), o2.data(), 16);
    for (size_t i = 0; i < 16; ++i) {
      const int32_t mid = b[i] + (((int32_t(a[i]) - b[i]) * 16 + 16) >> 5);
      EXPECT_EQ(o0[i], code == 5 ? a[i] : (code == 3 ? b[i] : mid)) << code << " " << i;
      EXPECT_EQ(o2[i], o0[i]);
    }
  }
}

// Mosaic and green windows with four samples of context on every side:
// noise, stripes along rows, down columns and along diagonals, so that every
// code occurs.
TEST(BayerKernelsSSE2, EdgeDirectionCodesPassTheHarness) {
  std::array<uint32_t, 6> seen{};
  for (const KernelCase& c : kestrin_test::KernelCases(2)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    Plane mosaic(c.rows + 8, c.cols + 8, c.phase, c.pageEnd), green(c.rows + 8, c.cols + 8, c.phase, c.pageEnd);
    for (Plane* p : {&mosaic, &green}) {
      const uint32_t kind = rng() % 4, noise = 1 + rng() % 3000;
      for (uint32_t r = 0; r < p->Rows(); ++r)
        for (int32_t x = -int32_t(p->Phase()); x < p->RowStep() - int32_t(p->Phase()); ++x) {
          const uint32_t along[4] = {uint32_t(rng()), r * 7000, uint32_t(x + 8) * 7000, (r + uint32_t(x + 8)) * 5000};
          p->At(r, x) = uint16_t(along[kind] + rng() % noise);
        }
    }
    Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
    before.Fill([&] { return uint16_t(rng()); });
    want.CopyFrom(before);
    got.CopyFrom(before);
    for (uint32_t r = 0; r < c.rows; ++r) {
      const uint16_t* window[18];
      for (uint32_t k = 0; k < 9; ++k) {
        window[k] = &mosaic.At(r + k, 4);
        window[9 + k] = &green.At(r + k, 4);
      }
      RefClassifyEdgeDirectionRow16(window, &want.At(r, 0), c.cols);
      ClassifyEdgeDirectionRow16_SSE2(window, &got.At(r, 0), c.cols);
      for (uint32_t x = 0; x < c.cols; ++x) ++seen[std::min<size_t>(want.At(r, int32_t(x)), 5)];
    }
    EXPECT_TRUE(Matches(got, want, before));
    if (HasFailure()) return;
  }
  EXPECT_GT(seen[3], 0u);
  EXPECT_GT(seen[4], 0u);
  EXPECT_GT(seen[5], 0u);
}

// The code table on whole windows: flat gives 4, a row smoother than its
// column 5, a column smoother than its row 3; a steep diagonal edge (rows
// still smoother than columns) 4 again, a shallow one stays 5.
TEST(BayerKernelsSSE2, EdgeDirectionCodeTable) {
  struct Case {
    const char* name;
    std::function<uint16_t(int, int)> value;
    uint16_t code;
  };
  const Case cases[] = {{"flat", [](int, int) { return uint16_t(5000); }, 4},
                        {"rows", [](int r, int) { return uint16_t(1000 + 3000 * r); }, 5},
                        {"columns", [](int, int x) { return uint16_t(1000 + 3000 * x); }, 3},
                        {"steep", [](int r, int x) { return uint16_t(40000 + 1000 * (2 * r - x)); }, 4},
                        {"shallow", [](int r, int x) { return uint16_t(20000 + 500 * (4 * r - x)); }, 5}};
  for (const Case& t : cases) {
    std::vector<uint16_t> rows(9 * 32);
    for (int r = 0; r < 9; ++r)
      for (int x = 0; x < 32; ++x) rows[size_t(32 * r + x)] = t.value(r, x);
    const uint16_t* window[18];
    for (int k = 0; k < 18; ++k) window[k] = rows.data() + 32 * (k % 9) + 4;
    uint16_t got[17], want[17];
    ClassifyEdgeDirectionRow16_SSE2(window, got, 17);
    RefClassifyEdgeDirectionRow16(window, want, 17);
    for (int x = 0; x < 17; ++x) {
      EXPECT_EQ(got[x], t.code) << t.name << " " << x;
      EXPECT_EQ(want[x], t.code) << t.name << " " << x;
    }
  }
}

}  // namespace
