// The raw files of the Epson R-D1, R-D1s and R-D1x: TIFF files whose
// second directory holds rows of 12-bit samples packed two in three bytes,
// a filler byte after every 15 bytes of a row.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// The engine's sixth reader: the negative of an R-D1 (model code 62),
// R-D1s (63) or R-D1x (64) file whose second directory is the packed CFA
// data and whose maker-note image size fits in it; none otherwise. The
// crop is the maker-note image size, centred (the R-D1x at (23, 15)); the
// white-balance multipliers are raised by 1 / 0.86 under fluorescent light
// and lowered by 3 % under any other before they become the camera neutral.
std::unique_ptr<wz_negative> ReadEpsonNegative(dng_host& host, dng_stream& stream, wz_info& info);
