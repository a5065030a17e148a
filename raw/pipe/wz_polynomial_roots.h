// Real roots of low-order polynomials, coefficients highest first.
#pragma once

#include "dng/foundation/dng_matrix.h"

// The real roots of a·x² + b·x + c from (a, b, c): none for a negative
// discriminant; otherwise two, from the form that avoids cancellation; one
// when only the linear term remains, none when neither does. Another count
// of coefficients is a program error.
dng_vector SolveQuadratic(const dng_vector& coefficients);

// The real roots of a·x³ + b·x² + c·x + d from (a, b, c, d): three by the
// trigonometric method when there are three, else the one; a zero leading
// coefficient falls back to SolveQuadratic. Another count is a program
// error.
dng_vector SolveCubic(const dng_vector& coefficients);
