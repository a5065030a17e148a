// Tone operations on one pixel's three values that keep its hue: the same
// factor for all three, or the middle value kept at its relative place
// between the outer two.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_1d_table;

// m = (red + 2 green + blue) / 4; all three are scaled by table(m) / max(m,
// floor), so the weighted mean goes through the table and the ratios stay.
void ScaleTripleThroughTable(real32& red, real32& green, real32& blue, const dng_1d_table& table, real32 floor);

// For a pixel's smallest, middle and largest value: the outer two are
// clipped at 1 and the middle one keeps its relative position between them
// (the floor guards a span of zero).
void ClipTripleKeepingHue(real32& low, real32& middle, real32& high, real32 floor);

// Bins of a histogram whose neighbourhood (radius r each side, cut at the
// ends) holds more than its share of the total are scaled down toward that
// share: fully at both ends of the range, not at all in its middle. Bins in
// windows at or below their share are copied.
void FlattenHistogramPeaks(const uint32* src, uint32* dst, uint32 bins, uint32 radius);
