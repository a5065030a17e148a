/*
 * Pins down matrix and vector arithmetic with small cases worked out by hand: inversion, products,
 * rounding and the shape rules around them. Matrices are built from flat row-major lists and
 * compared either exactly or entry by entry within a tolerance. Refusals are observed as the error
 * code that DngErrorOf gives for a callable. Operands whose shapes do not fit and matrices that
 * cannot be inverted give 100007, while dimensions outside the supported range give 100000.
 */
#include <gtest/gtest.h>

#include "DngTestSupport.h"
#include "dng/foundation/dng_matrix.h"

namespace {

// Entry k goes to row k / cols and column k % cols, so with 3 columns the fifth value (k = 4)
// lands in [1][1]. The list must not hold more than rows * cols values; a shorter one leaves the
// other entries as the constructor set them.
dng_matrix FromRows(uint32 rows, uint32 cols, std::initializer_list<real64> values) {
  dng_matrix m(rows, cols);
  uint32 k = 0;
  for (real64 v : values) {
    m[k / cols][k % cols] = v;
    ++k;
  }
  return m;
}

void ExpectNear(const dng_matrix& a, const dng_matrix& b, real64 tolerance) {
  // A failed ASSERT returns from this helper, so the loops never index b beyond its own shape.
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32 i = 0; i < a.Rows(); ++i) {
    for (uint32 j = 0; j < a.Cols(); ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
  }
}

TEST(DngMatrix, InvertingIdentitiesGivesIdentities) {
  for (uint32 n = 2; n <= 4; ++n) {
    dng_matrix identity;
    identity.SetIdentity(n);
    EXPECT_EQ(dng_matrix_invert(identity), identity) << n;
  }
}

TEST(DngMatrix, FourByFourInversion) {
  const dng_matrix a = FromRows(4, 4, {2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2});
  // Five times the inverse: row 0 of a times column 0 here is 2 * 4 + 1 * -3 = 5, which the scale
  // of 0.2 turns into 1.
  dng_matrix expected = FromRows(4, 4, {4, -3, 2, -1, -3, 6, -4, 2, 2, -4, 6, -3, -1, 2, -3, 4});
  expected.Scale(0.2);
  ExpectNear(dng_matrix_invert(a), expected, 1e-14);

  const dng_matrix b = FromRows(4, 4, {3, 0, 2, -1, 1, 2, 0, -2, 4, 0, 6, -3, 5, 0, 2, 0});
  dng_matrix identity;
  identity.SetIdentity(4);
  ExpectNear(dng_matrix_multiply(b, dng_matrix_invert(b)), identity, 1e-12);
}

TEST(DngMatrix, SingularAndUnpivotedMatricesRefuseToInvert) {
  // A leading zero fails even though row exchanges would invert it.
  const dng_matrix permutation = FromRows(4, 4, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_EQ(DngErrorOf([&] { dng_matrix_invert(permutation); }), 100007);
  const dng_matrix zeroRow = FromRows(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
  EXPECT_EQ(DngErrorOf([&] { dng_matrix_invert(zeroRow); }), 100007);
  // The determinant is 1 * 4 - 2 * 2 = 0. The 1 x 1 and empty matrices below are refused for their
  // shape, although 2 has a reciprocal.
  EXPECT_EQ(DngErrorOf([] { dng_matrix_invert(FromRows(2, 2, {1, 2, 2, 4})); }), 100007);
  EXPECT_EQ(DngErrorOf([] { dng_matrix_invert(FromRows(1, 1, {2})); }), 100007);
  EXPECT_EQ(DngErrorOf([] { dng_matrix_invert(dng_matrix()); }), 100007);
}

TEST(DngMatrix, ThreeByThreeInversion) {
  const dng_matrix_3by3 a(2, 0, 1, 1, 3, 2, 1, 1, 2);
  // The adjugate; the determinant is 2 * (6 - 2) + 1 * (1 - 3) = 6.
  dng_matrix expected = FromRows(3, 3, {4, 1, -3, 0, 3, -3, -2, -2, 6});
  expected.Scale(1.0 / 6.0);
  ExpectNear(dng_matrix_invert(a), expected, 1e-15);
}

TEST(DngMatrix, PseudoInverseOfATallMatrix) {
  const dng_matrix a = FromRows(3, 2, {1, 0, 0, 1, 1, 1});
  const dng_matrix inverse = dng_matrix_invert(a);
  EXPECT_EQ(inverse.Rows(), 2u);
  EXPECT_EQ(inverse.Cols(), 3u);
  dng_matrix identity;
  identity.SetIdentity(2);
  // Only this order can give an identity: a times its inverse is 3 x 3 but has rank 2 at most.
  ExpectNear(dng_matrix_multiply(inverse, a), identity, 1e-14);

  // With a hint of the transposed shape: (hint a)^-1 hint.
  const dng_matrix hint = FromRows(2, 3, {1, 0, 0, 0, 1, 0});
  // hint * a is already the 2 x 2 identity, so the result is the hint itself.
  ExpectNear(dng_matrix_invert_with_hint(a, hint), FromRows(2, 3, {1, 0, 0, 0, 1, 0}), 1e-14);
  // An empty hint means plain inversion; tolerance 0 demands the very same entries.
  ExpectNear(dng_matrix_invert_with_hint(a, dng_matrix()), inverse, 0);
}

TEST(DngMatrix, ProductsSumsAndShapes) {
  const dng_matrix a = FromRows(2, 3, {1, 2, 3, 4, 5, 6});
  const dng_matrix b = FromRows(3, 2, {1, 0, 0, 1, 1, 1});
  EXPECT_EQ(dng_matrix_multiply(a, b), FromRows(2, 2, {4, 5, 10, 11}));
  EXPECT_EQ(dng_matrix_transpose(a), FromRows(3, 2, {1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(dng_matrix_add(a, a), dng_matrix_scaled(2.0, a));
  const dng_vector product = dng_matrix_times_vector(a, dng_vector_3(1, 1, 1));
  ASSERT_EQ(product.Count(), 2u);
  EXPECT_EQ(product[0], 6.0);
  EXPECT_EQ(product[1], 15.0);
  EXPECT_EQ(DngErrorOf([&] { dng_matrix_multiply(a, a); }), 100007);
  EXPECT_EQ(DngErrorOf([&] { dng_matrix_add(a, b); }), 100007);
  EXPECT_EQ(DngErrorOf([&] { dng_matrix_times_vector(b, dng_vector_3()); }), 100007);
  EXPECT_EQ(DngErrorOf([&] { dng_matrix_3by3 m(FromRows(3, 4, {})); }), 100007);
  EXPECT_EQ(DngErrorOf([] { dng_vector_3 v(dng_vector(2)); }), 100007);
  EXPECT_EQ(DngErrorOf([] { dng_matrix m(5, 1); }), 100000);
  EXPECT_EQ(DngErrorOf([] { dng_matrix m(1, 0); }), 100000);
  EXPECT_EQ(DngErrorOf([] { dng_vector v(0); }), 100000);
  EXPECT_EQ(DngErrorOf([] { dng_matrix().SetIdentity(5); }), 100000);
  EXPECT_TRUE(dng_matrix().IsEmpty());
  EXPECT_TRUE(dng_matrix_4by3().NotEmpty());
  EXPECT_EQ(dng_matrix_4by3().Rows(), 4u);
}

TEST(DngMatrix, RoundingKeepsRowSums) {
  dng_matrix m = FromRows(1, 3, {0.33333, 0.33333, 0.33334});
  m.RoundEntries(10000);
  EXPECT_DOUBLE_EQ(m[0][0] + m[0][1] + m[0][2], 1.0);

  dng_matrix thirds = FromRows(1, 3, {1.0 / 3, 1.0 / 3, 1.0 / 3});
  dng_matrix independent = thirds;
  thirds.RoundEntries(100);
  dng_round_matrix_entries(independent, 100);
  // Rounding each third alone gives 3 * 0.33 = 0.99. RoundEntries has to put the missing 0.01 back
  // into the row.
  EXPECT_NEAR(thirds[0][0] + thirds[0][1] + thirds[0][2], 1.0, 1e-15);
  EXPECT_NEAR(independent[0][0] + independent[0][1] + independent[0][2], 0.99, 1e-15);
  // Half away from zero.
  dng_matrix halves = FromRows(1, 2, {0.25, -0.25});
  dng_round_matrix_entries(halves, 2);
  EXPECT_EQ(halves, FromRows(1, 2, {0.5, -0.5}));
}

TEST(DngVector, EntriesAndShapes) {
  const dng_vector_3 v(-3, -1, -2);
  // With only negative entries, a search that started from 0 would give the wrong maximum.
  EXPECT_EQ(v.MaxEntry(), -1.0);
  EXPECT_EQ(v.MinEntry(), -3.0);
  EXPECT_EQ(dng_vector().MaxEntry(), 0.0);
  EXPECT_EQ(dng_vector().MinEntry(), 0.0);
  EXPECT_EQ(v.AsDiagonal(), FromRows(3, 3, {-3, 0, 0, 0, -1, 0, 0, 0, -2}));
  EXPECT_EQ(v.AsColumn(), FromRows(3, 1, {-3, -1, -2}));
  EXPECT_EQ(dng_vector_scaled(2.0, v), dng_vector_3(-6, -2, -4));
  dng_vector ones;
  ones.SetIdentity(4);
  EXPECT_EQ(ones.Count(), 4u);
  EXPECT_EQ(ones.MinEntry(), 1.0);
  dng_vector_3 r(0.125, -0.125, 0.3);
  // 0.125 * 4 = 0.5 rounds away from zero to 1, hence 0.25; 0.3 * 4 = 1.2 also rounds to 1.
  r.Round(4);
  EXPECT_EQ(r, dng_vector_3(0.25, -0.25, 0.25));
}

}  // namespace
