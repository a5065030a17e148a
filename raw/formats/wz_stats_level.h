// Where image statistics are measured, and the middle-grey key a tone curve
// centres on.
#pragma once

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class wz_negative;

// The count of leading areas (reduced levels 1, 2, ...) whose larger side
// is at least 128 pixels; an inverted area counts as 0 x 0.
uint32 wz_stats_level_from_areas(const dng_int_rect* areas, uint32 count);

// The deepest reduced level the negative's bounds allow whose crop still
// has a side of 128 pixels or more, whether made yet or not; 0 (the
// stage-3 image) otherwise, and for a negative that forbids reduced levels.
uint32 StatsPyramidLevel(const wz_negative& negative);

// 0.18 moved by where b sits between a and c: 4^p with p from -1 at a to +1
// at c, within 4 stops of 0.18; 0.18 when a is not below c.
real64 MiddleGreyKey(real64 a, real64 b, real64 c);
