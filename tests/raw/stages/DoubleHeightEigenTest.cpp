/*
 * Checks row and column doubling and the Jacobi eigen solver on inputs small enough to work out by
 * hand. The doubling tests carry samples from a vector into an image and back, so exact integer
 * comparisons cover the filter and its rounding together. The eigen tests give the solver arrays
 * of row pointers over local storage, which it fills with eigenvalues, eigenvectors and a rotation
 * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_double_height.h"
#include "raw/stages/wz_jacobi_eigen.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

// A one-column image of the given rows, doubled.
std::vector<uint16> DoubledColumn(const std::vector<uint16>& rows) {
  const int32 n = int32(rows.size());
  auto src = MakeImage<uint16>(dng_int_rect(0, 0, n, 1), 1, ttShort, rows);
  // The doubler fills an image that its caller has already sized, so the height has to be 2n here.
  wz_image dst(dng_int_rect(0, 0, 2 * n, 1), 1, ttShort, gDefaultDNGAllocator);
  wz_host host;
  DoubleImageHeight(host, *src, dst);
  return ReadImage<uint16>(dst);
}

}  // namespace

TEST(DoubleHeight, InterpolatesBetweenTheMiddleRowsAndNeverRings) {
  // The expected values fit weights of -27, 225, 67 and -9 over 256 on the four rows, mirrored for
  // the lower one. Rows 0, 0, 1000, 1000 thus give 58 / 256 of 1000, or 226.6, which rounds to
  // 227.
  struct Case {
    std::vector<uint16> rows;
    uint16 upper, lower;  // destination rows 2 and 3 (between source rows 1 and 2)
  } cases[] = {
      {{0, 0, 1000, 1000}, 227, 773},
      // The cubic undershoot to -141 is held to the two middle rows' range.
      {{1000, 0, 0, 1000}, 0, 0},
      {{5000, 5000, 5000, 5000}, 5000, 5000},
      {{65535, 0, 65535, 0}, 10240, 55295},
  };
  for (const Case& c : cases) {
    const std::vector<uint16> out = DoubledColumn(c.rows);
    EXPECT_EQ(out[2], c.upper);
    EXPECT_EQ(out[3], c.lower);
  }
  // At the top the missing row -1 repeats row 0: rows 0, 0, 1000 give the same
  // 227 / 773 pair in destination rows 0 and 1.
  const std::vector<uint16> top = DoubledColumn({0, 1000, 1000, 1000});
  EXPECT_EQ(top[0], 227);
  EXPECT_EQ(top[1], 773);
  EXPECT_EQ(top[7], 1000);
}

TEST(DoubleHeight, WidthDoublingIsTheTransposeAndSizesAreChecked) {
  wz_host host;
  const std::vector<uint16> row = {0, 0, 1000, 1000, 1000};
  std::vector<uint16> two(row);
  two.insert(two.end(), row.begin(), row.end());
  auto src = MakeImage<uint16>(dng_int_rect(0, 0, 2, 5), 1, ttShort, two);
  wz_image dst(dng_int_rect(0, 0, 2, 10), 1, ttShort, gDefaultDNGAllocator);
  DoubleImageWidth(host, *src, dst);
  const std::vector<uint16> out = ReadImage<uint16>(dst);
  for (int32 r = 0; r < 2; ++r) {
    EXPECT_EQ(out[size_t(r) * 10 + 2], 227);
    EXPECT_EQ(out[size_t(r) * 10 + 3], 773);
    EXPECT_EQ(out[size_t(r) * 10 + 9], 1000);
  }
  // Doubling the two source rows needs four, so a destination of three rows by five columns must
  // be refused.
  wz_image wrong(dng_int_rect(0, 0, 3, 5), 1, ttShort, gDefaultDNGAllocator);
  EXPECT_EQ(DngErrorOf([&] { DoubleImageHeight(host, *src, wrong); }), 100006);
}

TEST(JacobiEigen, TwoByTwoTakesOneRotationAndDiagonalNone) {
  real64 m[2][2] = {{2, 1}, {1, 2}};
  real64 vm[2][2];
  real64* a[2] = {m[0], m[1]};
  real64* v[2] = {vm[0], vm[1]};
  real64 d[2];
  // Starts at a value that no right answer has, so the check fails if the solver leaves the count
  // unwritten.
  uint32 rotations = 99;
  ASSERT_TRUE(JacobiEigen(a, 2, d, v, rotations));
  EXPECT_EQ(rotations, 1u);
  EXPECT_NEAR(d[0], 1.0, 1e-15);
  EXPECT_NEAR(d[1], 3.0, 1e-15);
  const real64 h = 1.0 / std::sqrt(2.0);
  // Eigenvectors are the columns of v: (h, -h) belongs to 1, since 2h - h = h, and (h, h) to 3.
  // Their signs are fixed here too.
  EXPECT_NEAR(v[0][0], h, 1e-15);
  EXPECT_NEAR(v[1][0], -h, 1e-15);
  EXPECT_NEAR(v[0][1], h, 1e-15);
  EXPECT_NEAR(v[1][1], h, 1e-15);

  real64 diag[3][3] = {{4, 0, 0}, {0, -2, 0}, {0, 0, 7}};
  real64 vd[3][3];
  real64* ad[3] = {diag[0], diag[1], diag[2]};
  real64* vv[3] = {vd[0], vd[1], vd[2]};
  real64 e[3];
  ASSERT_TRUE(JacobiEigen(ad, 3, e, vv, rotations));
  // The count held 1 from the first call, so 0 shows that it restarts with each call. The
  // eigenvalues below keep the diagonal's order and are not sorted.
  EXPECT_EQ(rotations, 0u);
  EXPECT_EQ(e[0], 4.0);
  EXPECT_EQ(e[1], -2.0);
  EXPECT_EQ(e[2], 7.0);
  EXPECT_EQ(vd[1][1], 1.0);
  EXPECT_EQ(vd[0][1], 0.0);

  real64 one = 5.0, vone = 0.0;
  real64* a1[1] = {&one};
  real64* v1[1] = {&vone};
  ASSERT_TRUE(JacobiEigen(a1, 1, e, v1, rotations));
  EXPECT_EQ(e[0], 5.0);
  EXPECT_EQ(vone, 1.0);
}
