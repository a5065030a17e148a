#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "raw/stages/wz_jacobi_eigen.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info);

// Random symmetric matrices of every size up to 6, against LAPACK's
// symmetric eigen solver: the sorted eigenvalues agree, and every Jacobi
// eigenvector satisfies A v = lambda v on the original matrix.
TEST(JacobiEigenPeer, AgreesWithLapackOnRandomSymmetricMatrices) {
  std::mt19937 rng(78);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + trial % 5;
    double original[6][6], work[6][6], vm[6][6];
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) original[i][j] = original[j][i] = work[i][j] = work[j][i] = u(rng);
    double* a[6] = {work[0], work[1], work[2], work[3], work[4], work[5]};
    double* v[6] = {vm[0], vm[1], vm[2], vm[3], vm[4], vm[5]};
    double d[6];
    uint32 rotations = 0;
    ASSERT_TRUE(JacobiEigen(a, uint32(n), d, v, rotations));

    double lapack[36], w[6], scratch[256];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) lapack[j * n + i] = original[i][j];
    const int lwork = 256;
    int info = 0;
    dsyev_("N", "U", &n, lapack, &n, w, scratch, &lwork, &info);
    ASSERT_EQ(info, 0);
    // A vector: dsyev_ takes n by address, and gcc then warns that a sort
    // of more than 16 values would overrun a fixed array of six.
    std::vector<double> sorted(d, d + n);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(sorted[i], w[i], 1e-10) << "trial " << trial;
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) {
        double av = 0.0;
        for (int j = 0; j < n; ++j) av += original[i][j] * vm[j][k];
        EXPECT_NEAR(av, d[k] * vm[i][k], 1e-10) << "trial " << trial;
      }
  }
}
