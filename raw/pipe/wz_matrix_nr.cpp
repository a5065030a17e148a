/*
 * Decomposes and solves small dense systems in double precision. A solve runs the singular value
 * decomposition, inverts the singular values, multiplies the factors back into a pseudo-inverse
 * and applies that to the right-hand side. Storage carries an extra row 0 and column 0, so
 * Decompose can index raw row pointers from 1. Mismatched sizes and failed convergence both leave
 * through dng_throw_matrix_math_error.
 */
#include "raw/pipe/wz_matrix_nr.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_curves.h"

dng_matrix_nr::dng_matrix_nr(uint32 rows, uint32 cols) : fRows(rows), fCols(cols) {
  if (rows == 0 || cols == 0) dng_throw_program_error("empty matrix");
  // A 2 x 3 matrix takes 3 * 4 = 12 doubles, and element (2, 3) sits at 4 * 2 + 3 = 11, the last
  // one.
  fData.assign(size_t(rows + 1) * (cols + 1), 0.0);
}

// The pointers reach into fData, so assigning to the matrix or destroying it can leave them
// dangling.
std::vector<real64*> dng_matrix_nr::RowPointers() {
  std::vector<real64*> rows(fRows + 1);
  for (uint32 r = 0; r <= fRows; ++r) rows[r] = &fData[size_t(fCols + 1) * r];
  return rows;
}

dng_vector_nr::dng_vector_nr(uint32 count) : fCount(count) {
  if (count == 0) dng_throw_program_error("empty vector");
  fData.assign(size_t(count) + 1, 0.0);
}

real64 dng_vector_nr::Sum() const {
  real64 sum = 0.0;
  for (uint32 i = 1; i <= fCount; ++i) sum += fData[i];
  return sum;
}

dng_matrix_nr dng_vector_nr::AsDiagonal() const {
  dng_matrix_nr m(fCount, fCount);
  for (uint32 i = 1; i <= fCount; ++i) m(i, i) = fData[i];
  return m;
}

dng_matrix_nr dng_matrix_nr_multiply(const dng_matrix_nr& a, const dng_matrix_nr& b) {
  if (a.Cols() != b.Rows()) dng_throw_matrix_math_error();
  dng_matrix_nr p(a.Rows(), b.Cols());
  for (uint32 i = 1; i <= a.Rows(); ++i)
    for (uint32 j = 1; j <= b.Cols(); ++j) {
      real64 s = 0.0;
      for (uint32 k = 1; k <= a.Cols(); ++k) s += a(i, k) * b(k, j);
      p(i, j) = s;
    }
  return p;
}

dng_vector_nr dng_matrix_nr_times_vector(const dng_matrix_nr& a, const dng_vector_nr& v) {
  if (a.Cols() != v.Count()) dng_throw_matrix_math_error();
  dng_vector_nr p(a.Rows());
  for (uint32 i = 1; i <= a.Rows(); ++i) {
    real64 s = 0.0;
    for (uint32 k = 1; k <= a.Cols(); ++k) s += a(i, k) * v[k];
    p[i] = s;
  }
  return p;
}

dng_matrix_nr dng_matrix_nr_transpose(const dng_matrix_nr& a) {
  dng_matrix_nr t(a.Cols(), a.Rows());
  for (uint32 i = 1; i <= a.Rows(); ++i)
    for (uint32 j = 1; j <= a.Cols(); ++j) t(j, i) = a(i, j);
  return t;
}

