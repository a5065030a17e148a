/*
 * Implements small matrix and vector arithmetic and a self-contained singular value decomposition,
 * on which the pseudo-inverse and the least-squares solve are built. A solve runs from
 * ls_svd_solve through ls_pseudo_inverse to ls_svd, which checks the input, copies it and lets the
 * decomposition work on the copy through a table of row pointers. Storage carries an unused
 * leading row and column, so the same buffer serves the 1-based decomposition and the 0-based
 * accessors. Dimension errors and missing convergence are reported by throwing ls_program_error.
 */
#include "calibration/models/models/ls_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace kelbo_pmt {

namespace {

// Counts the spare leading row and column: a 3 x 2 matrix takes 4 * 3 = 12 slots.
std::size_t checked_storage(std::uint64_t rows, std::uint64_t cols) {
  const std::uint64_t count = (rows + 1) * (cols + 1);
  if (count > std::vector<double>().max_size()) throw std::bad_alloc();
  return std::size_t(count);
}

double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Golub-Reinsch decomposition on 1-based arrays: a (m x n) is replaced by U,
// w[1..n] receives the singular values, v[1..n][1..n] the right vectors.
void ls_svd_decompose(double** a, unsigned m, unsigned n, double* w, double** v) {
  std::vector<double> rv1v(std::size_t(n) + 1, 0.0);
  double* rv1 = rv1v.data();
  double anorm = 0.0, c, f, g = 0.0, h, s, scale = 0.0, x, y, z;
  unsigned l = 0;
  for (unsigned i = 1; i <= n; ++i) {
    l = i + 1;
    // Stores the superdiagonal element left by the previous row step; for i = 1 both factors are
    // still 0, which makes rv1[1] zero.
    rv1[i] = scale * g;
    g = s = scale = 0.0;
    if (i <= m) {
      // Dividing by the sum of magnitudes keeps the squares below from overflowing or
      // underflowing. An all-zero column needs no reflection and leaves w[i] at 0.
      for (unsigned k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (unsigned k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        f = a[i][i];
        // g takes the sign opposite to f, so f - g adds magnitudes and nothing cancels. For a
        // column (3, 4): scale = 7, f = 3/7, g = -5/7, h = -40/49, and w[i] becomes 7 * -5/7 = -5.
        // Negative values are turned round at the end.
        g = -sign_of(std::sqrt(s), f);
        h = f * g - s;
        a[i][i] = f - g;
        for (unsigned j = l; j <= n; ++j) {
          s = 0.0;
          for (unsigned k = i; k <= m; ++k) s += a[k][i] * a[k][j];
          f = s / h;
          for (unsigned k = i; k <= m; ++k) a[k][j] += f * a[k][i];
        }
        for (unsigned k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    // The same reflection applied to the row right of the diagonal; the last column has nothing to
    // its right.
    if (i <= m && i != n) {
      for (unsigned k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (unsigned k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        f = a[i][l];
        g = -sign_of(std::sqrt(s), f);
        h = f * g - s;
        a[i][l] = f - g;
        // rv1[l..n] is scratch space here. Each entry gets its real superdiagonal value when i
        // reaches it.
        for (unsigned k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (unsigned j = l; j <= m; ++j) {
          s = 0.0;
          for (unsigned k = l; k <= n; ++k) s += a[j][k] * a[i][k];
          for (unsigned k = l; k <= n; ++k) a[j][k] += s * rv1[k];
        }
        for (unsigned k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    // The largest sum found here is the yardstick for treating an element as negligible later.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Right-hand transformations.
  for (unsigned i = n; i >= 1; --i) {
    if (i < n) {
      // g is rv1[i + 1], zero when row i had no reflection. That includes i > m in a wide matrix,
      // so the test also keeps rows that a does not have from being read.
      if (g != 0.0) {
        // Two divisions instead of one by the product, which could underflow.
        for (unsigned j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (unsigned j = l; j <= n; ++j) {
          s = 0.0;
          for (unsigned k = l; k <= n; ++k) s += a[i][k] * v[k][j];
          for (unsigned k = l; k <= n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (unsigned j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
    }
    v[i][i] = 1.0;
    g = rv1[i];
    l = i;
  }
  // Left-hand transformations.
  for (unsigned i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (unsigned j = l; j <= n; ++j) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (unsigned j = l; j <= n; ++j) {
        s = 0.0;
        for (unsigned k = l; k <= m; ++k) s += a[k][i] * a[k][j];
        f = (s / a[i][i]) * g;
        for (unsigned k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (unsigned j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      for (unsigned j = i; j <= m; ++j) a[j][i] = 0.0;
    }
    // Adds the identity part of the accumulated reflection, also for a column whose w[i] is zero.
    ++a[i][i];
  }
  // Diagonalisation of the bidiagonal form.
  for (unsigned k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      unsigned nm = 0;
      // Looks for the start of the block that ends at k. A value is negligible if adding it to
      // anorm changes nothing, as with 1e-17 against 1.0. The rv1 test must come first: at l = 1
      // it stops the loop before w[0] is consulted.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (std::fabs(rv1[l]) + anorm == anorm) {  // rv1[1] is always 0
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      // w[l - 1] is negligible but rv1[l] is not. Rotating column l - 1 of U against columns l to
      // k removes rv1[l], which detaches the block.
      if (flag) {
        c = 0.0;
        s = 1.0;
        for (unsigned i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          h = ls_pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (unsigned j = 1; j <= m; ++j) {
            y = a[j][nm];
            z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      z = w[k];
      if (l == k) {
        // Flipping the sign of w[k] together with column k of V leaves the product U diag(W) V^T
        // unchanged.
        if (z < 0.0) {
          w[k] = -z;
          for (unsigned j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      // Tested after the convergence check, so a value that settles by the 30th pass is still
      // accepted.
      if (its == 30) throw ls_program_error();
      x = w[l];
      nm = k - 1;
      y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      // Derives the shift from the bottom 2 x 2 minor of the block, which speeds up the
      // convergence of rv1[k]. sign_of gives the root the sign of f so that the sum does not
      // cancel.
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = ls_pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      c = s = 1.0;
      // One implicit QR sweep: each step rotates columns j and j + 1 of V, then of U, pushing the
      // unwanted element down until it leaves the block.
      for (unsigned j = l; j <= nm; ++j) {
        const unsigned i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = ls_pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (unsigned jj = 1; jj <= n; ++jj) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = ls_pythag(f, h);
        w[j] = z;
        // With z zero any rotation will do, so c and s keep their values.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (unsigned jj = 1; jj <= m; ++jj) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

// Factors out the larger magnitude so that the squares cannot overflow needlessly: for 3 and 4, 4
// * sqrt(1 + 0.5625) = 5. Two zeros return early instead of dividing 0 by 0.
double ls_pythag(double x, double y) {
  const double a = std::fabs(x), b = std::fabs(y);
  if (a > b) return a * std::sqrt(1.0 + (b / a) * (b / a));
  if (b == 0.0) return 0.0;
  return b * std::sqrt(1.0 + (a / b) * (a / b));
}

ls_matrix_nr::ls_matrix_nr(unsigned r, unsigned c) {
  if (r == 0 || c == 0) throw ls_program_error();
  storage.assign(checked_storage(r, c), 0.0);
  rows = r;
  cols = c;
}

// The pointers lead into storage and hold only while that buffer lives. With cols = 2, table[1][1]
// is slot 4, the same as element (0, 0).
std::vector<double*> ls_matrix_nr::row_table() {
  std::vector<double*> table(std::size_t(rows) + 1);
  for (std::size_t i = 0; i <= rows; ++i) table[i] = storage.data() + i * (cols + 1);
  return table;
}

void ls_matrix_nr::set_identity(unsigned n) {
  *this = ls_matrix_nr(n, n);
  for (unsigned i = 0; i < n; ++i) (*this)(i, i) = 1.0;
}

void ls_matrix_nr::print() const {
  std::printf("MatrixNR:\n");
  for (unsigned i = 0; i < rows; ++i) {
    std::printf("    ");
    for (unsigned j = 0; j < cols; ++j) std::printf(" %.7lf,", (*this)(i, j));
    std::printf("\n");
  }
}

ls_vector_nr::ls_vector_nr(unsigned n) {
  if (n == 0) throw ls_program_error();
  storage.assign(checked_storage(0, n), 0.0);
  size = n;
}

// Unlike the constructor from a count, this one accepts an empty list and gives size 0.
ls_vector_nr::ls_vector_nr(const std::vector<double>& values) {
  storage.assign(values.size() + 1, 0.0);
  std::copy(values.begin(), values.end(), storage.begin() + 1);
  size = std::uint32_t(values.size());
}

void ls_vector_nr::set_ones(unsigned n) {
  *this = ls_vector_nr(n);
  std::fill(storage.begin() + 1, storage.end(), 1.0);
}

void ls_vector_nr::scale(double x) {
  for (unsigned i = 0; i < size; ++i) (*this)(i) *= x;
}

void ls_vector_nr::add_constant(double x) {
  for (unsigned i = 0; i < size; ++i) (*this)(i) += x;
}

void ls_vector_nr::scale_and_add(double a, double b) {
  for (unsigned i = 0; i < size; ++i) (*this)(i) = (*this)(i)*a + b;
}

double ls_vector_nr::max() const {
  double lo, hi;
  min_max(lo, hi);
  return hi;
}

double ls_vector_nr::min() const {
  double lo, hi;
  min_max(lo, hi);
  return lo;
}

void ls_vector_nr::min_max(double& lo, double& hi) const {
  lo = hi = 0.0;
  if (size == 0) return;
  // Starting from the first element rather than 0 keeps the maximum of (-3, -1) at -1. An empty
  // vector reports 0 for both.
  lo = hi = (*this)(0);
  for (unsigned i = 1; i < size; ++i) {
    lo = std::min(lo, (*this)(i));
    hi = std::max(hi, (*this)(i));
  }
}

double ls_vector_nr::sum() const {
  double total = 0.0;
  for (unsigned i = 0; i < size; ++i) total += (*this)(i);
  return total;
}

void ls_vector_nr::print() const {
  std::printf("VectorNR:\n    ");
  for (unsigned i = 0; i < size; ++i) std::printf(" %.7lf,", (*this)(i));
  std::printf("\n");
}

// An empty vector throws here, as the matrix constructor refuses zero dimensions.
ls_matrix_nr ls_diagonal(const ls_vector_nr& v) {
  ls_matrix_nr d(v.size, v.size);
  for (unsigned i = 0; i < v.size; ++i) d(i, i) = v(i);
  return d;
}

ls_matrix_nr ls_column(const ls_vector_nr& v) {
  ls_matrix_nr c(v.size, 1);
  for (unsigned i = 0; i < v.size; ++i) c(i, 0) = v(i);
  return c;
}

ls_matrix_nr ls_multiply(const ls_matrix_nr& a, const ls_matrix_nr& b) {
  if (a.cols != b.rows) throw ls_program_error();
  ls_matrix_nr c(a.rows, b.cols);
  for (unsigned i = 0; i < a.rows; ++i)
    for (unsigned j = 0; j < b.cols; ++j) {
      double s = 0.0;
      for (unsigned k = 0; k < a.cols; ++k) s += a(i, k) * b(k, j);
      c(i, j) = s;
    }
  return c;
}

ls_vector_nr ls_multiply(const ls_matrix_nr& a, const ls_vector_nr& x) {
  if (a.cols != x.size) throw ls_program_error();
  ls_vector_nr y(a.rows);
  for (unsigned i = 0; i < a.rows; ++i) {
    double s = 0.0;
    for (unsigned k = 0; k < a.cols; ++k) s += a(i, k) * x(k);
    y(i) = s;
  }
  return y;
}

ls_matrix_nr ls_transpose(const ls_matrix_nr& a) {
  ls_matrix_nr t(a.cols, a.rows);
  for (unsigned i = 0; i < a.rows; ++i)
    for (unsigned j = 0; j < a.cols; ++j) t(j, i) = a(i, j);
  return t;
}

void ls_svd(const ls_matrix_nr& a, ls_matrix_nr& u, ls_vector_nr& w, ls_matrix_nr& v) {
  if (a.rows == 0 || a.cols == 0) throw ls_program_error();
  // Non-finite input would defeat the convergence tests and walk the split
  // search off the start of the arrays.
  for (unsigned i = 0; i < a.rows; ++i)
    for (unsigned j = 0; j < a.cols; ++j)
      if (!std::isfinite(a(i, j))) throw ls_program_error();
  // Works on locals and moves them out last, so a throw leaves the outputs untouched and an output
  // may be the same object as the input.
  ls_matrix_nr uu = a;
  ls_vector_nr ww(a.cols);
  ls_matrix_nr vv(a.cols, a.cols);
  std::vector<double*> ut = uu.row_table();
  std::vector<double*> vt = vv.row_table();
  ls_svd_decompose(ut.data(), a.rows, a.cols, ww.storage.data(), vt.data());
  u = std::move(uu);
  w = std::move(ww);
  v = std::move(vv);
}

ls_matrix_nr ls_pseudo_inverse(const ls_matrix_nr& a) {
  ls_matrix_nr u, v;
  ls_vector_nr w;
  ls_svd(a, u, w, v);
  // Only an exact zero stays zero: 0.5 becomes 2, and 1e-12 becomes 1e12.
  for (unsigned i = 0; i < w.size; ++i) w(i) = w(i) > 0.0 ? 1.0 / w(i) : 0.0;
  return ls_multiply(ls_multiply(v, ls_diagonal(w)), ls_transpose(u));
}

// Each call decomposes again; for several right-hand sides, keep the pseudo-inverse and multiply.
// b needs a.rows entries, or ls_multiply throws.
ls_vector_nr ls_svd_solve(const ls_matrix_nr& a, const ls_vector_nr& b) { return ls_multiply(ls_pseudo_inverse(a), b); }

}  // namespace kelbo_pmt
