/*
 * Checks dng_orientation against plain integer 2x2 matrices. TransformOf turns a code into its
 * matrix and Multiply chains two of them, so composition is tested by geometry and not by a copied
 * table. The TIFF values, sample compositions and flips are compared with fixed expectations.
 */
#include <gtest/gtest.h>

#include <array>

#include "dng/foundation/dng_orientation.h"

namespace {

using Matrix2 = std::array<int, 4>;  // row order

Matrix2 Multiply(const Matrix2& a, const Matrix2& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}

// The geometric meaning of a code: the mirror (bit 2) first, then as many
// quarter turns as bits 0 and 1 count.
Matrix2 TransformOf(uint32 code) {
  const Matrix2 quarterTurn = {0, -1, 1, 0};
  Matrix2 m = (code & 4) ? Matrix2{-1, 0, 0, 1} : Matrix2{1, 0, 0, 1};
  // Each turn is multiplied on the left, so it acts after the mirror. Code 6 starts as {-1, 0, 0,
  // 1} and two turns make it {1, 0, 0, -1}, a vertical flip.
  for (uint32 turn = 0; turn < (code & 3); ++turn) m = Multiply(quarterTurn, m);
  return m;
}

TEST(DngOrientation, TIFFValuesMapBothWays) {
  const uint32 codeOfTIFF[10] = {0, 0, 4, 2, 6, 7, 1, 5, 3, 8};
  for (uint32 tiff = 1; tiff <= 9; ++tiff) {
    const dng_orientation o(tiff);
    EXPECT_EQ(o.Code(), codeOfTIFF[tiff]) << tiff;
    EXPECT_EQ(o.TIFFValue(), tiff);
  }
  EXPECT_EQ(dng_orientation(0u).TIFFValue(), 1u);
  EXPECT_EQ(dng_orientation(10u).Code(), 0u);
  // An out-of-range code becomes 0; it is not masked, which would turn 12 into 4.
  EXPECT_EQ(dng_orientation::FromCode(12).TIFFValue(), 1u);
}

TEST(DngOrientation, ComposeOfEveryPairAppliesTheFirstThenTheSecond) {
  for (uint32 a = 0; a < 8; ++a) {
    for (uint32 b = 0; b < 8; ++b) {
      const dng_orientation c = dng_orientation::Compose(dng_orientation::FromCode(a), dng_orientation::FromCode(b));
      // TransformOf ignores bit 3, so a result of 8 would pass as the identity without this check.
      ASSERT_LT(c.Code(), 8u);
      EXPECT_EQ(TransformOf(c.Code()), Multiply(TransformOf(b), TransformOf(a))) << a << " then " << b;
    }
  }
}

TEST(DngOrientation, ComposeExamples) {
  auto compose = [](uint32 a, uint32 b) {
    return dng_orientation::Compose(dng_orientation::FromCode(a), dng_orientation::FromCode(b)).Code();
  };
  EXPECT_EQ(compose(1, 1), 2u);
  EXPECT_EQ(compose(2, 2), 0u);
  EXPECT_EQ(compose(0, 4), 4u);
  // Order matters: 1 then 4 gives 7, while 4 then 1 would give 5.
  EXPECT_EQ(compose(1, 4), 7u);
  EXPECT_EQ(compose(4, 4), 0u);
  EXPECT_EQ(compose(3, 1), 0u);
}

TEST(DngOrientation, Flips) {
  // Per code 0..7: diagonal, horizontal, vertical.
  const bool flips[8][3] = {{false, false, false}, {true, false, true}, {false, true, true},  {true, true, false},
                            {false, true, false},  {true, true, true},  {false, false, true}, {true, false, false}};
  for (uint32 code = 0; code < 8; ++code) {
    const dng_orientation o = dng_orientation::FromCode(code);
    EXPECT_EQ(o.FlipDiagonal(), flips[code][0]) << code;
    EXPECT_EQ(o.FlipHorizontal(), flips[code][1]) << code;
    EXPECT_EQ(o.FlipVertical(), flips[code][2]) << code;
  }
}

}  // namespace