namespace {

// Golub-Reinsch on 1-based rows: a (m x n) becomes U, w the singular values,
// v (n x n) V.
void Decompose(real64** a, int32 m, int32 n, real64* w, real64** v) {
  // rv1[i] is the superdiagonal element above w[i]; rv1[1] has no place in the matrix and stays 0.
  std::vector<real64> rv1(size_t(n) + 1, 0.0);
  real64 g = 0.0, scale = 0.0, anorm = 0.0;
  int32 l = 0;
  // Householder reduction to bidiagonal form.
  for (int32 i = 1; i <= n; ++i) {
    l = i + 1;
    // Stores what the row step of the previous pass left in g and scale; both are 0 on the first
    // pass.
    rv1[i] = scale * g;
    g = scale = 0.0;
    real64 s = 0.0;
    if (i <= m) {
      // Dividing by the column's absolute sum keeps the squares below from overflowing or
      // underflowing. A zero column needs no reflection and gives w[i] = 0.
      for (int32 k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (int32 k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        const real64 f = a[i][i];
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a
        // column (3, 4), scale is 7, f = 3/7, g = -5/7 and w[i] becomes -5; negative values are
        // turned positive at convergence.
        g = -copy_sign(std::sqrt(s), f);
        const real64 h = f * g - s;
        a[i][i] = f - g;
        for (int32 j = l; j <= n; ++j) {
          real64 t = 0.0;
          for (int32 k = i; k <= m; ++k) t += a[k][i] * a[k][j];
          // h is minus half the squared length of the reflection vector, which is why the update
          // adds.
          const real64 ff = t / h;
          for (int32 k = i; k <= m; ++k) a[k][j] += ff * a[k][i];
        }
        for (int32 k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    if (i <= m && i != n) {
      for (int32 k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (int32 k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const real64 f = a[i][l];
        g = -copy_sign(std::sqrt(s), f);
        const real64 h = f * g - s;
        a[i][l] = f - g;
        // The entries of rv1 from l on serve as scratch here; later passes overwrite each with its
        // final value.
        for (int32 k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (int32 j = l; j <= m; ++j) {
          real64 t = 0.0;
          for (int32 k = l; k <= n; ++k) t += a[j][k] * a[i][k];
          for (int32 k = l; k <= n; ++k) a[j][k] += t * rv1[k];
        }
        for (int32 k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    // The largest column sum of the bidiagonal form, the yardstick for what counts as negligible
    // further down.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // The right-hand transformations.
  for (int32 i = n; i >= 1; --i) {
    // l and g still hold i + 1 and rv1[i + 1] from the previous pass, so the loop has to run
    // downwards.
    if (i < n) {
      if (g != 0.0) {
        // Divided twice to avoid underflow.
        for (int32 j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int32 j = l; j <= n; ++j) {
          real64 s = 0.0;
          for (int32 k = l; k <= n; ++k) s += a[i][k] * v[k][j];
          for (int32 k = l; k <= n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (int32 j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
    }
    v[i][i] = 1.0;
    g = rv1[i];
    l = i;
  }
  // The left-hand transformations.
  for (int32 i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    // Clears the row reflection stored right of the diagonal. V has been built from it by now, so
    // this loop cannot come first.
    for (int32 j = l; j <= n; ++j) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int32 j = l; j <= n; ++j) {
        real64 s = 0.0;
        for (int32 k = l; k <= m; ++k) s += a[k][i] * a[k][j];
        const real64 f = (s / a[i][i]) * g;
        for (int32 k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (int32 j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      for (int32 j = i; j <= m; ++j) a[j][i] = 0.0;
    }
    // Adds the identity's diagonal element; where w[i] is 0 the column was just cleared and
    // becomes a unit column.
    ++a[i][i];
  }
  // Diagonalisation of the bidiagonal form.
  for (int32 k = n; k >= 1; --k) {
    // Each pass either finds w[k] converged or does one QR sweep over the block l to k.
    for (int32 its = 1;; ++its) {
      bool cancel = true;
      int32 nm = 0;
      // Looks upwards for a place where the form splits. A term is negligible when adding it
      // leaves anorm unchanged: with anorm 1, 1e-17 vanishes but 1e-15 does not.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // rv1[1] is always 0, so the search stops before w[0].
        if (std::fabs(rv1[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (cancel) {
        // w[nm] is negligible but rv1[l] is not, so rotations against column nm remove rv1[l].
        // They act from the left and so touch only U's columns.
        real64 c = 0.0, s = 1.0;
        for (int32 i = l; i <= k; ++i) {
          const real64 f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          real64 h = wz_pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int32 j = 1; j <= m; ++j) {
            const real64 y = a[j][nm], z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      real64 z = w[k];
      if (l == k) {
        // A singular value must not be negative; flipping its column of V along with the sign
        // keeps the product the same.
        if (z < 0.0) {
          w[k] = -z;
          for (int32 j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      // Tested after convergence, so at most 29 sweeps run for one value before the error.
      if (its >= 30) dng_throw_matrix_math_error();
      real64 x = w[l];
      nm = k - 1;
      real64 y = w[nm];
      g = rv1[nm];
      real64 h = rv1[k];
      // Derives the shift from the bottom 2 x 2 corner of the block. The search passed rv1[k], w[k
      // - 1] and w[l] as not negligible, so the divisors h, y and x are not 0.
      real64 f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = wz_pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + copy_sign(g, f))) - h)) / x;
      real64 c = 1.0, s = 1.0;
      // Chases the element the shift creates down the block, each step rotating two columns of V
      // and then two of U.
      for (int32 j = l; j <= nm; ++j) {
        const int32 i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = wz_pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int32 jj = 1; jj <= n; ++jj) {
          const real64 xv = v[jj][j], zv = v[jj][i];
          v[jj][j] = xv * c + zv * s;
          v[jj][i] = zv * c - xv * s;
        }
        z = wz_pythag(f, h);
        w[j] = z;
        // With z at 0 any rotation would do, so c and s keep their values from the first half of
        // the step.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int32 jj = 1; jj <= m; ++jj) {
          const real64 ya = a[jj][j], za = a[jj][i];
          a[jj][j] = ya * c + za * s;
          a[jj][i] = za * c - ya * s;
        }
      }
      // The sweep leaves rv1[k] smaller as it converges; the next pass tests it again.
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

void dng_matrix_nr_svd(const dng_matrix_nr& a, dng_matrix_nr& u, dng_vector_nr& w, dng_matrix_nr& v) {
  const uint32 m = a.Rows(), n = a.Cols();
  u = a;
  v = dng_matrix_nr(n, n);
  w = dng_vector_nr(n);
  // Taken only after the assignments above, which may move the storage. u starts as a copy because
  // Decompose overwrites its input.
  std::vector<real64*> rowsU = u.RowPointers();
  std::vector<real64*> rowsV = v.RowPointers();
  Decompose(rowsU.data(), int32(m), int32(n), &w[0], rowsV.data());
}

dng_matrix_nr dng_matrix_nr_pseudo_inverse(const dng_matrix_nr& a) {
  // The 1 x 1 sizes are placeholders, as an empty matrix throws; the decomposition replaces all
  // three.
  dng_matrix_nr u(1, 1), v(1, 1);
  dng_vector_nr w(1);
  dng_matrix_nr_svd(a, u, w, v);
  for (uint32 i = 1; i <= w.Count(); ++i) {
    if (std::fabs(w[i]) > 1e-6) w[i] = 1.0 / w[i];
  }
  // For an m x n input the product is (n x n)(n x n)(n x m), hence n x m.
  return dng_matrix_nr_multiply(dng_matrix_nr_multiply(v, w.AsDiagonal()), dng_matrix_nr_transpose(u));
}

// b needs a.Rows() entries and the result has a.Cols(). Each call decomposes a afresh, so for many
// right-hand sides keep the pseudo-inverse and multiply.
dng_vector_nr dng_matrix_nr_solve(const dng_matrix_nr& a, const dng_vector_nr& b) {
  return dng_matrix_nr_times_vector(dng_matrix_nr_pseudo_inverse(a), b);
}
