// The raw TIFF files of the first Canon EOS-1D and EOS-1Ds bodies: a TIFF
// whose maker note says where a 12-bit lossless JPEG of two components
// lies; each frame row holds two rows of the Bayer image.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// The engine's fourth reader: the negative of an EOS-1D (model code 0) or
// EOS-1Ds (5) raw TIFF whose JPEG frame has the model's width, half its raw
// height and two 12-bit components, with at least 512 KiB from the raw data
// offset to the end; none otherwise.
std::unique_ptr<wz_negative> ReadCanonTIFFRawNegative(dng_host& host, dng_stream& stream, wz_info& info);

// A white's temperature moved by an amber-blue shift of `steps` (5 mireds
// each), the result kept between 2000 K and 50000 K so that no shift
// divides by zero or turns the temperature negative.
real64 wz_canon_shifted_temperature(real64 temperature, real64 steps);
