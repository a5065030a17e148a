// Olympus compressed raw data: a predictive, context-adaptive Rice code
// over the Bayer mosaic, steered by fourteen parameters from the maker note
// (low bits kept verbatim, the predictor's gradient threshold, the border
// value, the interleave width, the carry shift, the run and Rice limits and
// the restart marker's length).
#pragma once

#include <vector>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;
class wz_shared;

// The parameters in the maker note's order.
struct wz_olympus_codec {
  enum : uint32 { kL, kT, kD, kB, kP, kM, kR, kRunK, kRunU, kNormK, kNormU, kMaxK, kZ, kNb, kCount };
  uint32 values[kCount] = {};
};

// The cameras' own values, which a maker note without them stands for: no
// low bits, threshold 2^5, border 0, two sub-field bits with a carry shift
// of 5, runs after three magnitudes up to 2^4, Rice bases 2 (run, offset 3)
// and 4 (normal, offset 7) up to 15, twelve prefix zeros, a five-byte
// marker (with the row number, the seven-byte lead-in).
wz_olympus_codec wz_olympus_cameras_codec();

// Bad format (100006) for a parameter whose range the code cannot take: L
// above 14, t above 30, B above 15, P above 15, a Rice parameter (kr, kn,
// kmax) above 15, Z outside 1..32, Nb outside 1..4.
void wz_check_olympus_codec(const wz_olympus_codec& codec);

// Significant bits of the low 16 bits of v (0 for 0).
uint32 wz_olympus_bit_length(uint32 v);

// Decodes the image's bounds from the stream's position and leaves the
// stream right after the last byte it took. Bad format (100006) for the
// parameter checks above, a broken restart marker and a sample outside
// 0..16383, before anything reaches the image; end of file (100011) when
// the data runs out.
void wz_decode_olympus_compressed(dng_host& host, dng_stream& stream, const wz_olympus_codec& codec, dng_image& image);
void wz_decode_olympus_compressed(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image);
