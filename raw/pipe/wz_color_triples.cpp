#include "raw/pipe/wz_color_triples.h"

#include <algorithm>

#include "dng/foundation/dng_1d_table.h"

void ScaleTripleThroughTable(real32& red, real32& green, real32& blue, const dng_1d_table& table, real32 floor) {
  const real32 mean = (red + 2.0f * green + blue) * 0.25f;
  const real32 factor = table.Interpolate(mean) / std::max(mean, floor);
  red *= factor;
  green *= factor;
  blue *= factor;
}

void ClipTripleKeepingHue(real32& low, real32& middle, real32& high, real32 floor) {
  const real32 t = (middle - low) / std::max(high - low, floor);
  low = std::min(low, 1.0f);
  high = std::min(high, 1.0f);
  middle = low + (high - low) * t;
}
