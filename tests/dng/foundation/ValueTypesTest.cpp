/*
 * Pins the edge behaviour of rectangles, rationals, rounding, pinning, the random generator and
 * the clocks. The tests feed literal inputs and compare exact results, with no fixture between
 * them. Only the random table is fetched from several threads, then compared with the sequence
 * dng_random_next gives. Rectangle arguments run top, left, bottom, right and points run vertical
 * then horizontal, which the expected values depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "dng/foundation/dng_random.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_utils.h"
#include "dng/foundation/dng_xy_coordinate.h"

namespace {

TEST(DngRect, SizesOfInvertedAndHugeRectangles) {
  // Top 10 and bottom 5 are inverted, so the height clamps to 0 instead of wrapping to a huge
  // unsigned value; the width is still 20 - 10 = 10, and one zero side is enough to be empty.
  const dng_int_rect r(10, 10, 5, 20);
  EXPECT_EQ(r.Width(), 10u);
  EXPECT_EQ(r.Height(), 0u);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(r.Size(), dng_int_point(0, 10));
  // Edges at the ends of the 32-bit range have an extent that only fits
  // unsigned 32 bits.
  const dng_int_rect wide(0, std::numeric_limits<int32>::min(), 1, std::numeric_limits<int32>::max());
  EXPECT_EQ(wide.Width(), 0xFFFFFFFFu);
}

TEST(DngRect, IntersectionUnionAndOffsets) {
  const dng_int_rect a(0, 0, 10, 10);
  const dng_int_rect b(20, 20, 30, 30);
  // Taking the inner edges of disjoint inputs would give the inverted rectangle (20, 20, 10, 10);
  // the zero rectangle is expected instead.
  EXPECT_EQ(dng_int_rect_intersection(a, b), dng_int_rect(0, 0, 0, 0));
  EXPECT_EQ(dng_int_rect_intersection(a, dng_int_rect(5, -5, 15, 5)), dng_int_rect(5, 0, 10, 5));
  EXPECT_EQ(dng_int_rect_union(a, b), dng_int_rect(0, 0, 30, 30));
  // The first operand has no height, so it is ignored; counting its edges would give (3, 3, 6, 9).
  EXPECT_EQ(dng_int_rect_union(dng_int_rect(3, 3, 3, 9), dng_int_rect(5, 5, 6, 6)), dng_int_rect(5, 5, 6, 6));
  EXPECT_EQ(dng_int_rect_union(dng_int_rect(5, 5, 6, 6), dng_int_rect()), dng_int_rect(5, 5, 6, 6));
  EXPECT_EQ(a + dng_int_point(2, 3), dng_int_rect(2, 3, 12, 13));
  EXPECT_EQ(dng_int_rect_minus_point(a, dng_int_point(2, 3)), dng_int_rect(-2, -3, 8, 7));
  EXPECT_EQ(a.TopLeft(), dng_int_point(0, 0));
  EXPECT_NE(a, b);
}

TEST(DngRect, RealRectanglesAndCornerDistance) {
  EXPECT_TRUE(dng_real_rect(1, 0, 1, 5).IsEmpty());
  EXPECT_FALSE(dng_real_rect(0, 0, 1, 5).IsEmpty());
  EXPECT_DOUBLE_EQ(dng_max_corner_distance(dng_real_rect(0, 0, 3, 4), dng_point_real64(0, 0)), 5.0);
  EXPECT_DOUBLE_EQ(dng_max_corner_distance(dng_real_rect(0, 0, 2, 2), dng_point_real64(1, 1)), std::sqrt(2.0));
  EXPECT_EQ(dng_xy_coordinate_D50(), dng_xy_coordinate(0.3457, 0.3585));
}

// With denominator 0 the method picks one: 2^30 for 0.5, 32768 for 1.0 and 100.25 (100.25 * 32768
// = 3284992), and 1 for 32768.0 and 40000.4, trading fraction bits for range. Unsigned input that
// is negative or NaN gives 0/1, and 1.0e12 saturates.
TEST(DngRational, SetReal64ChoosesTheDenominatorFromTheMagnitude) {
  const struct {
    real64 x;
    uint32 denominator;
    uint32 n, d;
  } unsignedCases[] = {
      {0.5, 0, 536870912, 1073741824},
      {100.25, 0, 3284992, 32768},
      {40000.4, 0, 40000, 1},
      {-1.0, 0, 0, 1},
      {0.0, 0, 0, 1},
      {1.0, 0, 32768, 32768},
      {32768.0, 0, 32768, 1},
      {2.5, 10, 25, 10},
      {1.0e12, 1, 0xFFFFFFFF, 1},
      {std::nan(""), 0, 0, 1},
  };
  for (const auto& c : unsignedCases) {
    dng_unsigned_rational r;
    r.SetReal64(c.x, c.denominator);
    EXPECT_EQ(r, dng_unsigned_rational(c.n, c.d)) << c.x;
  }
  const struct {
    real64 x;
    int32 n, d;
  } signedCases[] = {
      {-0.5, -536870912, 1073741824}, {0.0, 0, 1},           {0.5, 536870912, 1073741824},
      {-100.25, -3284992, 32768},     {-40000.6, -40001, 1}, {-1.0e12, std::numeric_limits<int32>::min(), 1},
  };
  for (const auto& c : signedCases) {
    dng_signed_rational r;
    r.SetReal64(c.x);
    EXPECT_EQ(r, dng_signed_rational(c.n, c.d)) << c.x;
  }
}

TEST(DngRational, AsReal64AndReduceByFactor) {
  EXPECT_DOUBLE_EQ(dng_unsigned_rational(3, 4).AsReal64(), 0.75);
  EXPECT_DOUBLE_EQ(dng_unsigned_rational(3, 0).AsReal64(), 0.0);
  EXPECT_DOUBLE_EQ(dng_signed_rational(-3, 4).AsReal64(), -0.75);
  EXPECT_DOUBLE_EQ(dng_signed_rational(-3, 0).AsReal64(), 0.0);

  dng_signed_rational s(12, 8);
  // The factor is divided out as long as both parts are multiples of it: 12/8 becomes 6/4, then
  // 3/2.
  s.ReduceByFactor(2);
  EXPECT_EQ(s, dng_signed_rational(3, 2));
  s = dng_signed_rational(5, 3);
  s.ReduceByFactor(10);
  EXPECT_EQ(s, dng_signed_rational(5, 3));
  dng_unsigned_rational u(1000, 100);
  u.ReduceByFactor(10);
  EXPECT_EQ(u, dng_unsigned_rational(10, 1));
  // Factors 0 and 1 leave the value alone instead of dividing by zero or
  // looping forever.
  u = dng_unsigned_rational(4, 2);
  u.ReduceByFactor(1);
  u.ReduceByFactor(0);
  EXPECT_EQ(u, dng_unsigned_rational(4, 2));
}

TEST(DngUtils, RoundingAndTruncation) {
  const struct {
    real64 x;
    int32 expected;
  } rounds[] = {{-2.5, -3}, {2.5, 3}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {-1.5, -2}, {1.0e20, 2147483647}};
  // Halves round away from zero, and 1.0e20 saturates at the int32 maximum, where a plain cast
  // would be undefined.
  for (const auto& c : rounds) EXPECT_EQ(dng_round_to_int32(c.x), c.expected) << c.x;
  EXPECT_EQ(dng_round_to_uint32(-0.6), 0u);
  EXPECT_EQ(dng_round_to_uint32(-0.4), 0u);
  EXPECT_EQ(dng_round_to_uint32(2.5), 3u);
  EXPECT_EQ(dng_round_real32_to_uint32(2.5f), 3u);
  EXPECT_EQ(dng_trunc_nonneg_to_uint32(-3.0), 0u);
  EXPECT_EQ(dng_trunc_nonneg_to_uint32(3.99), 3u);
  EXPECT_EQ(dng_real64_to_fixed_32_32(1.5), int64(3) << 31);
  EXPECT_EQ(dng_real64_to_fixed_32_32(-1.0), -(int64(1) << 32));
}

TEST(DngUtils, PinsMinimaMaximaAndTheirTieRules) {
  EXPECT_EQ(dng_pin_int32(0, 300, 255), 255);
  // With crossed bounds the lower one wins: 5 is below 10, so 10 comes back although the upper
  // bound is 0.
  EXPECT_EQ(dng_pin_int32(10, 5, 0), 10);
  EXPECT_EQ(dng_pin_int32(0, -3, 255), 0);
  EXPECT_EQ(pin_uint32(3, 1, 9), 3u);
  EXPECT_EQ(dng_pin_real64(0.0, 2.0, 1.0), 1.0);
  EXPECT_EQ(dng_pin_real32_unit(-0.5f), 0.0f);
  // The int32 minimum has no positive counterpart, so it comes back unchanged and callers can
  // still get a negative result.
  EXPECT_EQ(dng_abs_int32(std::numeric_limits<int32>::min()), std::numeric_limits<int32>::min());
  EXPECT_EQ(dng_abs_int32(-7), 7);
  EXPECT_EQ(dng_abs_real64(-2.0), 2.0);
  // Ties give the second argument: visible with signed zeros.
  EXPECT_TRUE(std::signbit(dng_min_real64(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(dng_max_real32(-0.0f, 0.0f)));
  EXPECT_EQ(dng_max_int32(-1, -2), -1);
  EXPECT_EQ(dng_min_uint32(1, 0xFFFFFFFFu), 1u);
  EXPECT_EQ(max_uint64(uint64(1) << 40, 5), uint64(1) << 40);
  EXPECT_EQ(dng_swap_bytes32(0x11223344u), 0x44332211u);
}

TEST(DngRandom, MinimalStandardSequence) {
  // A step is state * 16807 mod (2^31 - 1), so state 1 yields the multiplier itself.
  EXPECT_EQ(dng_random_next(1), 16807u);
  uint32 state = 1;
  for (int i = 0; i < 10000; ++i) state = dng_random_next(state);
  EXPECT_EQ(state, 1043618065u);
  // The largest state stays in range.
  EXPECT_LT(dng_random_next(2147483646u), 2147483647u);
}

TEST(DngRandom, TableIsBuiltOnceAndAgreesWithTheGenerator) {
  // Eight threads race for Get(). Each writes its own slot, so no lock is needed, and the joins
  // must finish before the slots are read.
  std::vector<const uint16*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = dng_random_table::Get(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<const uint16*>(seen.begin(), seen.end()).size(), 1u);

  const uint16* table = seen[0];
  EXPECT_EQ(table[0], 16807);
  EXPECT_EQ(table[1], 15089);
  EXPECT_EQ(table[2], 44249);
  EXPECT_EQ(table[3], 3114);
  // Entry i is the low 16 bits of the state after i + 1 steps from 1: the second state is
  // 282475249, and 282475249 mod 65536 = 15089.
  uint32 state = 1;
  for (uint32 i = 0; i < dng_random_table::kCount; ++i) {
    state = dng_random_next(state);
    ASSERT_EQ(table[i], static_cast<uint16>(state)) << i;
  }
}

TEST(DngUtils, ClocksAdvance) {
  const real64 t0 = dng_timer_seconds();
  const real64 t1 = dng_timer_seconds();
  EXPECT_GT(t0, 0.0);
  EXPECT_GE(t1, t0);
  EXPECT_GE(dng_tick_seconds(), 0.0);
}

}  // namespace
