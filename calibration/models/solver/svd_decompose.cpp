/*
 * Runs SVDs of row-major dense matrices through a LAPACK wrapper, with plain transpose and product
 * helpers beside it. The class takes shape and job codes once, sizes its outputs in the
 * constructor and hands the same buffers to every decomposition, keeping the outcome in a flag.
 */
#include "calibration/models/solver/svd_decompose.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

#include "calibration/models/models/lapack_svd.h"

namespace kelbo_pmt {

namespace {

char job_letter(int code) { return code == 0 ? 'A' : code == 1 ? 'S' : 'N'; }

}  // namespace

bool svd_decompose(const dense_matrix& a, dense_matrix& u, double_array& s, dense_matrix& vt, int job_u,
                   int job_vt) noexcept {
  return gesvd_row_major(a, job_letter(job_u), job_letter(job_vt), &u, &vt, s);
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
  // Sizing can throw when memory runs out; the exception is turned into the failure flag, so a
  // caller has to ask failed() after construction.
  try {
    size_outputs();
  } catch (...) {
    failed_ = true;
  }
}

void calibration_svd::size_outputs() {
  // With m = 5, n = 3 and both job codes 1, U becomes 5 x 3, V^T 3 x 3 and S holds 3 values.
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
  // The outputs were sized for m x n, so another shape is refused before they are touched.
  if (a.rows() != m_ || a.columns() != n_) {
    failed_ = true;
    return false;
  }
  // Set anew by each call that reaches this line, so a success clears an earlier failure.
  failed_ = !svd_decompose(a, u_, s_, vt_, job_u_, job_vt_);
  return !failed_;
}

}  // namespace kelbo_pmt
