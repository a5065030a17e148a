// Olympus raw files (magic "OR" or "SR", model codes 212..251): plain,
// packed 12-bit, two interlaced fields and the compressed data, with the
// per-model crops, levels, calibration and the in-camera distortion data as
// a warp opcode.
#pragma once

#include <memory>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;
class wz_shared;

// One model's row: the raw size IFD 0 must have, the default crop origin
// (centred, the maker note's, or a pair), the active area (empty: none) and
// the Bayer phase.
struct wz_olympus_model {
  enum Origin : uint32 { kCentred, kMaker, kFixed };
  uint32 width = 0, height = 0;
  Origin origin = kCentred;
  uint32 originH = 0, originV = 0;
  dng_int_rect activeArea;
  uint32 phase = 0;
};

// False for a code outside 212..251.
bool wz_olympus_model_for(int32 code, wz_olympus_model& model);

// The white-balance constants (A, B) of the calibration; false when the
// model has none (the identity calibration).
bool wz_olympus_balance_constants(int32 code, real64& a, real64& b);

// The white level of the models whose level the table fixes from the
// valid bits or tag 0x0805 (0 for the E-500, E-410 and E-510, whose level
// is estimated from the image, and for the E-300 of raw kind 1).
uint32 wz_olympus_white_level(int32 code, uint32 validBits, uint32 firstLevel);

// At most one WarpRectilinear opcode in list 3 from the maker note's
// distortion data, centred on the crop. Nothing for data that is off (low
// three flag bits not 3), an empty active area, a crop reaching farther
// than the active area, or coefficients that make no valid warp.
void wz_add_olympus_distortion_opcode(const wz_shared& shared, const dng_int_rect& activeArea, wz_negative& negative);

// The engine's seventeenth reader. Nothing for a file that is not one of its
// models' raw files, whose geometry or valid bits do not fit, or whose crop
// cannot be fitted; bad format (100006) for compressed data that runs past
// its strip and for the decoder's own errors.
std::unique_ptr<wz_negative> ReadOlympusNegative(dng_host& host, dng_stream& stream, wz_info& info);
