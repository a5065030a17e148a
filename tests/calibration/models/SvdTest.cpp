/*
 * Checks the singular value decomposition wrappers by properties instead of stored numbers:
 * shapes, descending values, and factors that multiply back to the input. Inputs come from
 * random_matrix with fixed seeds, and the tests share no state. The right factor comes back
 * already transposed, so its row t belongs to singular value t.
 */
#include <gtest/gtest.h>

#include <random>

#include "calibration/models/models/lapack_svd.h"
#include "calibration/models/solver/svd_decompose.h"

using namespace kelbo_pmt;

namespace {

// Filled row by row from one generator, so a seed and a shape repeat the same matrix. Another
// standard library may draw other values from the same seed, so entries cannot be compared with
// literals.
dense_matrix random_matrix(std::uint32_t m, std::uint32_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1, 1);
  dense_matrix a(m, n);
  for (std::uint32_t i = 0; i < m; ++i)
    for (std::uint32_t j = 0; j < n; ++j) a(i, j) = d(rng);
  return a;
}

}  // namespace

TEST(Svd, TransposeInPlaceMatchesCopy) {
  for (auto [r, c] : {std::pair{3u, 5u}, std::pair{4u, 4u}, std::pair{1u, 6u}, std::pair{6u, 1u}, std::pair{7u, 2u}}) {
    std::vector<int> colmajor(r * c), expected(r * c);
    for (unsigned i = 0; i < r; ++i)
      for (unsigned j = 0; j < c; ++j) {
        // The value encodes row and column, so a misplaced element shows. In the 3 x 5 case
        // element (2, 1) is 201: it starts at 1 * 3 + 2 = 5 and must end at 2 * 5 + 1 = 11.
        colmajor[j * r + i] = int(i * 100 + j);
        expected[i * c + j] = int(i * 100 + j);
      }
    transpose_in_place(colmajor.data(), c, r);
    EXPECT_EQ(colmajor, expected) << r << "x" << c;
  }
}

TEST(Svd, VtShapes) {
  const dense_matrix a43 = random_matrix(4, 3, 1);
  for (bool economy : {true, false}) {
    lapack_svd_vt<double> s(a43, economy);
    ASSERT_FALSE(s.decomposition_failed());
    EXPECT_EQ(s.right_vectors().rows(), 3u);
    EXPECT_EQ(s.singular_values().count(), 3);
    EXPECT_GE(s.singular_value(0), s.singular_value(1));
    EXPECT_GE(s.singular_value(1), s.singular_value(2));
  }
  const dense_matrix a23 = random_matrix(2, 3, 2);
  // With fewer rows than columns the two forms differ: the full one completes V^T to 3 x 3, while
  // economy stops at min(2, 3) = 2 rows.
  EXPECT_EQ(lapack_svd_vt<double>(a23, false).right_vectors().rows(), 3u);
  EXPECT_EQ(lapack_svd_vt<double>(a23, true).right_vectors().rows(), 2u);
  EXPECT_EQ(lapack_svd_vt<double>(a23, false).singular_values().count(), 2);
}

// U diag(S) V^T reproduces A for both element types and forms.
TEST(Svd, LeftAndRightVectorsReconstruct) {
  for (auto [m, n] : {std::pair{5u, 3u}, std::pair{3u, 5u}}) {
    const dense_matrix a = random_matrix(m, n, m * 10 + n);
    dense_matrix_f af(m, n);
    for (std::uint32_t i = 0; i < m; ++i)
      for (std::uint32_t j = 0; j < n; ++j) af(i, j) = float(a(i, j));
    for (bool economy : {true, false}) {
      lapack_svd<double> s(a, economy);
      lapack_svd<float> sf(af, economy);
      ASSERT_FALSE(s.decomposition_failed());
      ASSERT_FALSE(sf.decomposition_failed());
      // Only min(m, n) singular values exist. The full form's further vectors have no value to go
      // with and add nothing to the sum.
      const std::uint32_t k = std::min(m, n);
      for (std::uint32_t i = 0; i < m; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
          double sum = 0, sumf = 0;
          for (std::uint32_t t = 0; t < k; ++t) {
            sum += s.left_vectors()(i, t) * s.singular_value(t) * s.right_vectors()(t, j);
            sumf += sf.left_vectors()(i, t) * sf.singular_value(t) * sf.right_vectors()(t, j);
          }
          EXPECT_NEAR(sum, a(i, j), 1e-12);
          EXPECT_NEAR(sumf, a(i, j), 1e-5);
        }
    }
  }
}

TEST(Svd, ThresholdZeroesTrailingValues) {
  dense_matrix a(3, 3);
  a(0, 0) = 5;
  a(1, 1) = 1e-7;
  a(2, 2) = 1e-9;
  // Values under the threshold become zero but keep their place. 1e-7 and 1e-9 fall below 1e-6
  // whether it is read as absolute or as relative to the largest value, 5.
  lapack_svd<double> cut(a, true, 1e-6);
  EXPECT_DOUBLE_EQ(cut.singular_value(0), 5.0);
  EXPECT_EQ(cut.singular_value(1), 0.0);
  EXPECT_EQ(cut.singular_value(2), 0.0);
  lapack_svd<double> keep(a, true, 0.0);
  EXPECT_GT(keep.singular_value(2), 0.0);
}

TEST(Svd, DecomposeReconstructsAndRejectsWrongSizes) {
  const dense_matrix a = random_matrix(2, 3, 9);
  dense_matrix u(2, 2), vt(2, 3);
  double_array s(2);
  ASSERT_TRUE(svd_decompose(a, u, s, vt, 1, 1));
  for (std::uint32_t i = 0; i < 2; ++i)
    for (std::uint32_t j = 0; j < 3; ++j)
      EXPECT_NEAR(u(i, 0) * s[0] * vt(0, j) + u(i, 1) * s[1] * vt(1, j), a(i, j), 1e-12);
  // V^T needs min(2, 3) = 2 rows here. One row is refused through the return value, as is an empty
  // input, without an exception.
  dense_matrix small_vt(1, 3);
  EXPECT_FALSE(svd_decompose(a, u, s, small_vt, 1, 1));
  EXPECT_FALSE(svd_decompose(dense_matrix(), u, s, vt, 1, 1));
}

TEST(Svd, CalibrationObjectSizesOutputs) {
  calibration_svd all(3, 3, 0, 0);
  EXPECT_EQ(all.u().rows(), 3u);
  EXPECT_EQ(all.vt().rows(), 3u);
  EXPECT_EQ(all.singular_values().count(), 3);
  calibration_svd none(3, 3, 2, 2);
  EXPECT_EQ(none.u().size(), 0u);
  EXPECT_EQ(none.vt().size(), 0u);
  // Leaving out the vectors does not stop the decomposition; a matrix of another size than the
  // constructor was given does.
  EXPECT_TRUE(none.decompose(random_matrix(3, 3, 4)));
  EXPECT_FALSE(none.decompose(random_matrix(2, 3, 4)));
  EXPECT_TRUE(none.failed());
}

TEST(Svd, MatrixMultiply) {
  const dense_matrix a = random_matrix(3, 2, 1), b = random_matrix(2, 4, 2);
  const dense_matrix c = matrix_multiply(a, b);
  EXPECT_EQ(c.rows(), 3u);
  EXPECT_EQ(c.columns(), 4u);
  EXPECT_DOUBLE_EQ(c(2, 3), a(2, 0) * b(0, 3) + a(2, 1) * b(1, 3));
  EXPECT_THROW(matrix_multiply(a, a), std::invalid_argument);
}
