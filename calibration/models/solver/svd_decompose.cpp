#include "calibration/models/solver/svd_decompose.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "calibration/models/models/lapack.h"

namespace kelbo_pmt {

namespace {

char job_letter(int code) { return code == 0 ? 'A' : code == 1 ? 'S' : 'N'; }

// Rows of the vector block a job code asks for (m for U, n for V^T when all
// vectors are wanted).
std::uint32_t vector_rows(int code, std::uint32_t all, std::uint32_t mn) {
  return code == 0 ? all : code == 1 ? mn : 0;
}

}  // namespace

bool svd_decompose(const dense_matrix& a, dense_matrix& u, double_array& s, dense_matrix& vt, int job_u,
                   int job_vt) noexcept {
  try {
    const std::uint32_t m = a.rows();
    const std::uint32_t n = a.columns();
    if (m == 0 || n == 0 || std::uint64_t(m) * n > INT_MAX) return false;
    const std::uint32_t mn = std::min(m, n);
    // The outputs must hold what LAPACK writes: refuse rather than overrun.
    const std::uint32_t u_cols = vector_rows(job_u, m, mn);
    const std::uint32_t vt_rows = vector_rows(job_vt, n, mn);
    if (u_cols != 0 && (u.rows() != m || u.columns() != u_cols)) return false;
    if (vt_rows != 0 && (vt.rows() != vt_rows || vt.columns() != n)) return false;
    if (s.count() < std::int32_t(mn)) return false;

    dense_matrix at = matrix_transpose(a);  // A in column-major order
    const char ju = job_letter(job_u);
    const char jvt = job_letter(job_vt);
    const int ldvt = vt_rows == 0 ? 1 : int(vt_rows);
    double no_output = 0.0;
    double* u_data = u_cols ? u.data() : &no_output;
    double* vt_data = vt_rows ? vt.data() : &no_output;

    double query = 0.0;
    int info = 0;
    lapack::gesvd(ju, jvt, int(m), int(n), at.data(), int(m), s.data(), u_data, int(m), vt_data, ldvt, &query,
                  -1, &info);
    if (info != 0 || !(query >= 1.0) || query > double(INT_MAX)) return false;
    double_array work{std::int32_t(query)};
    if (work.count() <= 0) return false;
    lapack::gesvd(ju, jvt, int(m), int(n), at.data(), int(m), s.data(), u_data, int(m), vt_data, ldvt,
                  work.data(), work.count(), &info);
    if (info != 0) return false;

    if (u_cols) transpose_in_place(u.data(), u_cols, m);
    if (vt_rows) transpose_in_place(vt.data(), n, vt_rows);
    return true;
  } catch (...) {
    return false;
  }
}

dense_matrix matrix_transpose(const dense_matrix& a) {
  dense_matrix t(a.columns(), a.rows());
  for (std::uint32_t i = 0; i < a.rows(); ++i)
    for (std::uint32_t j = 0; j < a.columns(); ++j) t(j, i) = a(i, j);
  return t;
}

dense_matrix matrix_multiply(const dense_matrix& a, const dense_matrix& b) {
  if (a.columns() != b.rows()) throw std::invalid_argument("matrix_multiply: inner dimensions differ");
  dense_matrix c(a.rows(), b.columns());
  for (std::uint32_t i = 0; i < a.rows(); ++i)
    for (std::uint32_t j = 0; j < b.columns(); ++j) {
      double sum = 0.0;
      for (std::uint32_t k = 0; k < a.columns(); ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  return c;
}

calibration_svd::calibration_svd(std::uint32_t m, std::uint32_t n, int job_u, int job_vt)
    : m_(m), n_(n), job_u_(job_u), job_vt_(job_vt) {
  try {
    size_outputs();
  } catch (...) {
    failed_ = true;
  }
}

void calibration_svd::size_outputs() {
  const std::uint32_t mn = std::min(m_, n_);
  if (job_u_ == 0)
    u_.resize(m_, m_);
  else if (job_u_ == 1)
    u_.resize(m_, mn);
  else
    u_ = dense_matrix();
  if (job_vt_ == 0)
    vt_.resize(n_, n_);
  else if (job_vt_ == 1)
    vt_.resize(mn, n_);
  else
    vt_ = dense_matrix();
  s_.resize(std::int32_t(std::min<std::uint32_t>(mn, INT32_MAX)));
}

bool calibration_svd::decompose(const dense_matrix& a) {
  if (a.rows() != m_ || a.columns() != n_) {
    failed_ = true;
    return false;
  }
  failed_ = !svd_decompose(a, u_, s_, vt_, job_u_, job_vt_);
  return !failed_;
}

}  // namespace kelbo_pmt
