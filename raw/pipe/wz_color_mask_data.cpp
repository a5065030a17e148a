/*
 * Answers colour queries in two parts, a mean from level 0 and a spread from the coarsest level
 * that suits the ellipse. GetSample looks in the map first and on a miss lets ComputeSample read
 * the images through the geometry and the spread kernel. The mutex guards the map alone, while the
 * levels and the geometry are only read after construction. wz_color_mask_pipe is separate from
 * the queries and appends the stages that turn camera pixels into the encoding such a level holds.
 */
#include "raw/pipe/wz_color_mask_data.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_camera.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

// A coordinate as an integer within a margin of the image; NaN to the lower
// bound, so that no float beyond the integers is converted.
int32 PinnedFloor(real64 x, int32 low, int32 high) {
  const real64 v = std::floor(x);
  return int32(v > low ? (v < high ? v : high) : low);
}

// Rounds up, so that the far sides of a box take in pixels the ellipse covers in part. NaN again
// gives the lower bound, so a box made of NaNs is empty.
int32 PinnedCeil(real64 x, int32 low, int32 high) {
  const real64 v = std::ceil(x);
  return int32(v > low ? (v < high ? v : high) : low);
}

}  // namespace

wz_color_mask_sample wz_color_mask_default_sample() { return {{0.5f, 0.5f, 0.5f}, {8.0f, 16.0f, 16.0f}}; }

// Two keys of which neither is less share one cache entry, so every field that affects a sample
// has to be compared here.
bool wz_color_mask_key_less(const wz_color_mask_key& a, const wz_color_mask_key& b) {
  if (a.fRect.b != b.fRect.b) return a.fRect.b < b.fRect.b;
  if (a.fRect.r != b.fRect.r) return a.fRect.r < b.fRect.r;
  if (a.fRect.t != b.fRect.t) return a.fRect.t < b.fRect.t;
  if (a.fRect.l != b.fRect.l) return a.fRect.l < b.fRect.l;
  return a.fRadius < b.fRadius;
}

wz_color_mask_data::wz_color_mask_data(std::vector<std::shared_ptr<const dng_image>> levels,
                                       std::unique_ptr<wz_color_mask_geometry> geometry)
    : fLevels(std::move(levels)), fGeometry(std::move(geometry)) {
  // Level 0 is read without a test later on, so it must exist. Higher levels may be null, and the
  // first null one ends the search for a level.
  if (fLevels.empty() || fLevels.size() > 6 || !fGeometry || !fLevels[0])
    dng_throw_program_error("colour mask data needs one to six levels and a geometry");
  for (const auto& level : fLevels)
    if (level && level->PixelType() != ttFloat && level->PixelType() != ttShort)
      dng_throw_program_error("colour mask levels hold float or 16-bit samples");
}

wz_color_mask_sample wz_color_mask_data::GetSample(const dng_int_rect& rect, real64 radius) {
  const wz_color_mask_key key{rect, radius};
  {
    // This lock ends before the sample is computed, so slow image reads don't hold up other
    // threads' lookups.
    std::lock_guard<std::mutex> lock(fMutex);
    const auto it = fCache.find(key);
    if (it != fCache.end()) return it->second;
  }
  const wz_color_mask_sample sample = ComputeSample(rect, radius);
  std::lock_guard<std::mutex> lock(fMutex);
  // emplace keeps an entry that another thread stored meanwhile, and returning the stored one
  // gives all callers the same sample.
  return fCache.emplace(key, sample).first->second;
}

