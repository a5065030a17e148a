// The automatic source of a retouch spot: among 28 positions around the
// spot, the one whose Lab statistics best match those of the spot's own
// surroundings (the pixels within 5 of it, outside its shape).
#pragma once

#include <array>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"

class dng_host;
class wz_adjust_params;
class wz_crop_params;
class wz_negative;
class wz_shape;
class wz_warp_transform;

inline constexpr uint32 kWZAutoSourceCandidateCount = 28;
// Factors of the spot's width (horizontal) and height (vertical) by which a
// candidate lies beside it.
struct wz_auto_source_candidate {
  double fHorizontal, fVertical;
};
// In the order tried: ties go to the earlier.
extern const std::array<wz_auto_source_candidate, kWZAutoSourceCandidateCount> kAutoSourceCandidates;

// Moved down by round(g (height + 1)) and right by round(f (width + 1)),
// halves away from zero.
dng_int_rect ShiftBySpotSize(const dng_int_rect& rect, double f, double g);
// (top + (height + 1) / 2, left + (width + 1) / 2).
dng_int_point AutoSourceCentre(const dng_int_rect& rect);

// The candidates that lie inside the crop area and, when a transform or a
// crop matrix is given, whose centres are visible: mapped through the
// transform (crop-normalised positions) and the unit crop matrix into
// 0..1. When none is visible, those inside the crop area. Rejected ones are
// left empty. Returns the mode that accepted some (1 visible, 2 inside), or
// 0 for none.
uint32 AutoSourceCandidates(const dng_int_rect& spot, const dng_int_rect& crop, const wz_warp_transform* transform,
                            const dng_matrix* cropMatrix,
                            std::array<dng_int_rect, kWZAutoSourceCandidateCount>& candidates);

// The spot's shape in stage-3 pixels; true with the chosen source centre
// (rows, columns) in `source`, false with `source` untouched when there is
// none (a spot larger than a quarter of the crop's smaller side, no
// candidate, fewer than 10 surrounding pixels, an image of other than 1, 3
// or 4 planes).
bool ComputeAutoSource(dng_host& host, wz_negative& negative, const wz_adjust_params& adjust,
                       const wz_crop_params& crop, const wz_shape& shape, dng_int_point& source);
