#include "calibration/models/models/lapack_svd.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "calibration/models/models/lapack.h"

namespace kelbo_pmt {

namespace {

// One ?GESVD call with results converted to row-major. U is computed only
// when `u` is given. Returns false when LAPACK reports an error or the sizes
// do not fit LAPACK's 32-bit integers.
template <typename T>
bool gesvd_row_major(const basic_dense_matrix<T>& a, bool economy, basic_dense_matrix<T>* u,
                     basic_dense_matrix<T>& vt, value_block<T>& s) {
  const std::int64_t m = a.rows();
  const std::int64_t n = a.columns();
  if (m == 0 || n == 0 || m * n > INT_MAX) return false;
  const std::int64_t mn = std::min(m, n);
  const std::int64_t mx = std::max(m, n);
  const std::int64_t ldvt = economy ? mn : n;
  const std::int64_t ucols = economy ? mn : m;
  if (vt.rows() != std::uint64_t(ldvt) || vt.columns() != std::uint64_t(n)) return false;
  if (s.count() < mn) return false;
  if (u && (u->rows() != std::uint64_t(m) || u->columns() != std::uint64_t(ucols))) return false;

  // Column-major copy, the layout LAPACK expects.
  std::vector<T> work_a(std::size_t(m * n));
  for (std::int64_t i = 0; i < m; ++i)
    for (std::int64_t j = 0; j < n; ++j) work_a[std::size_t(j * m + i)] = a(std::uint32_t(i), std::uint32_t(j));

  // Twice LAPACK's documented minimum, so no workspace query is needed.
  const std::int64_t lwork = 2 * std::max(3 * mn + mx, 5 * mn);
  if (lwork > INT_MAX) return false;
  std::vector<T> work(std::size_t(lwork), T(0));

  const char job_vt = economy ? 'S' : 'A';
  const char job_u = u ? job_vt : 'N';
  T no_u = T(0);
  int info = 0;
  lapack::gesvd(job_u, job_vt, int(m), int(n), work_a.data(), int(m), s.data(), u ? u->data() : &no_u,
                int(m), vt.data(), int(ldvt), work.data(), int(lwork), &info);
  if (info != 0) return false;

  transpose_in_place(vt.data(), std::uint32_t(n), std::uint32_t(ldvt));
  if (u) transpose_in_place(u->data(), std::uint32_t(ucols), std::uint32_t(m));
  return true;
}

}  // namespace

template <typename T>
lapack_svd_vt<T>::lapack_svd_vt(std::uint32_t rows, std::uint32_t columns, bool economy)
    : rows_(rows), columns_(columns), economy_(economy) {
  size_outputs();
}

template <typename T>
lapack_svd_vt<T>::lapack_svd_vt(const basic_dense_matrix<T>& a, bool economy)
    : lapack_svd_vt(a.rows(), a.columns(), economy) {
  decompose(a);
}

template <typename T>
void lapack_svd_vt<T>::size_outputs() {
  const std::uint32_t mn = std::min(rows_, columns_);
  right_vectors_.resize(economy_ ? mn : columns_, columns_);
  singular_values_.resize(std::int32_t(std::min<std::uint32_t>(mn, INT32_MAX)));
  failed_ = false;
}

template <typename T>
void lapack_svd_vt<T>::decompose(const basic_dense_matrix<T>& a) {
  if (a.rows() != rows_ || a.columns() != columns_) {
    failed_ = true;
    return;
  }
  failed_ = !gesvd_row_major<T>(a, economy_, nullptr, right_vectors_, singular_values_);
}

template <typename T>
lapack_svd<T>::lapack_svd(const basic_dense_matrix<T>& a, bool economy, T threshold)
    : lapack_svd_vt<T>(a.rows(), a.columns(), economy), threshold_(threshold) {
  const std::uint32_t mn = std::min(this->rows_, this->columns_);
  left_vectors_.resize(this->rows_, economy ? mn : this->rows_);
  decompose(a);
}

template <typename T>
void lapack_svd<T>::decompose(const basic_dense_matrix<T>& a) {
  if (a.rows() != this->rows_ || a.columns() != this->columns_) {
    this->failed_ = true;
    return;
  }
  this->failed_ =
      !gesvd_row_major<T>(a, this->economy_, &left_vectors_, this->right_vectors_, this->singular_values_);
  if (this->failed_) return;
  // Trailing values below the threshold count as zero; the first value that
  // is not smaller ends the scan.
  for (std::int32_t k = this->singular_values_.count() - 1; k >= 0; --k) {
    if (!(this->singular_values_[std::size_t(k)] < threshold_)) break;
    this->singular_values_[std::size_t(k)] = T(0);
  }
}

template class lapack_svd_vt<float>;
template class lapack_svd_vt<double>;
template class lapack_svd<float>;
template class lapack_svd<double>;

}  // namespace kelbo_pmt
