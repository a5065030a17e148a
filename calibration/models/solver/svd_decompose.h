#pragma once
// SVD and matrix products on the calibration's row-major dense matrices.

#include <cstdint>

#include "calibration/models/models/dense_matrix.h"

namespace kelbo_pmt {

// A = U diag(S) V^T through DGESVD, results row-major. Job codes: 0 all
// vectors, 1 the leading min(m, n) vectors, anything else none. U, S and VT
// must be sized for the jobs by the caller (U m x m or m x min(m, n); VT
// n x n or min(m, n) x n; S at least min(m, n)); a wrong size fails.
// Never throws: every failure is reported as false.
bool svd_decompose(const dense_matrix& a, dense_matrix& u, double_array& s, dense_matrix& vt, int job_u,
                   int job_vt) noexcept;

dense_matrix matrix_transpose(const dense_matrix& a);

// A * B, each element accumulated from 0 in order of k. Throws
// std::invalid_argument when A's columns differ from B's rows.
dense_matrix matrix_multiply(const dense_matrix& a, const dense_matrix& b);

// The calibration's SVD object: fixed m, n and job codes, outputs sized at
// construction, one decomposition per call.
class calibration_svd {
 public:
  calibration_svd(std::uint32_t m, std::uint32_t n, int job_u, int job_vt);

  // Sizes U, V^T and the singular values from m, n and the job codes.
  void size_outputs();
  // Decomposes `a` (which must be m x n); returns false and sets the
  // failure flag on failure.
  bool decompose(const dense_matrix& a);

  bool failed() const { return failed_; }
  const dense_matrix& u() const { return u_; }
  const dense_matrix& vt() const { return vt_; }
  const double_array& singular_values() const { return s_; }
  std::uint32_t m() const { return m_; }
  std::uint32_t n() const { return n_; }

 private:
  std::uint32_t m_;
  std::uint32_t n_;
  int job_u_;
  int job_vt_;
  dense_matrix u_;
  dense_matrix vt_;
  double_array s_;
  bool failed_ = false;
};

}  // namespace kelbo_pmt
