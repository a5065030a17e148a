/*
 * Chooses where a retouch spot copies from. ComputeAutoSource checks the spot's size, has
 * AutoSourceCandidates place and filter shifted copies of its bounds, and renders one Lab image
 * that covers the neighbourhood and all accepted copies. It then measures the surroundings through
 * a mask and scores each copy against them, keeping the lowest score. Candidates keep their table
 * index throughout, with an empty rectangle marking a rejected one.
 */
#include "raw/local/wz_auto_source.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_mean_stddev.h"
#include "raw/local/wz_shape.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_warp_transform.h"

// Horizontal factor first. Each entry has a factor of at least 1 in size on one axis, which moves
// the copy by the spot's size plus one pixel or more, so it cannot overlap the spot's bounds.
const std::array<wz_auto_source_candidate, kWZAutoSourceCandidateCount> kAutoSourceCandidates = {{
    {-1, 0},    {-1, 0.25},     {-1, -0.25},   {-1.25, 0},   {-1.25, 0.25}, {-1.25, -0.25}, {1, 0},
    {1, 0.25},  {1, -0.25},     {1.25, 0},     {1.25, 0.25}, {1.25, -0.25}, {0, 1},         {-0.25, 1},
    {0.25, 1},  {0, 1.25},      {-0.25, 1.25}, {0.25, 1.25}, {0, -1},       {-0.25, -1},    {0.25, -1},
    {0, -1.25}, {-0.25, -1.25}, {0.25, -1.25}, {-1, 1},      {1, -1},       {1, 1},         {-1, -1},
}};

namespace {

// The weights of the score: lightness mean and deviation, and the colour
// axes' means and deviations, per unit of the 16-bit scale.
constexpr double kMeanLightness = 0.0015259021896696422;  // 100 / 65535
constexpr double kColourWeight = 0.003906309605554284;    // 256 / 65535
constexpr uint32 kFewestSurroundPixels = 10;
constexpr int32 kSurround = 5;

// The transform is applied before the crop matrix, and the matrix's first two rows act as an
// affine map on (v, h, 1). The minimum size of 1 keeps an empty crop from dividing by zero.
bool Visible(const dng_int_rect& r, const dng_int_rect& crop, const wz_warp_transform* transform,
             const dng_matrix* cropMatrix) {
  // The centre in crop-normalised coordinates.
  dng_point_real64 p(((r.t + r.b) * 0.5 - crop.t) / std::max<double>(crop.Height(), 1.0),
                     ((r.l + r.r) * 0.5 - crop.l) / std::max<double>(crop.Width(), 1.0));
  if (transform) p = transform->SrcToDst(p);
  if (cropMatrix) {
    const dng_matrix& m = *cropMatrix;
    const double v = m[0][0] * p.v + m[0][1] * p.h + m[0][2];
    const double h = m[1][0] * p.v + m[1][1] * p.h + m[1][2];
    p = dng_point_real64(v, h);
  }
  return p.v >= 0.0 && p.v <= 1.0 && p.h >= 0.0 && p.h <= 1.0;
}

bool Inside(const dng_int_rect& r, const dng_int_rect& outer) {
  return !r.IsEmpty() && r.t >= outer.t && r.l >= outer.l && r.b <= outer.b && r.r <= outer.r;
}

// Both arguments must be finalized, so that fSum holds means and fSquares deviations. Lower is
// better: a lightness mean off by 655.35 adds 1, while the same difference in the lightness
// deviation adds 6.
double Score(const wz_mean_stddev& z, const wz_mean_stddev& q) {
  const auto d = [](double a, double b) { return std::fabs(a - b); };
  return kMeanLightness * d(z.fSum[0], q.fSum[0]) + 6.0 * kMeanLightness * d(z.fSquares[0], q.fSquares[0]) +
         kColourWeight * 3.0 * (d(z.fSum[1], q.fSum[1]) + d(z.fSum[2], q.fSum[2])) +
         kColourWeight * 3.0 * (d(z.fSquares[1], q.fSquares[1]) + d(z.fSquares[2], q.fSquares[2]));
}

}  // namespace

dng_int_rect ShiftBySpotSize(const dng_int_rect& rect, double f, double g) {
  // Subtracted in 64 bits so that far-apart edges cannot overflow; an inverted rectangle counts as
  // size 0.
  const double height = std::max<double>(double(int64(rect.b) - rect.t), 0.0);
  const double width = std::max<double>(double(int64(rect.r) - rect.l), 0.0);
  // For a spot 20 wide and 10 high with f = -1.25 and g = 0.25, the shift is -26.25, rounded to 26
  // left, and 2.75, rounded to 3 down.
  const dng_int_point by(int32(std::lround(g * (height + 1.0))), int32(std::lround(f * (width + 1.0))));
  return rect + by;
}

dng_int_point AutoSourceCentre(const dng_int_rect& rect) {
  return dng_int_point(rect.t + int32((rect.Height() + 1) / 2), rect.l + int32((rect.Width() + 1) / 2));
}

