// Healing and cloning one retouch spot into an image. A clone copies the
// source pixels through the shape's soft weight. A heal fills the spot with
// a membrane interpolated from its own boundary (relaxation sweeps, coarse
// to fine over a pyramid of up to six levels) and multiplies onto it the
// source's detail: the ratio of the source to its own membrane fill, held to
// 8. The offset added to a destination position gives the source position.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_rect.h"

class dng_host;
class wz_shape;
struct wz_heal_edges;

// The margin by which a heal spot's influence reaches beyond its shape.
inline constexpr int32 kWZHealMargin = 32;
inline constexpr uint32 kWZHealLevels = 6;

// Opacity 0 or less, a shape outside the destination or a source outside
// sourceBounds change nothing. The sides of the spot's area that lie on the
// edge rectangle's are treated as image edges. The destination is written
// only at the end, so a failure before leaves it as it was.
void HealSpot(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_rect& sourceBounds,
              const dng_int_rect& edgeRect, const wz_shape& shape, const dng_int_point& offset, double opacity);
// Source and destination may be one image; the source is read as it was
// before the clone.
void CloneSpot(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_rect& sourceBounds,
               const wz_shape& shape, const dng_int_point& offset, double opacity);

using wz_image_pyramid = std::vector<std::unique_ptr<dng_image>>;

// The steps of healing, for the spot code and the tests: both pyramids
// filled level by level, then the source's detail carried onto the
// destination's level 0 where mask level 0 is set.
void HealPyramids(dng_host& host, wz_image_pyramid& source, wz_image_pyramid& destination,
                  const wz_image_pyramid& masks, const std::vector<dng_int_rect>& areas, uint32 levels,
                  const wz_heal_edges& edges);
void HealCoarseToFine(dng_host& host, wz_image_pyramid& images, const wz_image_pyramid& masks,
                      const std::vector<dng_int_rect>& areas, uint32 levels, const wz_heal_edges& edges);
// How much relaxation a level gets: passes of 20 harmonic sweeps (level + 1
// of them; coarse levels, where sweeps are cheap, get the most), two
// smoothing sweeps of the surroundings before the first at levels 0 and 1,
// and passes of 10 masked biharmonic sweeps (six at levels 0 to 3).
struct wz_heal_schedule {
  uint32 fHarmonicPasses = 0;
  uint32 fSmoothingSweeps = 0;
  uint32 fBiharmonicPasses = 0;
};
wz_heal_schedule HealScheduleForLevel(uint32 level);
// The membrane fill of one level by its schedule; only masked samples are
// written back.
void HealSolveLevel(dng_host& host, const dng_image& mask, dng_image& image, uint32 level, const wz_heal_edges& edges);

// Float samples of source into destination, plane by plane, where the mask
// is not 0, over the mask's bounds.
void CopyMaskedImage(dng_host& host, const dng_image& source, dng_image& destination, const dng_image& mask);
