// Shared rules over local corrections: the toning vector from hue and
// saturation, how corrections meeting at one point combine, where a mask's
// normalised point lies on one level of the image pyramid, and the token
// reader of the local-correction cache's parameter file.
#pragma once

#include <string>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"
#include "raw/input/wz_adjust_params.h"

class dng_stream;

// (a, b) of a toning hue in degrees and a saturation; either input unset
// gives both unset.
dng_point_real64 wz_local_toning_vector(real32 hue, real32 saturation);

// Whether covering corrections add up (r + e) at a point, or combine as
// e + r (1 - |e|).
bool wz_local_param_is_additive(int32 index);
real32 wz_local_combine(int32 index, real32 accumulated, real32 weightedEffect);

// Maps a point of the whole image onto another (a lens or perspective warp).
class wz_point_warp {
 public:
  virtual ~wz_point_warp() = default;
  virtual dng_point_real64 Map(const dng_point_real64& point) const = 0;
};

// The placement of a mask on one pyramid level: the level image's area and
// an optional warp (not owned).
struct wz_level_transform {
  dng_real_rect fArea;
  const wz_point_warp* fWarp = nullptr;
};

// (v, h) in 0..1 to (row, column) of the level image.
dng_point_real64 wz_map_normalized_point(const wz_level_transform& transform, const dng_point_real64& point);

// Skips blanks (0, tab, line feed, carriage return, space), then reads up to
// and including the next blank. True when a token was read; the end of the
// stream fails as every stream read does.
bool wz_read_token(dng_stream& stream, std::string& token);
