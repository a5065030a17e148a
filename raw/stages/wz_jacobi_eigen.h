// Eigen decomposition of a small symmetric matrix by cyclic Jacobi
// rotations: accurate to the last bits and free of allocation, which suits
// the 3 x 3 .. 6 x 6 covariance matrices of colour statistics.
#pragma once

#include "dng/foundation/dng_types.h"

inline constexpr uint32 kJacobiMaxSize = 6;

// a: n row pointers (n <= 6); its elements above the diagonal are consumed.
// d receives the eigenvalues (unsorted), the columns of v the matching
// eigenvectors, rotations the number of rotations applied. False when 49
// sweeps did not annihilate the off-diagonal part; d and v then hold the
// current approximation. Sizes above 6 are a program error.
bool JacobiEigen(real64* const* a, uint32 n, real64* d, real64* const* v, uint32& rotations);
