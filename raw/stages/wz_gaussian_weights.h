// Symmetric Gaussian filter taps in 2.14 fixed point, handed out as floats.
#pragma once

#include "dng/foundation/dng_types.h"

// weights[0] is the centre, weights[k] the tap k away on either side (radius
// + 1 entries). Each tap integrates the Gaussian exp(-(t / width)^2) over
// its unit interval; the centre takes what makes the 2 radius + 1 taps sum
// to exactly 1. Returns the largest k with a non-zero weight.
uint32 GaussianTapWeights(real32* weights, uint32 radius, real64 width);
