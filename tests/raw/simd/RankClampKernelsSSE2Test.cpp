// The SSE2 3 x 3 rank clamp (slot 128) against its reference through the
// kernel harness, bit for bit in every kind of mode, and the modes' meaning
// on windows worked out by hand.
#include <gtest/gtest.h>

#include <random>

#include "raw/kernels/wz_rank_kernels.h"
#include "raw/simd/wz_rank_clamp_kernels_sse2.h"
#include "tests/raw/simd/AreaOnly.h"
#include "tests/support/KernelHarness.h"

namespace rank_clamp_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<int16_t>;

// Plain ranks, the median, blends at every k, and modes that write nothing.
constexpr uint32_t kModes[] = {0, 1, 128, 255, 256, 300, 512, 640, 768, 900, 1023, 1024, 1025, 1029, 1280, 70000};

// Both forms over the rows of one case, the output compared bit for bit and
// nothing outside the area written.
void ExpectSameAsReference(const KernelCase& c, uint32_t mode) {
  SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << kestrin_test::Describe(c));
  std::mt19937 rng(c.seed + mode);
  Plane src(c.rows + 2, c.cols + 2, c.phase, c.pageEnd);
  // Few distinct values now and then, so that ties are common.
  const bool coarse = c.seed % 3 == 0;
  src.Fill([&] { return coarse ? int16_t(int32_t(rng() % 4) * 20000 - 32768) : kestrin_test::RandomInt16(rng, 0.1); });
  Plane before(c.rows, c.cols, c.phase), want(c.rows, c.cols, c.phase), got(c.rows, c.cols, c.phase, c.pageEnd);
  before.Fill([&] { return kestrin_test::RandomInt16(rng, 0.0); });
  want.CopyFrom(before);
  got.CopyFrom(before);
  for (uint32_t r = 0; r < c.rows; ++r) {
    const int16_t *above = &src.At(r, 1), *row = &src.At(r + 1, 1), *below = &src.At(r + 2, 1);
    RefFilterRankClamp3x3S16(above, row, below, &want.At(r, 0), c.cols, mode);
    FilterRankClamp3x3S16_SSE2(above, row, below, &got.At(r, 0), c.cols, mode);
  }
  EXPECT_TRUE(kestrin_test::OnlyAreaChanged(got, before));
  EXPECT_TRUE(kestrin_test::ExpectArea<int16_t>(
      got, [&](uint32_t r, uint32_t col, int16_t v) { return v == want.At(r, int32_t(col)); }));
}

TEST(RankClampKernelsSSE2, EveryModePassesTheHarness) {
  for (uint32_t mode : kModes) {
    for (const KernelCase& c : kestrin_test::KernelCases(2)) {
      ExpectSameAsReference(c, mode);
      if (HasFailure()) return;
    }
  }
}

// The median sorts its columns a block of 256 outputs at a time: rows that
// end at every offset around the second block's end and one of three
// blocks, at every phase, one of them against a page end.
TEST(RankClampKernelsSSE2, WideRowsCrossTheMedianBlocks) {
  uint32_t seed = 1;
  for (uint32_t phase = 0; phase < 8; ++phase) {
    for (uint32_t cols = 505; cols <= 530; ++cols) ExpectSameAsReference({1, cols, phase, cols == 520, seed++}, 1024);
    ExpectSameAsReference({2, 1031, phase, true, seed++}, 1024);
    if (HasFailure()) return;
  }
}

// Eight windows in a row: window i has the values base[0..8] (above left to
// below right), the centre base[4].
struct Rows {
  int16_t above[10], row[10], below[10];
  explicit Rows(const int16_t (&v)[9]) {
    for (int i = 0; i < 10; ++i) {
      above[i] = v[i % 3];
      row[i] = v[3 + i % 3];
      below[i] = v[6 + i % 3];
    }
  }
};

TEST(RankClampKernelsSSE2, ModesClampToTheirRanks) {
  struct Case {
    const char* what;
    int16_t window[9];
    uint32_t mode;
    int16_t want;  // at the windows centred on the middle column
  };
  const Case cases[] = {
      {"the median of 1..9", {9, 1, 8, 2, 7, 3, 6, 4, 5}, 1024, 5},
      {"a lone spike to the second largest", {1, 2, 3, 4, 900, 5, 6, 7, 8}, 256, 8},
      {"k 0, w 128 between 80 and 70", {0, 10, 20, 30, 80, 40, 50, 60, 70}, 128, 75},
      {"a negative spike to the second smallest", {-100, -200, -300, -400, -32768, -500, -600, -700, -800}, 256, -800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Columns 1, 4 and 7 hold the window as given (its left column at 0).
    const Rows rows(c.window);
    int16_t out[8];
    FilterRankClamp3x3S16_SSE2(rows.above + 1, rows.row + 1, rows.below + 1, out, 8, c.mode);
    for (int i : {0, 3, 6}) EXPECT_EQ(out[i], c.want) << i;
  }
  // Modes 0, 1280 and 1024 + 5 leave the output as it was.
  const Rows rows({9, 1, 8, 2, 7, 3, 6, 4, 5});
  for (uint32_t mode : {0u, 1280u, 1029u}) {
    int16_t out[16];
    for (int16_t& v : out) v = 1234;
    FilterRankClamp3x3S16_SSE2(rows.above + 1, rows.row + 1, rows.below + 1, out, 8, mode);
    for (int16_t v : out) EXPECT_EQ(v, 1234) << mode;
  }
}

}  // namespace

}  // namespace rank_clamp_kernels_sse2_test
