// Removal of the period-7 column pattern one camera's sensor leaves in its
// 12-bit raw data, with the data scaled to the 16-bit range on the way.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;

// Sort order of the row magnitudes: 1, -1 or 0.
int CompareFloatAscending(const void* a, const void* b);

// Reads plane 0 of the source (top row 0) and writes the filtered, scaled
// samples to plane 0 of the destination. False, with nothing written, for
// images over 2456 rows or under 14 columns, or without a measurable
// pattern (a constant image). The host's sniffer may cancel at any strip.
bool NotchFilterA2(dng_host& host, const dng_image& source, dng_image& destination, uint32 whiteLevel);
