// Small dense matrices and vectors of doubles indexed from 1, with the
// singular value decomposition, pseudo-inverse and least-squares solve that
// curve fitting needs. Row 0 and column 0 are kept zero.
#pragma once

#include <vector>

#include "dng/foundation/dng_types.h"

class dng_matrix_nr {
 public:
  // Program error for a zero size.
  dng_matrix_nr(uint32 rows, uint32 cols);
  virtual ~dng_matrix_nr() = default;
  dng_matrix_nr(const dng_matrix_nr&) = default;
  dng_matrix_nr& operator=(const dng_matrix_nr&) = default;

  uint32 Rows() const { return fRows; }
  uint32 Cols() const { return fCols; }
  real64& operator()(uint32 i, uint32 j) { return fData[size_t(fCols + 1) * i + j]; }
  real64 operator()(uint32 i, uint32 j) const { return fData[size_t(fCols + 1) * i + j]; }
  // Element (r + 1, 1) for a 0-based row r.
  real64* Row(uint32 r) { return &fData[size_t(fCols + 1) * (r + 1) + 1]; }
  // The addresses of elements (r, 0), r = 0 .. rows.
  std::vector<real64*> RowPointers();

 private:
  uint32 fRows;
  uint32 fCols;
  std::vector<real64> fData;
};

class dng_vector_nr {
 public:
  explicit dng_vector_nr(uint32 count);
  virtual ~dng_vector_nr() = default;
  dng_vector_nr(const dng_vector_nr&) = default;
  dng_vector_nr& operator=(const dng_vector_nr&) = default;

  uint32 Count() const { return fCount; }
  real64& operator[](uint32 i) { return fData[i]; }
  real64 operator[](uint32 i) const { return fData[i]; }
  real64 Sum() const;
  dng_matrix_nr AsDiagonal() const;

 private:
  uint32 fCount;
  std::vector<real64> fData;
};

// Matrix-math error for mismatched sizes.
dng_matrix_nr dng_matrix_nr_multiply(const dng_matrix_nr& a, const dng_matrix_nr& b);
dng_vector_nr dng_matrix_nr_times_vector(const dng_matrix_nr& a, const dng_vector_nr& v);
dng_matrix_nr dng_matrix_nr_transpose(const dng_matrix_nr& a);

// A = U diag(W) V^T (U rows x cols, V cols x cols), by Householder
// bidiagonalisation and implicit shifted QR; the values are neither sorted
// nor truncated. Matrix-math error when a value does not converge in 30 steps.
void dng_matrix_nr_svd(const dng_matrix_nr& a, dng_matrix_nr& u, dng_vector_nr& w, dng_matrix_nr& v);
// V diag(w') U^T, w' = 1 / w where |w| > 1e-6, else w as it is.
dng_matrix_nr dng_matrix_nr_pseudo_inverse(const dng_matrix_nr& a);
// The least-squares solution of A x = b.
dng_vector_nr dng_matrix_nr_solve(const dng_matrix_nr& a, const dng_vector_nr& b);
