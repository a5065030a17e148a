/*
 * Works out how source pixels map onto a render's output and which pyramid level they are read
 * from. wz_plan_render_at_size chooses a starting level and output options for a requested size;
 * wz_render_compute_geometry builds the matrices for a level and moves to coarser ones while the
 * mapping shrinks too far. The latter changes the caller's level and settings, so both must be
 * read again after the call.
 */
#include "raw/pipe/wz_render_geometry.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_negative.h"

namespace {

constexpr real64 kMinScaleMeasure = 1.0 / 64.0;

dng_matrix Diagonal(real64 a, real64 b) { return dng_matrix_3by3(a, 0, 0, 0, b, 0, 0, 0, 1); }

uint32 LongerSide(const dng_int_rect& r) { return std::max(r.Width(), r.Height()); }

}  // namespace

wz_render_param_block wz_render_param_block_init() {
  wz_render_param_block block{};
  block.fValues[29] = std::ldexp(1.0, -12);
  return block;
}

dng_point_real64 affine_transform_point(const dng_point_real64& p, const dng_matrix& m) {
  return {m[0][0] * p.v + m[0][1] * p.h + m[0][2], m[1][0] * p.v + m[1][1] * p.h + m[1][2]};
}

dng_matrix wz_render_geometry_matrix(const dng_int_rect& area, const dng_int_point& fullSize, const dng_matrix* extra) {
  const real64 h = area.Height(), w = area.Width();
  if (h == 0 || w == 0) dng_throw_bad_format("render source area without pixels");
  if (fullSize.v <= 0 || fullSize.h <= 0) dng_throw_bad_format("render output size without pixels");
  // For an area with top 10 and height 100, row 60 maps to 60 / 100 - 10 / 100 = 0.5, which a full
  // height of 400 turns into row 200.
  dng_matrix m = dng_matrix_3by3(1 / h, 0, -area.t / h, 0, 1 / w, -area.l / w, 0, 0, 1);
  if (extra) m = dng_matrix_multiply(*extra, m);
  return dng_matrix_multiply(Diagonal(fullSize.v, fullSize.h), m);
}

real64 wz_render_scale_measure(const dng_matrix& a, const dng_matrix& b, const dng_matrix& c) {
  auto map = [&](dng_point_real64 p) {
    return affine_transform_point(affine_transform_point(affine_transform_point(p, a), b), c);
  };
  const dng_point_real64 p0 = map({0, 0}), p1 = map({1, 1});
  return std::hypot(p1.v - p0.v, p1.h - p0.h) / std::sqrt(2.0);
}

bool wz_full_resolution(bool settingsAsk, const wz_negative& negative, uint32 level) {
  return settingsAsk && !negative.IsPreview() && level == 0;
}

bool wz_settings_ask_full_resolution(const wz_params& settings) {
  return settings.fOutput.fAllowLevels != 0 && !settings.fOutput.fReducedRender;
}

wz_render_geometry wz_render_compute_geometry(const wz_negative& negative, wz_params& settings,
                                              const dng_int_point& fullSize, const dng_int_point& destinationSize,
                                              uint32& level, const dng_matrix* extra) {
  if (fullSize.v <= 0 || fullSize.h <= 0 || destinationSize.v <= 0 || destinationSize.h <= 0)
    dng_throw_bad_format("render size without pixels");
  wz_render_geometry g;
  // Uses the level as passed in, before the loop below can change it.
  g.fLevelSwitchAllowed = settings.fOutput.fAllowLevels != 0 && !negative.ForbidsReducedLevels() && level == 0;
  g.fSourceArea = negative.GetPyramidLevelBounds(level);
  g.fMatrix = wz_render_geometry_matrix(g.fSourceArea, fullSize, extra);
  const real64 sv = real64(destinationSize.v) / fullSize.v, sh = real64(destinationSize.h) / fullSize.h;
  // One side below 1 is enough to count as a downscale, and its matrix then carries both factors:
  // 0.5 and 1.2 go in together. With both at 1 neither flag is set and both matrices stay the
  // identity.
  if (sv < 1 || sh < 1) {
    g.fDownscale = true;
    g.fDownscaleMatrix = Diagonal(sv, sh);
  } else if (sv > 1 || sh > 1) {
    g.fUpscale = true;
    g.fUpscaleMatrix = Diagonal(sv, sh);
  }
  g.fScaleMeasure = wz_render_scale_measure(g.fMatrix, g.fDownscaleMatrix, g.fUpscaleMatrix);
  g.fFullResolution = wz_full_resolution(wz_settings_ask_full_resolution(settings), negative, level);
  if (g.fScaleMeasure >= kMinScaleMeasure) return g;
  g.fLevelSwitchAllowed = false;
  g.fFullResolution = false;
  // The settings are marked reduced even when no coarser level exists and the loop never runs.
  settings.fOutput.fReducedRender = 1;
  // Each level has a smaller source for the same output, so the measure grows: 1/100 becomes 1/50
  // at half the size, which ends the search. Otherwise it stops at the last level that has pixels.
  while (level + 1 < kWZPyramidLevels && negative.GetPyramidLevelBounds(level + 1).NotEmpty()) {
    ++level;
    g.fSourceArea = negative.GetPyramidLevelBounds(level);
    g.fMatrix = wz_render_geometry_matrix(g.fSourceArea, fullSize, extra);
    g.fScaleMeasure = wz_render_scale_measure(g.fMatrix, g.fDownscaleMatrix, g.fUpscaleMatrix);
    if (g.fScaleMeasure >= kMinScaleMeasure) break;
  }
  return g;
}

wz_sized_render_plan wz_plan_render_at_size(const wz_negative& negative, const wz_params& settings, uint32 size,
                                            real64 scale, bool fullQuality) {
  wz_sized_render_plan plan{settings};
  wz_output_options& out = plan.fSettings.fOutput;
  out.fReducedRender = 1;
  out.fAllowLevels = 0;
  out.fQuick = fullQuality ? 0 : 1;
  out.fScale = 1.0;
  const dng_int_point crop = negative.CropSize(plan.fSettings);
  const real64 c = std::max(crop.v, crop.h);
  const real64 m = std::max(negative.FinalWidth(), negative.FinalHeight());
  if (!(c > 0) || !(m > 0)) dng_throw_bad_format("render crop without pixels");
  // Converts the size asked of the crop to the whole picture: 1000 for a crop of 3000 out of 6000
  // makes 2000 at a scale of 1.
  const real64 target = size * (m / c) * scale;
  uint32 k = 0;
  for (uint32 l = 1; l < kWZPyramidLevels; ++l) {
    const dng_int_rect area = negative.CropAreaForLevel(l);
    // Picks the coarsest level still at least as long as the target: with 3000 at level 1 and 1500
    // at level 2, a target of 2000 takes level 1.
    if (area.IsEmpty() || LongerSide(area) < target) break;
    k = l;
  }
  // Only level 0 is large enough, so the render may choose its level again and counts as full
  // resolution, unless the negative forbids reduced levels.
  if (k == 0 && !negative.ForbidsReducedLevels()) {
    out.fAllowLevels = 1;
    out.fReducedRender = 0;
  }
  plan.fLevel = k;
  return plan;
}
