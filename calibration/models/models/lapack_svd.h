#pragma once
// Singular value decompositions through LAPACK's ?GESVD with row-major
// results: lapack_svd_vt keeps the singular values and V^T, lapack_svd also
// keeps U and zeroes trailing singular values below a threshold.

#include <cstdint>
#include <span>

#include "calibration/models/models/dense_matrix.h"

namespace kelbo_pmt {

// The one ?GESVD call of the calibration: A = U diag(S) V^T with A and the
// results row-major. Jobs are LAPACK's letters: 'A' all vectors, 'S' the
// leading min(m, n), 'N' none (then the matrix pointer may be null). U must
// be m x m or m x min(m, n), V^T n x n or min(m, n) x n, S hold at least
// min(m, n) values; a wrong size, an error from LAPACK or sizes beyond its
// 32-bit integers give false. Never throws.
template <typename T>
bool gesvd_row_major(const basic_dense_matrix<T>& a, char job_u, char job_vt, basic_dense_matrix<T>* u,
                     basic_dense_matrix<T>* vt, value_block<T>& s) noexcept;

extern template bool gesvd_row_major<float>(const basic_dense_matrix<float>&, char, char, basic_dense_matrix<float>*,
                                            basic_dense_matrix<float>*, value_block<float>&) noexcept;
extern template bool gesvd_row_major<double>(const basic_dense_matrix<double>&, char, char, basic_dense_matrix<double>*,
                                             basic_dense_matrix<double>*, value_block<double>&) noexcept;

template <typename T>
class lapack_svd_vt {
 public:
  // Sizes the outputs and decomposes `a` at once (economy: min(m, n) rows of V^T).
  lapack_svd_vt(const basic_dense_matrix<T>& a, bool economy);
  virtual ~lapack_svd_vt() = default;

  void decompose(const basic_dense_matrix<T>& a);

  bool decomposition_failed() const { return failed_; }
  T singular_value(std::uint32_t k) const { return singular_values_[k]; }
  // Row k of V^T, a view of `columns` values.
  std::span<const T> right_vector(std::uint32_t k) const { return {right_vectors_.row(k), right_vectors_.columns()}; }
  const basic_dense_matrix<T>& right_vectors() const { return right_vectors_; }
  const value_block<T>& singular_values() const { return singular_values_; }
  std::uint32_t rows() const { return rows_; }
  std::uint32_t columns() const { return columns_; }

 protected:
  lapack_svd_vt(std::uint32_t rows, std::uint32_t columns, bool economy);
  void size_outputs();

  std::uint32_t rows_ = 0;
  std::uint32_t columns_ = 0;
  basic_dense_matrix<T> right_vectors_;
  value_block<T> singular_values_;
  bool failed_ = false;
  bool economy_ = false;
};

template <typename T>
class lapack_svd : public lapack_svd_vt<T> {
 public:
  lapack_svd(const basic_dense_matrix<T>& a, bool economy, T threshold = T(0));

  void decompose(const basic_dense_matrix<T>& a);

  const basic_dense_matrix<T>& left_vectors() const { return left_vectors_; }
  T threshold() const { return threshold_; }

 private:
  basic_dense_matrix<T> left_vectors_;
  T threshold_ = T(0);
};

extern template class lapack_svd_vt<float>;
extern template class lapack_svd_vt<double>;
extern template class lapack_svd<float>;
extern template class lapack_svd<double>;

}  // namespace kelbo_pmt
