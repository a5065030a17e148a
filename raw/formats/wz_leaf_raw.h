// The Leaf reader: raw files of Leaf backs and of the Mamiya DM backs built
// on them, 16-bit CFA data in IFD 0 turned by the back's rotation, named by
// the back's model number, with a two-illuminant profile from the back's
// matrices.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// MIME type "image/x-leaf-raw".
std::unique_ptr<wz_negative> ReadLeafNegative(dng_host& host, dng_stream& stream, wz_info& info);

// The Bayer phase of the 2 x 2 CFA codes (0 blue, 1 red, 2 and 3 green, in
// row order) turned by a rotation of 0, 90, 180 or 270 degrees (any other
// counts as 0); -1 for a pattern that is no Bayer mosaic.
int32 wz_leaf_cfa_phase(const uint32 codes[4], int32 rotation);
