// The kernel harness finds what it is there to find.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "tests/support/KernelHarness.h"

namespace {

using kestrin_test::KernelPlane;

TEST(KernelHarness, PlanesHaveThePipesLayout) {
  for (uint32_t phase = 0; phase < 4; ++phase) {
    KernelPlane<float> p(3, 10, phase);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.Data()) % 16, phase * 4);
    EXPECT_EQ(p.RowStep(), 16);  // 10 rounded up to blocks, and a block more
  }
  KernelPlane<int16_t> s(2, 9, 7);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.Data()) % 16, 14u);
  EXPECT_EQ(s.RowStep(), 24);
}

TEST(KernelHarness, WritesInsideTheBlocksPassAndOthersDoNot) {
  KernelPlane<float> before(2, 6, 1), after(2, 6, 1);
  before.Fill([] { return 0.25f; });
  after.CopyFrom(before);
  // The blocks of a row at phase 1 with 6 samples: columns -1 to 6.
  after.At(1, -1) = 9.0f;
  after.At(1, 6) = 9.0f;
  EXPECT_TRUE(after.OutsideBlocksUnchanged(before));
  after.At(0, 7) = 9.0f;
  EXPECT_FALSE(after.OutsideBlocksUnchanged(before));
  after.At(0, 7) = 0.25f;
  // The head before the first row is a guard.
  after.At(0, -2) = 9.0f;
  EXPECT_FALSE(after.OutsideBlocksUnchanged(before));
}

TEST(KernelHarnessDeathTest, APageEndStopsARunPastThePadding) {
  KernelPlane<float> p(2, 29, 3, true);
  // The last row's padding is the last thing before the page.
  volatile float* end = p.Data() + p.RowStep() + (p.RowStep() - 3);
  end[-1] = 1.0f;
  EXPECT_DEATH(end[0] = 1.0f, "");
}

TEST(KernelHarness, UlpsAndTheSSEModes) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(kestrin_test::UlpDistance(1.0f, std::nextafter(1.0f, 2.0f)), 1u);
  EXPECT_EQ(kestrin_test::UlpDistance(0.0f, -0.0f), 0u);
  EXPECT_EQ(kestrin_test::UlpDistance(nan, nan), 0u);
  EXPECT_GT(kestrin_test::UlpDistance(nan, 1.0f), 1000u);
  EXPECT_GT(kestrin_test::UlpDistance(inf, std::numeric_limits<float>::max()), 1000u);
  EXPECT_EQ(
      kestrin_test::UlpDistance(-std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()),
      2u);
  // Tiny before rounding is flushed, even where rounding reaches the
  // smallest normal.
  const float min = std::numeric_limits<float>::min();
  EXPECT_EQ(kestrin_test::SseMul(min, std::nextafter(1.0f, 0.0f)), 0.0f);
  EXPECT_EQ(kestrin_test::SseMul(min, 1.0f), min);
  EXPECT_EQ(kestrin_test::FlushDenormal(-std::numeric_limits<float>::denorm_min()), 0.0f);
  EXPECT_TRUE(std::signbit(kestrin_test::FlushDenormal(-std::numeric_limits<float>::denorm_min())));
}

TEST(KernelHarness, TheWatchSeesAChangedControlRegister) {
  const kestrin_test::MxcsrWatch watch;
  EXPECT_TRUE(watch.Unchanged());
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8000u);
  const bool changed = !watch.Unchanged();
  _mm_setcsr(saved);
  EXPECT_EQ(changed, (saved & 0x8000u) == 0);
  // Exception flags alone are no change.
  _mm_setcsr(saved | 0x20u);
  EXPECT_TRUE(watch.Unchanged());
  _mm_setcsr(saved);
}

TEST(KernelHarness, CasesCoverEveryPhaseCountAndAPageEnd) {
  for (uint32_t bytes : {4u, 2u}) {
    const uint32_t block = 16 / bytes;
    std::set<uint32_t> phases, cols, rows;
    std::set<std::pair<uint32_t, uint32_t>> wideEnds;  // (phase, count mod the block) past 40
    bool pageEnd = false, empty = false;
    for (const kestrin_test::KernelCase& c : kestrin_test::KernelCases(bytes)) {
      phases.insert(c.phase);
      cols.insert(c.cols);
      rows.insert(c.rows);
      if (c.cols > 40) wideEnds.insert({c.phase, c.cols % block});
      pageEnd |= c.pageEnd;
      empty |= c.rows == 0;
    }
    EXPECT_EQ(phases.size(), block);
    for (uint32_t n = 0; n <= 257; ++n) EXPECT_TRUE(cols.count(n)) << n;
    for (uint32_t n = 1; n <= 5; ++n) EXPECT_TRUE(rows.count(n)) << n;
    EXPECT_EQ(wideEnds.size(), block * block);
    EXPECT_TRUE(pageEnd);
    EXPECT_TRUE(empty);
  }
}

}  // namespace
