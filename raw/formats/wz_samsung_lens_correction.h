// Samsung NX maker-note lens data as a WarpRectilinear opcode in the
// negative's third list: the distortion polynomial, and the lateral
// chromatic-aberration table fitted per plane around it.
#pragma once

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"

class wz_negative;
class wz_shared;

// The centre of the crop C relative to the active area A (moved to its own
// origin) through `center`; returns the ratio of the crop centre's distance
// to C's top-left corner to its distance to A's.
real64 wz_samsung_warp_center(const dng_int_rect& crop, const dng_int_rect& activeArea, dng_point_real64& center);

// Appends the opcode when the maker note gives a usable distortion or
// aberration table; any failure leaves the negative without one. Never
// throws.
void wz_add_samsung_lens_correction(const wz_shared& shared, wz_negative& negative, const dng_int_rect& activeArea);
