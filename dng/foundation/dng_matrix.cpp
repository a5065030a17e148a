/*
 * Does the arithmetic on small matrices and vectors. The constructors limit each dimension, so the
 * loops can index the fixed storage by row and column count without checking again. Free functions
 * return new objects, except the entry rounding, which works in place as the Scale and Round
 * members do. Inversion uses cofactors for 3 x 3 and elimination for other square sizes, and
 * brings a non-square matrix to a square one through its transpose or a hint. A bad dimension is a
 * program error; shapes that do not fit and near-singular input are matrix math errors.
 */
#include "dng/foundation/dng_matrix.h"

#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_utils.h"

namespace {

// An absolute limit that ignores the scale of the entries: a 3 x 3 diagonal of 1e-4 has
// determinant 1e-12 and is refused, while a 2 x 2 one has pivots of 1e-4 and inverts.
constexpr real64 kSingularLimit = 1.0e-10;

// Also serves vectors, whose kMaxCount is the same 4.
void CheckDimension(uint32 n) {
  if (n < 1 || n > dng_matrix::kMaxSize) dng_throw_program_error("Bad matrix or vector dimension");
}

// With denominator 10000, 0.12346 becomes 1235 and then 0.1235. The product has to fit an int32,
// so at that denominator entries must stay below about 214748 in magnitude.
real64 RoundToMultiple(real64 x, real64 denominator) {
  return static_cast<real64>(dng_round_to_int32(x * denominator)) * (1.0 / denominator);
}

// The adjugate divided by the determinant. The first row's cofactors c00 to c02 yield the
// determinant and, transposed, the first column of the inverse.
dng_matrix Invert3by3(const dng_matrix& a) {
  const real64 c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const real64 c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const real64 c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const real64 det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (std::fabs(det) < kSingularLimit) dng_throw_matrix_math_error();
  dng_matrix b(3, 3);
  b[0][0] = c00 / det;
  b[1][0] = c01 / det;
  b[2][0] = c02 / det;
  b[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  b[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  b[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  b[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  b[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  b[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  return b;
}

// Gauss-Jordan on [a | I] without row exchanges; the pivot order is part of
// the results callers compare against, so it stays as it is.
dng_matrix InvertGaussJordan(const dng_matrix& a) {
  const uint32 n = a.Rows();
  real64 work[dng_matrix::kMaxSize][2 * dng_matrix::kMaxSize] = {};
  for (uint32 i = 0; i < n; ++i) {
    for (uint32 j = 0; j < n; ++j) work[i][j] = a[i][j];
    work[i][n + i] = 1.0;
  }
  // For rows (2, 1) and (1, 1), step 0 leaves (1, 0.5 | 0.5, 0) and (0, 0.5 | -0.5, 1); step 1
  // leaves the inverse (1, -1) and (-1, 2) in the right half.
  for (uint32 j = 0; j < n; ++j) {
    // Copied first, because the division below turns work[j][j] itself into 1 before the rest of
    // the row is done.
    const real64 pivot = work[j][j];
    if (std::fabs(pivot) < kSingularLimit) dng_throw_matrix_math_error();
    for (uint32 k = 0; k < 2 * n; ++k) work[j][k] /= pivot;
    for (uint32 i = 0; i < n; ++i) {
      if (i == j) continue;
      // Copied for the same reason: the first subtractions clear work[i][j] while later columns
      // still need it.
      const real64 factor = work[i][j];
      for (uint32 k = 0; k < 2 * n; ++k) work[i][k] -= factor * work[j][k];
    }
  }
  dng_matrix b(n, n);
  for (uint32 i = 0; i < n; ++i) {
    for (uint32 j = 0; j < n; ++j) b[i][j] = work[i][n + j];
  }
  return b;
}

// The 3 x 3 path tests only the determinant, so a zero in a[0][0] does not stop it; in the other
// sizes that zero is the first pivot and throws.
dng_matrix InvertSquare(const dng_matrix& a) { return a.Rows() == 3 ? Invert3by3(a) : InvertGaussJordan(a); }

}  // namespace

dng_matrix::dng_matrix(uint32 rows, uint32 cols) {
  CheckDimension(rows);
  CheckDimension(cols);
  fRows = rows;
  fCols = cols;
}

// Leaves an empty 0 x 0 matrix, not a zeroed one of the old shape.
void dng_matrix::Clear() { *this = dng_matrix(); }

void dng_matrix::SetIdentity(uint32 size) {
  *this = dng_matrix(size, size);
  for (uint32 i = 0; i < size; ++i) fData[i][i] = 1.0;
}

// Exact comparison without tolerance; two empty matrices are equal, and a NaN entry makes a matrix
// unequal even to itself.
bool dng_matrix::operator==(const dng_matrix& other) const {
  if (fRows != other.fRows || fCols != other.fCols) return false;
  for (uint32 i = 0; i < fRows; ++i) {
    for (uint32 j = 0; j < fCols; ++j) {
      if (fData[i][j] != other.fData[i][j]) return false;
    }
  }
  return true;
}

void dng_matrix::Scale(real64 factor) {
  for (uint32 i = 0; i < fRows; ++i) {
    for (uint32 j = 0; j < fCols; ++j) fData[i][j] *= factor;
  }
}

void dng_matrix::RoundEntries(real64 denominator) {
  for (uint32 i = 0; i < fRows; ++i) {
    // Holds the rounding error carried along the row and restarts at 0 for the next. With
    // denominator 10, the row 0.333, 0.333, 0.334 becomes 0.3, 0.4, 0.3 and still sums to 1;
    // rounded singly it would sum to 0.9.
    real64 sum = 0.0;
    for (uint32 j = 0; j < fCols; ++j) {
      sum += fData[i][j];
      fData[i][j] = RoundToMultiple(sum, denominator);
      sum -= fData[i][j];
    }
  }
}

void dng_round_matrix_entries(dng_matrix& matrix, real64 denominator) {
  for (uint32 i = 0; i < matrix.Rows(); ++i) {
    for (uint32 j = 0; j < matrix.Cols(); ++j) matrix[i][j] = RoundToMultiple(matrix[i][j], denominator);
  }
}

dng_matrix_3by3::dng_matrix_3by3() : dng_matrix(3, 3) {}

dng_matrix_3by3::dng_matrix_3by3(const dng_matrix& m) : dng_matrix(m) {
  if (m.Rows() != 3 || m.Cols() != 3) dng_throw_matrix_math_error();
}

dng_matrix_3by3::dng_matrix_3by3(real64 a00, real64 a01, real64 a02, real64 a10, real64 a11, real64 a12, real64 a20,
                                 real64 a21, real64 a22)
    : dng_matrix(3, 3) {
  const real64 values[9] = {a00, a01, a02, a10, a11, a12, a20, a21, a22};
  // Row-major order: k = 5 goes to row 1, column 2.
  for (uint32 k = 0; k < 9; ++k) fData[k / 3][k % 3] = values[k];
}

dng_matrix_3by3::dng_matrix_3by3(real64 a00, real64 a11, real64 a22) : dng_matrix(3, 3) {
  fData[0][0] = a00;
  fData[1][1] = a11;
  fData[2][2] = a22;
}

dng_matrix_4by3::dng_matrix_4by3() : dng_matrix(4, 3) {}

dng_matrix_4by3::dng_matrix_4by3(real64 a00, real64 a01, real64 a02, real64 a10, real64 a11, real64 a12, real64 a20,
                                 real64 a21, real64 a22, real64 a30, real64 a31, real64 a32)
    : dng_matrix(4, 3) {
  const real64 values[12] = {a00, a01, a02, a10, a11, a12, a20, a21, a22, a30, a31, a32};
  for (uint32 k = 0; k < 12; ++k) fData[k / 3][k % 3] = values[k];
}

dng_vector::dng_vector(uint32 count) {
  CheckDimension(count);
  fCount = count;
}

void dng_vector::Clear() { *this = dng_vector(); }

void dng_vector::SetIdentity(uint32 count) {
  *this = dng_vector(count);
  for (uint32 i = 0; i < count; ++i) fData[i] = 1.0;
}

bool dng_vector::operator==(const dng_vector& other) const {
  if (fCount != other.fCount) return false;
  for (uint32 i = 0; i < fCount; ++i) {
    if (fData[i] != other.fData[i]) return false;
  }
  return true;
}

real64 dng_vector::MaxEntry() const {
  if (fCount == 0) return 0.0;
  // Starts from an entry and not from 0, so (-3, -1) gives -1.
  real64 m = fData[0];
  for (uint32 i = 1; i < fCount; ++i) m = dng_max_real64(m, fData[i]);
  return m;
}

real64 dng_vector::MinEntry() const {
  if (fCount == 0) return 0.0;
  real64 m = fData[0];
  for (uint32 i = 1; i < fCount; ++i) m = dng_min_real64(m, fData[i]);
  return m;
}

void dng_vector::Scale(real64 factor) {
  for (uint32 i = 0; i < fCount; ++i) fData[i] *= factor;
}

void dng_vector::Round(real64 denominator) {
  for (uint32 i = 0; i < fCount; ++i) fData[i] = RoundToMultiple(fData[i], denominator);
}

dng_matrix dng_vector::AsDiagonal() const {
  dng_matrix m;
  // Returns before the sized constructor, which rejects 0.
  if (fCount == 0) return m;
  m = dng_matrix(fCount, fCount);
  for (uint32 i = 0; i < fCount; ++i) m[i][i] = fData[i];
  return m;
}

dng_matrix dng_vector::AsColumn() const {
  dng_matrix m;
  if (fCount == 0) return m;
  m = dng_matrix(fCount, 1);
  for (uint32 i = 0; i < fCount; ++i) m[i][0] = fData[i];
  return m;
}

dng_vector_3::dng_vector_3() : dng_vector(3) {}

dng_vector_3::dng_vector_3(const dng_vector& v) : dng_vector(v) {
  if (v.Count() != 3) dng_throw_matrix_math_error();
}

dng_vector_3::dng_vector_3(real64 a0, real64 a1, real64 a2) : dng_vector(3) {
  fData[0] = a0;
  fData[1] = a1;
  fData[2] = a2;
}

dng_matrix dng_matrix_multiply(const dng_matrix& a, const dng_matrix& b) {
  // Two empty matrices would pass the shape test, as 0 equals 0, so emptiness is tested
  // separately.
  if (a.Cols() != b.Rows() || a.IsEmpty() || b.IsEmpty()) dng_throw_matrix_math_error();
  dng_matrix c(a.Rows(), b.Cols());
  for (uint32 i = 0; i < a.Rows(); ++i) {
    for (uint32 j = 0; j < b.Cols(); ++j) {
      real64 sum = 0.0;
      for (uint32 k = 0; k < a.Cols(); ++k) sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
  }
  return c;
}

dng_vector dng_matrix_times_vector(const dng_matrix& a, const dng_vector& v) {
  if (a.Cols() != v.Count() || a.IsEmpty()) dng_throw_matrix_math_error();
  dng_vector r(a.Rows());
  for (uint32 i = 0; i < a.Rows(); ++i) {
    real64 sum = 0.0;
    for (uint32 k = 0; k < a.Cols(); ++k) sum += a[i][k] * v[k];
    r[i] = sum;
  }
  return r;
}

dng_matrix dng_matrix_add(const dng_matrix& a, const dng_matrix& b) {
  if (a.Rows() != b.Rows() || a.Cols() != b.Cols()) dng_throw_matrix_math_error();
  dng_matrix c(a);
  for (uint32 i = 0; i < a.Rows(); ++i) {
    for (uint32 j = 0; j < a.Cols(); ++j) c[i][j] += b[i][j];
  }
  return c;
}

dng_matrix dng_matrix_scaled(real64 factor, const dng_matrix& a) {
  dng_matrix c(a);
  c.Scale(factor);
  return c;
}

dng_vector dng_vector_scaled(real64 factor, const dng_vector& v) {
  dng_vector c(v);
  c.Scale(factor);
  return c;
}

dng_matrix dng_matrix_transpose(const dng_matrix& a) {
  if (a.IsEmpty()) return dng_matrix();
  dng_matrix c(a.Cols(), a.Rows());
  for (uint32 i = 0; i < a.Rows(); ++i) {
    for (uint32 j = 0; j < a.Cols(); ++j) c[j][i] = a[i][j];
  }
  return c;
}

dng_matrix dng_matrix_invert(const dng_matrix& a) {
  // Single rows, single columns and 1 x 1 matrices are refused.
  if (a.Rows() < 2 || a.Cols() < 2) dng_throw_matrix_math_error();
  if (a.Rows() == a.Cols()) return InvertSquare(a);
  const dng_matrix at = dng_matrix_transpose(a);
  // For a 4 x 3 matrix the product is 3 x 3 and the result 3 x 4. A wide matrix has no left
  // inverse: 3 x 4 gives a 4 x 4 product of rank at most 3, which is singular.
  return dng_matrix_multiply(InvertSquare(dng_matrix_multiply(at, a)), at);
}

dng_matrix dng_matrix_invert_with_hint(const dng_matrix& a, const dng_matrix& hint) {
  // A hint of another shape, or one given for a square matrix, is ignored without an error.
  if (a.Rows() != a.Cols() && hint.Rows() == a.Cols() && hint.Cols() == a.Rows()) {
    return dng_matrix_multiply(dng_matrix_invert(dng_matrix_multiply(hint, a)), hint);
  }
  return dng_matrix_invert(a);
}
