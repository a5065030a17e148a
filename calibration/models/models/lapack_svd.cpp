/*
 * Computes singular value decompositions of row-major matrices by giving LAPACK a column-major
 * copy and transposing the results back in place. The free function does the checks, the workspace
 * and both library calls. The classes fix a shape at construction, size their outputs for it once
 * and pass those buffers in on each decompose. A failure there comes back as false and is kept in
 * failed_, so that flag has to be read before the results.
 */
#include "calibration/models/models/lapack_svd.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "calibration/models/models/lapack.h"

namespace kelbo_pmt {

namespace {

// Rows of U (columns of V^T) a job letter asks for.
std::int64_t vector_count(char job, std::int64_t all, std::int64_t mn) {
  return job == 'A' ? all : job == 'S' ? mn : 0;
}

}  // namespace

template <typename T>
bool gesvd_row_major(const basic_dense_matrix<T>& a, char job_u, char job_vt, basic_dense_matrix<T>* u,
                     basic_dense_matrix<T>* vt, value_block<T>& s) noexcept {
  try {
    const std::int64_t m = a.rows();
    const std::int64_t n = a.columns();
    // Bounding the product also bounds m and n, so the later int conversions lose nothing.
    if (m == 0 || n == 0 || m * n > INT_MAX) return false;
    const std::int64_t mn = std::min(m, n);
    // The outputs must hold what LAPACK writes: refuse rather than overrun.
    const std::int64_t u_columns = vector_count(job_u, m, mn);
    const std::int64_t vt_rows = vector_count(job_vt, n, mn);
    if (u_columns != 0 && (!u || u->rows() != std::uint64_t(m) || u->columns() != std::uint64_t(u_columns)))
      return false;
    if (vt_rows != 0 && (!vt || vt->rows() != std::uint64_t(vt_rows) || vt->columns() != std::uint64_t(n)))
      return false;
    if (s.count() < mn) return false;

    // Column-major copy, the layout LAPACK expects.
    std::vector<T> work_a(std::size_t(m * n));
    // The copy is also needed because ?GESVD destroys its input. In a 2 x 3 matrix, element (1, 2)
    // goes to 2 * 2 + 1 = 5.
    for (std::int64_t i = 0; i < m; ++i)
      for (std::int64_t j = 0; j < n; ++j) work_a[std::size_t(j * m + i)] = a(std::uint32_t(i), std::uint32_t(j));

    // Letters other than 'A' and 'S' become 'N', so LAPACK's overwrite job 'O' never reaches it.
    const char ju = u_columns ? job_u : 'N';
    const char jvt = vt_rows ? job_vt : 'N';
    // LAPACK insists on a leading dimension of at least 1 even for an output it does not
    // reference.
    const int ldvt = vt_rows == 0 ? 1 : int(vt_rows);
    T no_output = T(0);
    T* u_data = u_columns ? u->data() : &no_output;
    T* vt_data = vt_rows ? vt->data() : &no_output;

    T query = T(0);
    int info = 0;
    lapack::gesvd(ju, jvt, int(m), int(n), work_a.data(), int(m), s.data(), u_data, int(m), vt_data, ldvt, &query, -1,
                  &info);
    // The negated comparison also turns away a NaN workspace size.
    if (info != 0 || !(query >= T(1)) || double(query) > double(INT_MAX)) return false;
    std::vector<T> work(std::size_t(query), T(0));
    lapack::gesvd(ju, jvt, int(m), int(n), work_a.data(), int(m), s.data(), u_data, int(m), vt_data, ldvt, work.data(),
                  int(work.size()), &info);
    if (info != 0) return false;

    // Only a successful run gets here; after a LAPACK error the output buffers may hold partial,
    // column-major data.
    if (u_columns) transpose_in_place(u_data, std::uint32_t(u_columns), std::uint32_t(m));
    if (vt_rows) transpose_in_place(vt_data, std::uint32_t(n), std::uint32_t(vt_rows));
    return true;
  } catch (...) {
    return false;
  }
}

template bool gesvd_row_major<float>(const basic_dense_matrix<float>&, char, char, basic_dense_matrix<float>*,
                                     basic_dense_matrix<float>*, value_block<float>&) noexcept;
template bool gesvd_row_major<double>(const basic_dense_matrix<double>&, char, char, basic_dense_matrix<double>*,
                                      basic_dense_matrix<double>*, value_block<double>&) noexcept;

// Sizes without decomposing, so that lapack_svd can size U first and then run a single
// decomposition.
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
  // A 3 x 5 input gets a 3 x 5 V^T in economy mode and 5 x 5 otherwise.
  right_vectors_.resize(economy_ ? mn : columns_, columns_);
  singular_values_.resize(std::int32_t(std::min<std::uint32_t>(mn, INT32_MAX)));
  failed_ = false;
}

template <typename T>
void lapack_svd_vt<T>::decompose(const basic_dense_matrix<T>& a) {
  // The buffers fit only the constructed shape; on a mismatch they keep their earlier contents.
  if (a.rows() != rows_ || a.columns() != columns_) {
    failed_ = true;
    return;
  }
  failed_ = !gesvd_row_major<T>(a, 'N', economy_ ? 'S' : 'A', nullptr, &right_vectors_, singular_values_);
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
  const char job = this->economy_ ? 'S' : 'A';
  this->failed_ = !gesvd_row_major<T>(a, job, job, &left_vectors_, &this->right_vectors_, this->singular_values_);
  if (this->failed_) return;
  // Trailing values below the threshold count as zero; the first value that
  // is not smaller ends the scan.
  for (std::int32_t k = this->singular_values_.count() - 1; k >= 0; --k) {
    // ?GESVD sorts in descending order, so scanning from the end is enough: 5, 0.2, 0.01 with
    // threshold 0.1 becomes 5, 0.2, 0. The default threshold of 0 changes nothing.
    if (!(this->singular_values_[std::size_t(k)] < threshold_)) break;
    this->singular_values_[std::size_t(k)] = T(0);
  }
}

// The header declares these instantiations extern and shows no bodies, so another element type
// needs its own line here.
template class lapack_svd_vt<float>;
template class lapack_svd_vt<double>;
template class lapack_svd<float>;
template class lapack_svd<double>;

}  // namespace kelbo_pmt
