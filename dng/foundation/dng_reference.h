// Colour helpers shared by the reference kernels and the raw engine's
// colour stages. Hue runs from 0 to 6.
#pragma once

#include "dng/foundation/dng_types.h"

void dng_rgb_to_hsv(real32 r, real32 g, real32 b, real32& h, real32& s, real32& v);
void dng_hsv_to_rgb(real32 h, real32 s, real32 v, real32& r, real32& g, real32& b);
