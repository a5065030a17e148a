// Statistics of a negative's pyramid images: the image rendered to log2
// luminance (or log2 of each plane) and summarised; and the small values
// below which the exposure and tone stages treat light as black.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"
#include "raw/stages/wz_image_stats.h"

class dng_host;
class dng_image;
class wz_negative;
class wz_tone_params;

// Rendered sources: 2^-12; raw ones: the estimate of their black floor
// within 2^-120..2^-12, 2^-12 when there is none (estimate 0).
real64 NegativeBlackFloor(const wz_negative& negative, real64 blackFloorEstimate = 0.0);
real64 FlareFloor(real64 negativeBlackFloor);
real64 ExposureEpsilon(real64 negativeBlackFloor, const wz_tone_params& params);
real64 ToneMapEpsilon(real64 negativeBlackFloor, const wz_tone_params& params);

// The headrooms of a render's exposure split, from the statistics the
// parameters carry: the white headroom is how many stops the negative's
// light reaches above the working-space white (only a float stage-3 image
// reaches above it); the grey headroom is one stop, so that the linear part
// of a positive exposure may lift the brightest 0.01 % up to white, and only
// what would pass white goes through the roll-off.
void SetToneHeadrooms(wz_tone_params& params, const wz_negative& negative);

// A one-plane float image of log2 luminance of the negative's level, its
// own curve undone and colours made grey through the camera profile of its
// default settings. Program error when the level has no image.
std::unique_ptr<dng_image> MakeStatsSourceImage(dng_host& host, wz_negative& negative, uint32 level);

// The statistics of that image.
wz_image_stats BuildStatsForNegative(dng_host& host, wz_negative& negative, uint32 level);

// One record per plane of the level's image in log2; returns the plane
// count. When anything fails all records are reset and the error passes on.
uint32 BuildStatsPerPlane(dng_host& host, wz_negative& negative, uint32 level, wz_image_stats records[4]);
