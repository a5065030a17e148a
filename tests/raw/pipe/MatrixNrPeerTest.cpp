// The toolkit's singular value decomposition and pseudo-inverse beside
// LAPACK's dgesvd_ on the same matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_matrix_nr.h"

// The Fortran routine takes each argument by address, scalars included, and expects matrices
// stored by column, which is why Reference reorders its input.
extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                        const int* lwork, int* info);

namespace {

struct Lapack {
  std::vector<double> s, u, vt;  // column-major, u m x m, vt n x n
};

// Factors a copy of the matrix, since dgesvd_ overwrites its input. The toolkit's elements count
// from 1 and the column-major array from 0, so a(i + 1, j + 1) goes to j * m + i.
Lapack Reference(const dng_matrix_nr& a) {
  const int m = int(a.Rows()), n = int(a.Cols());
  std::vector<double> col(size_t(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) col[size_t(j) * m + i] = a(i + 1, j + 1);
  Lapack r;
  r.s.resize(size_t(std::min(m, n)));
  r.u.resize(size_t(m) * m);
  r.vt.resize(size_t(n) * n);
  int lwork = -1, info = 0;
  double size = 0;
  // With lwork at -1 this call only reports the best workspace length in size; the second call
  // does the factoring.
  dgesvd_("A", "A", &m, &n, col.data(), &m, r.s.data(), r.u.data(), &m, r.vt.data(), &n, &size, &lwork, &info);
  lwork = int(size);
  std::vector<double> work(static_cast<size_t>(lwork));
  dgesvd_("A", "A", &m, &n, col.data(), &m, r.s.data(), r.u.data(), &m, r.vt.data(), &n, work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  return r;
}

// Fills the matrix from a linear congruential sequence, so a seed gives the same matrix on each
// run. Elements are multiples of 0.001 from -1 to 1: seed 1 makes x 1103527590, x >> 8 is 4310654,
// its remainder by 2001 is 500, and a(1, 1) becomes -0.5.
dng_matrix_nr Matrix(uint32 rows, uint32 cols, uint32 seed) {
  dng_matrix_nr a(rows, cols);
  uint32 x = seed;
  for (uint32 i = 1; i <= rows; ++i)
    for (uint32 j = 1; j <= cols; ++j) {
      x = x * 1103515245u + 12345u;
      a(i, j) = double((x >> 8) % 2001) / 1000.0 - 1.0;
    }
  return a;
}

}  // namespace

TEST(MatrixNrPeer, DecompositionAgreesWithLapack) {
  struct Case {
    uint32 rows, cols;
    bool rankDeficient;
  };
  const Case cases[] = {{3, 3, false}, {6, 3, false}, {9, 5, false}, {4, 4, true}, {7, 4, true}, {1, 1, false}};
  uint32 seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << (c.rankDeficient ? " rank-deficient" : ""));
    dng_matrix_nr a = Matrix(c.rows, c.cols, seed++);
    // Making the last column a combination of the first two leaves one singular value at rounding
    // level, which exercises the cutoff in the pseudo-inverse.
    if (c.rankDeficient) {
      for (uint32 i = 1; i <= c.rows; ++i) a(i, c.cols) = a(i, 1) + 2.0 * a(i, 2);
    }
    // The 1 x 1 outputs are placeholders, as a size of zero throws; the decomposition gives them
    // their real sizes.
    dng_matrix_nr u(1, 1), v(1, 1);
    dng_vector_nr w(1);
    dng_matrix_nr_svd(a, u, w, v);
    ASSERT_EQ(u.Rows(), c.rows);
    ASSERT_EQ(w.Count(), c.cols);

    // Same values as LAPACK, once sorted; none negative.
    const Lapack ref = Reference(a);
    std::vector<double> ours;
    for (uint32 i = 1; i <= w.Count(); ++i) {
      EXPECT_GE(w[i], 0.0);
      ours.push_back(w[i]);
    }
    // LAPACK returns its values in descending order.
    std::sort(ours.begin(), ours.end(), std::greater<>());
    for (size_t i = 0; i < ref.s.size(); ++i) EXPECT_NEAR(ours[i], ref.s[i], 1e-12) << i;

    // A = U diag(W) V^T, V orthogonal.
    const dng_matrix_nr back =
        dng_matrix_nr_multiply(dng_matrix_nr_multiply(u, w.AsDiagonal()), dng_matrix_nr_transpose(v));
    // Singular vectors are fixed only up to sign, so the products are checked instead of the
    // factors themselves.
    const dng_matrix_nr vtv = dng_matrix_nr_multiply(dng_matrix_nr_transpose(v), v);
    for (uint32 i = 1; i <= c.rows; ++i)
      for (uint32 j = 1; j <= c.cols; ++j) EXPECT_NEAR(back(i, j), a(i, j), 1e-12);
    for (uint32 i = 1; i <= c.cols; ++i)
      for (uint32 j = 1; j <= c.cols; ++j) EXPECT_NEAR(vtv(i, j), i == j ? 1.0 : 0.0, 1e-12);

    // The pseudo-inverse from LAPACK's factors, with the same rule for tiny values.
    const dng_matrix_nr pinv = dng_matrix_nr_pseudo_inverse(a);
    for (uint32 i = 1; i <= c.cols; ++i)
      for (uint32 j = 1; j <= c.rows; ++j) {
        double expected = 0.0;
        for (size_t k = 0; k < ref.s.size(); ++k) {
          const double s = ref.s[k];
          // A value of 1e-6 or less is kept, not inverted: 1e-16 then adds next to nothing, where
          // its reciprocal would swamp the sum.
          const double inv = std::fabs(s) > 1e-6 ? 1.0 / s : s;
          // Sums V(i, k) * inv * U(j, k); vt holds V transposed by column, so V's row i lies
          // contiguous.
          expected += ref.vt[size_t(i - 1) * c.cols + k] * inv * ref.u[k * c.rows + (j - 1)];
        }
        EXPECT_NEAR(pinv(i, j), expected, 1e-9) << i << "," << j;
      }
  }
}

