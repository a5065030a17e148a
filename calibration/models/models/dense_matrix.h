#pragma once
// Row-major dense matrices and value blocks of the calibration code, the
// storage the LAPACK decompositions and the planar fit work on.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kelbo_pmt {

template <typename T>
class basic_dense_matrix {
 public:
  basic_dense_matrix() = default;
  basic_dense_matrix(std::uint32_t rows, std::uint32_t columns) { resize(rows, columns); }
  virtual ~basic_dense_matrix() = default;
  basic_dense_matrix(const basic_dense_matrix&) = default;
  basic_dense_matrix& operator=(const basic_dense_matrix&) = default;
  basic_dense_matrix(basic_dense_matrix&&) noexcept = default;
  basic_dense_matrix& operator=(basic_dense_matrix&&) noexcept = default;

  // Zero-filled; the element count is formed in 64 bits so that it cannot wrap.
  void resize(std::uint32_t rows, std::uint32_t columns) {
    const std::uint64_t count = std::uint64_t(rows) * columns;
    if (count > data_.max_size()) throw std::bad_alloc();
    data_.assign(std::size_t(count), T(0));
    rows_ = rows;
    columns_ = columns;
  }

  // Exchanges the two counts without touching the storage (after an in-place
  // transposition of the block).
  void swap_shape() {
    std::uint32_t t = rows_;
    rows_ = columns_;
    columns_ = t;
  }

  std::uint32_t rows() const { return rows_; }
  std::uint32_t columns() const { return columns_; }
  std::size_t size() const { return data_.size(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  T& operator()(std::uint32_t i, std::uint32_t j) { return data_[std::size_t(i) * columns_ + j]; }
  const T& operator()(std::uint32_t i, std::uint32_t j) const { return data_[std::size_t(i) * columns_ + j]; }
  T* row(std::uint32_t i) { return data_.data() + std::size_t(i) * columns_; }
  const T* row(std::uint32_t i) const { return data_.data() + std::size_t(i) * columns_; }

 private:
  std::uint32_t rows_ = 0;
  std::uint32_t columns_ = 0;
  std::vector<T> data_;
};

using dense_matrix = basic_dense_matrix<double>;
using dense_matrix_f = basic_dense_matrix<float>;

// A counted block of values, zero-filled at allocation: singular values and
// LAPACK workspaces.
template <typename T>
class value_block {
 public:
  value_block() = default;
  explicit value_block(std::int32_t count) { resize(count); }

  void resize(std::int32_t count) {
    if (count < 0) throw std::bad_alloc();
    data_.assign(std::size_t(count), T(0));
  }
  std::int32_t count() const { return std::int32_t(data_.size()); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::vector<T> data_;
};

using double_array = value_block<double>;

// Kind code followed by nine parameters; kind 7 is a plane-to-image
// homography stored row by row.
struct transform_record {
  std::int32_t kind = 0;
  double params[9] = {};

  transform_record() = default;
  transform_record(std::int32_t kind_code, const double (&matrix)[9]) : kind(kind_code) {
    for (int i = 0; i < 9; ++i) params[i] = matrix[i];
  }
};

// Rewrites the column-major storage of a rows x columns block as its
// row-major storage in the same buffer, following the permutation cycles
// (row-major position k takes the value at k / columns + rows * (k mod columns)).
template <typename T>
void transpose_in_place(T* data, std::uint32_t columns, std::uint32_t rows) {
  if (rows <= 1 || columns <= 1) return;
  const std::uint64_t n = std::uint64_t(rows) * columns;
  auto source = [&](std::uint64_t k) { return k / columns + std::uint64_t(rows) * (k % columns); };
  for (std::uint64_t i = 1; i + 1 < n; ++i) {
    std::uint64_t j = source(i);
    while (j > i) j = source(j);
    if (j != i) continue;  // not the smallest index of its cycle
    const T saved = data[i];
    std::uint64_t k = i;
    for (;;) {
      const std::uint64_t s = source(k);
      if (s == i) {
        data[k] = saved;
        break;
      }
      data[k] = data[s];
      k = s;
    }
  }
}

}  // namespace kelbo_pmt