uint32 AutoSourceCandidates(const dng_int_rect& spot, const dng_int_rect& crop, const wz_warp_transform* transform,
                            const dng_matrix* cropMatrix,
                            std::array<dng_int_rect, kWZAutoSourceCandidateCount>& candidates) {
  const bool visibility = transform || cropMatrix;
  // Without a transform or matrix there is nothing to test in mode 1, so the search starts at 2.
  // The second pass rewrites every entry, replacing the empty ones left by the first.
  for (uint32 mode = visibility ? 1 : 2; mode <= 2; ++mode) {
    bool any = false;
    for (uint32 i = 0; i < kWZAutoSourceCandidateCount; ++i) {
      const dng_int_rect r =
          ShiftBySpotSize(spot, kAutoSourceCandidates[i].fHorizontal, kAutoSourceCandidates[i].fVertical);
      const bool accepted = Inside(r, crop) && (mode == 2 || Visible(r, crop, transform, cropMatrix));
      candidates[i] = accepted ? r : dng_int_rect();
      any = any || accepted;
    }
    if (any) return mode;
  }
  return 0;
}

bool ComputeAutoSource(dng_host& host, wz_negative& negative, const wz_adjust_params& adjust,
                       const wz_crop_params& crop, const wz_shape& shape, dng_int_point& source) {
  const dng_image* stage3 = negative.Stage3Image();
  if (!stage3) return false;
  const dng_int_rect c = negative.CropAreaForLevel(0);
  const dng_int_rect s = shape.IntBounds();
  if (s.IsEmpty() || c.IsEmpty()) return false;
  // For a crop of 4000 by 3000 the limit is 750: a spot side of 750 passes and 751 is refused.
  const uint32 quarter = std::min(c.Width(), c.Height()) / 4;
  if (s.Height() > quarter || s.Width() > quarter) return false;
  const uint32 planes = stage3->Planes();
  if (planes != 1 && planes != 3 && planes != 4) return false;

  std::array<dng_int_rect, kWZAutoSourceCandidateCount> candidates;
  {
    std::unique_ptr<dng_matrix> m;
    if (crop.IsValid()) m = std::make_unique<dng_matrix>(crop.UnitCropMatrix(negative.AspectRatio()));
    wz_params settings;
    settings.fAdjust = adjust;
    settings.fCrop = crop;
    const std::unique_ptr<wz_warp_transform> t = MakeWarpTransform(host, negative, settings, true);
    if (AutoSourceCandidates(s, c, t.get(), m.get(), candidates) == 0) return false;
  }
  // The surroundings are clipped to the image, not to the crop, so pixels outside the crop area
  // may count.
  const dng_int_rect g = dng_int_rect_intersection(
      dng_int_rect(s.t - kSurround, s.l - kSurround, s.b + kSurround, s.r + kSurround), stage3->Bounds());
  if (g.IsEmpty()) return false;
  // Grown to hold every rectangle measured later, so the Lab conversion runs once instead of once
  // per candidate.
  dng_int_rect u = g;
  for (const dng_int_rect& r : candidates)
    if (!r.IsEmpty()) u = dng_int_rect_union(u, r);

  // Lab of the neighbourhood, on the engine's 16-bit scale.
  std::unique_ptr<dng_image> lab = HostMakeImage(host, u, 3, ttShort);
  {
    // Declared before the pipe so that it is destroyed after the pipe whose stages were handed it.
    wz_render_color_data data(adjust, negative);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *stage3);
    AppendStage_InverseNegativeCurve(host, pipe, negative, false);
    if (planes == 1)
      AppendStage_GrayToRGB(host, pipe);
    else if (planes == 3)
      AppendStage_ABCtoRGB(host, pipe, negative, adjust, data);
    else
      AppendStage_ABCDtoRGB(host, pipe, negative, adjust, data);
    AppendStage_ToLab(host, pipe);
    AppendStage_PutImage(pipe, *lab);
    pipe.PrepareAndRun(host, u, wz_buffer_16);
  }

  wz_mean_stddev surround;
  {
    // Clipped to the Lab image, because a shape may reach past the edge of the photo.
    std::unique_ptr<dng_image> mask = HostMakeImage(host, dng_int_rect_intersection(s, lab->Bounds()), 1, ttByte);
    RenderShapeMaskToImage(*mask, shape);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *lab);
    pipe.AppendStage(new wz_mean_stddev_masked_writer(surround, false, *mask), true);
    pipe.PrepareAndRun(host, g, wz_buffer_16);
  }
  // Tested before Finalize, so that statistics from too few pixels are neither completed nor
  // compared.
  if (surround.fCount < kFewestSurroundPixels) return false;
  surround.Finalize();

  wz_mean_stddev z;
  wz_pipe pipe;
  AppendStage_GetImage(pipe, *lab);
  pipe.AppendStage(new wz_mean_stddev_writer(z), true);
  // Prepared once for the whole Lab image, which contains every candidate, so the loop can run the
  // same pipe on each rectangle. The writer adds to z, hence the Clear before each run.
  pipe.Prepare(host, lab->Bounds(), wz_buffer_16, wz_buffer_none);
  int32 best = -1;
  double bestScore = 0.0;
  for (uint32 i = 0; i < kWZAutoSourceCandidateCount; ++i) {
    if (candidates[i].IsEmpty()) continue;
    z.Clear();
    pipe.Run(host, candidates[i]);
    z.Finalize();
    const double score = Score(z, surround);
    // While best is negative the first score is taken whatever its value, so the initial 0 in
    // bestScore never competes.
    if (best < 0 || score < bestScore) {
      best = int32(i);
      bestScore = score;
    }
  }
  if (best < 0) return false;
  source = AutoSourceCentre(candidates[size_t(best)]);
  return true;
}