TEST(MatrixNrPeer, LeastSquaresAndSizes) {
  // The line through noisy points: the normal-equations answer.
  dng_matrix_nr a(5, 2);
  dng_vector_nr b(5);
  // The means are 2 and 5.02 and the slope is 19.9 / 10 = 1.99, so the intercept is 5.02 - 2 *
  // 1.99 = 1.04.
  const double xs[] = {0, 1, 2, 3, 4}, ys[] = {1.1, 2.9, 5.2, 6.8, 9.1};
  for (uint32 i = 1; i <= 5; ++i) {
    a(i, 1) = 1.0;
    a(i, 2) = xs[i - 1];
    b[i] = ys[i - 1];
  }
  const dng_vector_nr x = dng_matrix_nr_solve(a, b);
  EXPECT_NEAR(x[2], 1.99, 1e-12);
  EXPECT_NEAR(x[1], 1.04, 1e-12);
  EXPECT_NEAR(b.Sum(), 25.1, 1e-12);

  EXPECT_THROW(dng_matrix_nr(0, 3), dng_exception);
  EXPECT_THROW(dng_vector_nr(0), dng_exception);
  // Both products have mismatched inner sizes: two columns against five rows, then against five
  // elements.
  EXPECT_THROW(dng_matrix_nr_multiply(a, a), dng_exception);
  EXPECT_THROW(dng_matrix_nr_times_vector(a, b), dng_exception);
  dng_matrix_nr m(2, 3);
  m(2, 3) = 7.0;
  // Row counts rows and columns from 0, RowPointers from 1, so both reach element (2, 3); index
  // [0][0] must still be readable and zero.
  EXPECT_EQ(m.Row(1)[2], 7.0);
  EXPECT_EQ(m.RowPointers()[2][3], 7.0);
  EXPECT_EQ(m.RowPointers()[0][0], 0.0);
}
