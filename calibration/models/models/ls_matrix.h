#pragma once
// Small dense double matrices and vectors whose storage reserves a leading
// row and column, so that the Golub-Reinsch decomposition can address
// elements from 1. Public access counts from 0.

#include <cstdint>
#include <exception>
#include <vector>

namespace kelbo_pmt {

// Dimension errors and a decomposition that does not converge.
class ls_program_error : public std::exception {
 public:
  ls_program_error() = default;
  const char* what() const noexcept override { return "ls_program_error"; }
};

class ls_matrix_nr {
 public:
  ls_matrix_nr() = default;
  ls_matrix_nr(unsigned rows, unsigned cols);
  virtual ~ls_matrix_nr() = default;
  ls_matrix_nr(const ls_matrix_nr&) = default;
  ls_matrix_nr& operator=(const ls_matrix_nr&) = default;
  ls_matrix_nr(ls_matrix_nr&&) noexcept = default;
  ls_matrix_nr& operator=(ls_matrix_nr&&) noexcept = default;

  // Element (i, 0); (i, 1) .. (i, cols - 1) follow it.
  double* row(unsigned i) { return storage.data() + std::size_t(i + 1) * (cols + 1) + 1; }
  const double* row(unsigned i) const { return storage.data() + std::size_t(i + 1) * (cols + 1) + 1; }
  double& operator()(unsigned i, unsigned j) { return row(i)[j]; }
  double operator()(unsigned i, unsigned j) const { return row(i)[j]; }

  // rows + 1 pointers; entry[i][j] is element (i - 1, j - 1) for i, j >= 1.
  std::vector<double*> row_table();
  void set_identity(unsigned n);
  void print() const;

  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::vector<double> storage;
};

class ls_vector_nr {
 public:
  ls_vector_nr() = default;
  explicit ls_vector_nr(unsigned n);
  ls_vector_nr(const std::vector<double>& values);
  virtual ~ls_vector_nr() = default;
  ls_vector_nr(const ls_vector_nr&) = default;
  ls_vector_nr& operator=(const ls_vector_nr&) = default;
  ls_vector_nr(ls_vector_nr&&) noexcept = default;
  ls_vector_nr& operator=(ls_vector_nr&&) noexcept = default;

  double& operator()(unsigned i) { return storage[std::size_t(i) + 1]; }
  double operator()(unsigned i) const { return storage[std::size_t(i) + 1]; }

  void set_ones(unsigned n);
  void scale(double x);
  void add_constant(double x);
  void scale_and_add(double a, double b);
  double max() const;
  double min() const;
  void min_max(double& min, double& max) const;
  double sum() const;
  void print() const;

  std::uint32_t size = 0;
  std::vector<double> storage;
};

ls_matrix_nr ls_diagonal(const ls_vector_nr& v);
ls_matrix_nr ls_column(const ls_vector_nr& v);
ls_matrix_nr ls_multiply(const ls_matrix_nr& a, const ls_matrix_nr& b);
ls_vector_nr ls_multiply(const ls_matrix_nr& a, const ls_vector_nr& x);
ls_matrix_nr ls_transpose(const ls_matrix_nr& a);
// A = U diag(W) V^T; U m x n, W n values (non-negative, unsorted), V n x n.
void ls_svd(const ls_matrix_nr& a, ls_matrix_nr& u, ls_vector_nr& w, ls_matrix_nr& v);
// V diag(W+) U^T, with exactly-zero singular values left at zero.
ls_matrix_nr ls_pseudo_inverse(const ls_matrix_nr& a);
// Least-squares solution of A x = b.
ls_vector_nr ls_svd_solve(const ls_matrix_nr& a, const ls_vector_nr& b);
double ls_pythag(double x, double y);

}  // namespace kelbo_pmt
