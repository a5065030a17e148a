/*
 * Checks a dense matrix and vector pair and the singular value decomposition built on it.
 * Construction, storage, statistics and printing come first; the later tests use products,
 * transposes and diagonal matrices to rebuild the decomposed input or to form an independent
 * least-squares answer. Random entries come from a fixed seed, so a failure repeats.
 */
#include "calibration/models/models/ls_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kelbo_pmt;

TEST(LsMatrix, DimensionErrors) {
  EXPECT_THROW(ls_matrix_nr(0, 3), ls_program_error);
  EXPECT_THROW(ls_matrix_nr(3, 0), ls_program_error);
  EXPECT_THROW(ls_vector_nr(0u), ls_program_error);
  EXPECT_NO_THROW(ls_vector_nr(std::vector<double>{}));

  ls_matrix_nr a(2, 3), b(2, 3);
  EXPECT_THROW(ls_multiply(a, b), ls_program_error);
  ls_vector_nr x(3u);
  EXPECT_EQ(ls_multiply(a, x).size, 2u);
}

TEST(LsMatrix, StorageReservesLeadingRowAndColumn) {
  ls_matrix_nr a(2, 3);
  a(1, 2) = 7.0;
  EXPECT_EQ(a.storage.size(), 12u);
  // Storage holds (2 + 1) * (3 + 1) = 12 cells, so zero-based (1, 2) lands at row 2, column 3 with
  // stride 4: index 11, the last cell.
  EXPECT_EQ(a.storage[2 * 4 + 3], 7.0);
  auto t = a.row_table();
  EXPECT_EQ(t[2][3], 7.0);
}

TEST(LsMatrix, VectorStatistics) {
  ls_vector_nr empty(std::vector<double>{});
  EXPECT_EQ(empty.max(), 0.0);
  EXPECT_EQ(empty.min(), 0.0);
  EXPECT_EQ(empty.sum(), 0.0);
  ls_vector_nr v(std::vector<double>{4, -1, 2});
  double lo = 0, hi = 0;
  v.min_max(lo, hi);
  EXPECT_EQ(lo, -1.0);
  EXPECT_EQ(hi, 4.0);
  v.scale_and_add(2.0, 1.0);
  EXPECT_EQ(v(0), 9.0);
  EXPECT_EQ(v.sum(), 9.0 - 1.0 + 5.0);
}

TEST(LsMatrix, PrintFormat) {
  ls_matrix_nr a(1, 2);
  a(0, 0) = 1;
  a(0, 1) = 2;
  testing::internal::CaptureStdout();
  a.print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MatrixNR:\n     1.0000000, 2.0000000,\n");
}

TEST(LsMatrix, SolveIgnoresZeroSingularValue) {
  ls_matrix_nr a(2, 2);
  // The other three cells must start at zero. The first equation gives 6 / 3 = 2; the 5 cannot be
  // reached by this matrix and must not blow up x(1).
  a(0, 0) = 3;
  ls_vector_nr b(std::vector<double>{6, 5});
  ls_vector_nr x = ls_svd_solve(a, b);
  EXPECT_NEAR(x(0), 2.0, 1e-12);
  EXPECT_EQ(x(1), 0.0);
}

// Reconstruction and least squares on wide, tall and square shapes.
TEST(LsMatrix, SvdReconstructsAndSolves) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-1, 1);
  for (auto [m, n] : {std::pair{7u, 3u}, std::pair{3u, 5u}, std::pair{4u, 4u}}) {
    ls_matrix_nr a(m, n);
    for (unsigned i = 0; i < m; ++i)
      for (unsigned j = 0; j < n; ++j) a(i, j) = d(rng);
    ls_matrix_nr u, v;
    ls_vector_nr w;
    ls_svd(a, u, w, v);
    ASSERT_EQ(w.size, n);
    for (unsigned k = 0; k < n; ++k) EXPECT_GE(w(k), 0.0);
    // The diagonal factor is n by n, so u needs n columns even for the 3 by 5 shape, where at most
    // three singular values are nonzero.
    ls_matrix_nr r = ls_multiply(ls_multiply(u, ls_diagonal(w)), ls_transpose(v));
    for (unsigned i = 0; i < m; ++i)
      for (unsigned j = 0; j < n; ++j) EXPECT_NEAR(r(i, j), a(i, j), 1e-12) << m << "x" << n;
  }
  // Overdetermined full rank: equals the normal-equation solution.
  ls_matrix_nr a(5, 2);
  ls_vector_nr b(5u);
  for (unsigned i = 0; i < 5; ++i) {
    a(i, 0) = 1;
    a(i, 1) = i;
    b(i) = 1 + 2.0 * i + (i % 2 ? 0.1 : -0.1);
  }
  ls_vector_nr x = ls_svd_solve(a, b);
  ls_matrix_nr ata = ls_multiply(ls_transpose(a), a);
  ls_vector_nr atb = ls_multiply(ls_transpose(a), b);
  // Cramer's rule on the 2 by 2 system {5, 10; 10, 30}, whose determinant is 50.
  const double det = ata(0, 0) * ata(1, 1) - ata(0, 1) * ata(1, 0);
  EXPECT_NEAR(x(0), (ata(1, 1) * atb(0) - ata(0, 1) * atb(1)) / det, 1e-12);
  EXPECT_NEAR(x(1), (ata(0, 0) * atb(1) - ata(1, 0) * atb(0)) / det, 1e-12);
}

TEST(LsMatrix, NonFiniteInputIsRefused) {
  ls_matrix_nr a(2, 2);
  a(0, 0) = NAN;
  ls_vector_nr b(std::vector<double>{1, 1});
  EXPECT_THROW(ls_svd_solve(a, b), ls_program_error);
}
