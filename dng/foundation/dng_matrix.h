// Small dense matrices (at most 4 x 4) and vectors (at most 4 entries) of
// doubles for colour mathematics. Plain values with inline storage.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_matrix {
 public:
  static constexpr uint32 kMaxSize = 4;

  dng_matrix() = default;
  // Every entry 0; each dimension must lie in 1..4 (program error otherwise).
  dng_matrix(uint32 rows, uint32 cols);
  virtual ~dng_matrix() = default;
  dng_matrix(const dng_matrix&) = default;
  dng_matrix& operator=(const dng_matrix&) = default;

  uint32 Rows() const { return fRows; }
  uint32 Cols() const { return fCols; }
  bool IsEmpty() const { return fRows == 0 || fCols == 0; }
  bool NotEmpty() const { return !IsEmpty(); }

  real64* operator[](uint32 row) { return fData[row]; }
  const real64* operator[](uint32 row) const { return fData[row]; }

  void Clear();
  void SetIdentity(uint32 size);

  bool operator==(const dng_matrix& other) const;
  bool operator!=(const dng_matrix& other) const { return !(*this == other); }

  void Scale(real64 factor);

  // Rounds to multiples of 1 / denominator, carrying each entry's rounding
  // error into the next entry of its row so that row sums stay closest to
  // the unrounded ones.
  void RoundEntries(real64 denominator);

 protected:
  uint32 fRows = 0;
  uint32 fCols = 0;
  real64 fData[kMaxSize][kMaxSize] = {};
};

class dng_matrix_3by3 : public dng_matrix {
 public:
  dng_matrix_3by3();
  // Must be 3 x 3 (matrix math otherwise).
  explicit dng_matrix_3by3(const dng_matrix& m);
  dng_matrix_3by3(real64 a00, real64 a01, real64 a02, real64 a10, real64 a11, real64 a12, real64 a20, real64 a21,
                  real64 a22);
  // The diagonal.
  dng_matrix_3by3(real64 a00, real64 a11, real64 a22);
};

class dng_matrix_4by3 : public dng_matrix {
 public:
  dng_matrix_4by3();
  dng_matrix_4by3(real64 a00, real64 a01, real64 a02, real64 a10, real64 a11, real64 a12, real64 a20, real64 a21,
                  real64 a22, real64 a30, real64 a31, real64 a32);
};

class dng_vector {
 public:
  static constexpr uint32 kMaxCount = 4;

  dng_vector() = default;
  // Every entry 0; the count must lie in 1..4 (program error otherwise).
  explicit dng_vector(uint32 count);
  virtual ~dng_vector() = default;
  dng_vector(const dng_vector&) = default;
  dng_vector& operator=(const dng_vector&) = default;

  uint32 Count() const { return fCount; }
  bool IsEmpty() const { return fCount == 0; }
  bool NotEmpty() const { return fCount != 0; }

  real64& operator[](uint32 index) { return fData[index]; }
  const real64& operator[](uint32 index) const { return fData[index]; }

  void Clear();
  // count entries, all 1.
  void SetIdentity(uint32 count);

  bool operator==(const dng_vector& other) const;
  bool operator!=(const dng_vector& other) const { return !(*this == other); }

  // 0 for an empty vector.
  real64 MaxEntry() const;
  real64 MinEntry() const;

  void Scale(real64 factor);
  void Round(real64 denominator);

  dng_matrix AsDiagonal() const;
  dng_matrix AsColumn() const;

 protected:
  uint32 fCount = 0;
  real64 fData[kMaxCount] = {};
};

class dng_vector_3 : public dng_vector {
 public:
  dng_vector_3();
  // Must have 3 entries (matrix math otherwise).
  explicit dng_vector_3(const dng_vector& v);
  dng_vector_3(real64 a0, real64 a1, real64 a2);
};

// Every entry rounded to a multiple of 1 / denominator on its own.
void dng_round_matrix_entries(dng_matrix& matrix, real64 denominator);

dng_matrix dng_matrix_multiply(const dng_matrix& a, const dng_matrix& b);
dng_vector dng_matrix_times_vector(const dng_matrix& a, const dng_vector& v);
dng_matrix dng_matrix_add(const dng_matrix& a, const dng_matrix& b);
dng_matrix dng_matrix_scaled(real64 factor, const dng_matrix& a);
dng_vector dng_vector_scaled(real64 factor, const dng_vector& v);
dng_matrix dng_matrix_transpose(const dng_matrix& a);

// Square sizes 2 to 4 invert without row exchanges, so a small leading
// pivot fails even when exchanges would succeed; other shapes get the left
// pseudo-inverse. Failures throw matrix math.
dng_matrix dng_matrix_invert(const dng_matrix& a);
// With a hint of the transposed shape, a non-square matrix inverts as
// (hint a)^-1 hint.
dng_matrix dng_matrix_invert_with_hint(const dng_matrix& a, const dng_matrix& hint);
