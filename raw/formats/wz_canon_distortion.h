// The in-camera distortion table of some Canon maker notes as a one-plane
// WarpRectilinear opcode in the negative's third list: a polynomial in the
// squared radius pinned to the table's first and last factors, fitted by
// least squares and moved from the crop's half-diagonal to the warp's unit.
#pragma once

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"

class wz_negative;
class wz_shared;

// The ratio of the level-0 crop's half-diagonal to the largest distance
// from the crop's centre to a corner of the active area (moved to its own
// origin), and that centre relative to the active area's size. Program error
// (100000) when the ratio exceeds 1.
real64 wz_canon_crop_radius_ratio(const wz_negative& negative, const dng_int_rect& activeArea,
                                  dng_point_real64& center);

// Appends the opcode when the table is present and gives a usable one. Never
// throws.
void wz_canon_distortion_opcode(const wz_shared& shared, const dng_int_rect& activeArea, wz_negative& negative);