wz_color_mask_sample wz_color_mask_data::ComputeSample(const dng_int_rect& rect, real64 radius) const {
  ++fComputed;
  wz_color_mask_sample sample = wz_color_mask_default_sample();
  const dng_image& level0 = *fLevels[0];
  // A fourth plane is ignored. With one plane, channels 1 and 2 keep their default mean and
  // spread.
  const uint32 n = std::min<uint32>(level0.Planes(), 3);
  const dng_int_rect& b0 = level0.Bounds();

  // The mean of the 7 x 7 block around the point.
  const dng_point_real64 p = fGeometry->Point(rect);
  // Eight pixels outside, the 7 x 7 block no longer touches the image on that axis, so a point
  // farther away would read the same repeated edge pixels.
  const int32 row = PinnedFloor(p.v, b0.t - 8, b0.b + 8), col = PinnedFloor(p.h, b0.l - 8, b0.r + 8);
  real32 block[3][49];
  dng_pixel_buffer blockBuffer;
  blockBuffer.fArea = dng_int_rect(row - 3, col - 3, row + 4, col + 4);
  blockBuffer.fPlanes = n;
  blockBuffer.fColStep = 1;
  // The steps match block[plane][49]: 7 samples to a row, 49 to a plane.
  blockBuffer.fRowStep = 7;
  blockBuffer.fPlaneStep = 49;
  blockBuffer.fPixelType = ttFloat;
  blockBuffer.fPixelSize = 4;
  blockBuffer.fData = block;
  level0.Get(blockBuffer, dng_edge_repeat);
  for (uint32 k = 0; k < n; ++k) {
    real32 sum = 0.0f;
    for (real32 v : block[k]) sum += v;
    // The factor is 1 / 49.
    sample.fMean[k] = sum * 0.020408163f;
  }

  // The coarsest level whose ellipse still holds 4000 square pixels.
  uint32 level = 0;
  for (uint32 l = 1; l < fLevels.size() && fLevels[l]; ++l) {
    const wz_color_mask_ellipse e = fGeometry->Ellipse(rect, radius, l);
    // Written as a negation so that a NaN radius also stops the search. With radii of 200 x 100,
    // 100 x 50 and 50 x 25 at levels 1 to 3, the products 20000, 5000 and 1250 select level 2.
    // Level 0 serves whatever its size.
    if (!(e.fRadiusV * e.fRadiusH >= 4000.0)) break;
    level = l;
  }
  const dng_image& image = *fLevels[level];
  const wz_color_mask_ellipse e = fGeometry->Ellipse(rect, radius, level);
  const dng_int_rect& bounds = image.Bounds();
  const dng_int_rect box(PinnedFloor(e.fCenterV - e.fRadiusV, bounds.t, bounds.b),
                         PinnedFloor(e.fCenterH - e.fRadiusH, bounds.l, bounds.r),
                         PinnedCeil(e.fCenterV + e.fRadiusV, bounds.t, bounds.b),
                         PinnedCeil(e.fCenterH + e.fRadiusH, bounds.l, bounds.r));
  const dng_int_rect area = dng_int_rect_intersection(box, bounds);
  // An ellipse wholly outside the image still returns the measured mean, with the default spread.
  if (area.IsEmpty()) return sample;

  // The width is rounded up to a multiple of 8, plus 8 spare floats: 13 columns give 16 + 8 = 24.
  const uint32 planeStep = ((area.Width() + 7u) & ~7u) + 8u;
  std::vector<real32> pixels(size_t(planeStep) * n * area.Height());
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlanes = n;
  buffer.fColStep = 1;
  buffer.fPlaneStep = int32(planeStep);
  buffer.fRowStep = int32(planeStep * n);
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = 4;
  buffer.fData = pixels.data();
  image.Get(buffer);
  // The offsets place the area's first row and column relative to the ellipse's centre: a top of
  // 90 with the centre at 100.5 gives -10.5. The means come from level 0 even when the pixels are
  // of a coarser level.
  wz_color_mask_spread(pixels.data(), area.Height(), area.Width(), buffer.fRowStep, n == 3 ? int32(planeStep) : 0,
                       real32(e.fRadiusV), real32(e.fRadiusH), real32(area.t - e.fCenterV), real32(area.l - e.fCenterH),
                       sample.fMean, sample.fSpread);
  return sample;
}

void wz_color_mask_spread(const real32* buffer, uint32 rows, uint32 cols, int32 rowStep, int32 planeStep,
                          real32 radiusV, real32 radiusH, real32 offsetV, real32 offsetH, const real32* means,
                          real32* spreads) {
  gWZRawKernelTable.MeasureColorSpread32(buffer, rows, cols, rowStep, planeStep, radiusV, radiusH, offsetV, offsetH,
                                         means, spreads);
}

void wz_color_mask_pipe(wz_pipe& pipe, dng_host& host, const dng_negative& negative, const dng_color_spec* spec,
                        const dng_matrix& calibration, uint32 planes, real64 exposure) {
  // Both branches leave three channels, which the stages below count on. Three or four planes
  // without a spec end in the program error.
  if (planes == 1) {
    AppendStage_GrayToRGB(host, pipe);
  } else if ((planes == 3 || planes == 4) && spec) {
    pipe.AppendStage(wz_make_camera_to_rgb_stage(negative, *spec, calibration, 1.0).release(), true);
  } else {
    dng_throw_program_error("colour mask levels of one, three or four planes");
  }
  // Exposure has to come before the encoding, since it scales linear values. Zero or a negative
  // exposure adds no stage.
  if (exposure > 0.0) AppendStage_SimpleExposure(pipe, 3, exposure);
  AppendStage_1dTable(host, pipe, wz_encode_lab_gamma(), 3);
}
