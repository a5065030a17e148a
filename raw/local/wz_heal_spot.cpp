/*
 * Heals or clones one spot, within the part of the shape that both destination and source can
 * supply. For a heal, HealSpot builds matching pyramids of destination, source and mask, and
 * HealPyramids fills the masked samples of both image pyramids from the coarsest level down, each
 * finer level seeded by the one before. The source's detail is then carried onto the destination's
 * fill at level 0, mixed by opacity and written back. A clone needs no pyramid: it copies the
 * source aside and runs a second pipe over the destination. Source samples are moved to
 * destination positions first, so later steps share one area.
 */
#include "raw/local/wz_heal_spot.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_heal_stages.h"
#include "raw/local/wz_shape.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_block_reduce.h"
#include "raw/stages/wz_image_stats.h"

namespace {

// Level margins of the image pyramids: what the sweeps and the resampling
// between levels read around a level's area.
const std::vector<int32> kHealMargins = {6, 6, 2, 2, 1, 1};
constexpr uint32 kHarmonicSweeps = 20, kBiharmonicSweeps = 10, kBiharmonicPasses = 6, kSmoothingSweeps = 2;

dng_int_rect SpotGrown(const dng_int_rect& r, int32 by) { return dng_int_rect(r.t - by, r.l - by, r.b + by, r.r + by); }

// The area a spot acts on, or empty.
dng_int_rect SpotArea(const dng_image& destination, const dng_int_rect& sourceBounds, const wz_shape& shape,
                      const dng_int_point& offset) {
  // Clips in destination positions, moves by the offset to clip against the source, then moves
  // back. With shape columns 10 to 30, an offset of 80 and a source ending at 100, 90 to 110 is
  // cut to 90 to 100 and comes back as 10 to 20.
  dng_int_rect area = dng_int_rect_intersection(shape.IntBounds(), destination.Bounds());
  if (area.IsEmpty()) return area;
  const dng_int_point back(-offset.v, -offset.h);
  area = dng_int_rect_intersection(area + offset, sourceBounds);
  if (area.IsEmpty()) return area;
  return area + back;
}

// The buffer points into the block's memory, so the two have to live and move together.
struct float_area {
  dng_pixel_buffer buffer;
  std::unique_ptr<dng_memory_block> block;
};

// The image's samples over the area as a planar float buffer.
float_area ReadFloatArea(dng_host& host, const dng_image& image, const dng_int_rect& area) {
  // Callers read these samples as real32, so another pixel type has to stop here.
  if (image.PixelType() != ttFloat) dng_throw_program_error("heal level that is not float");
  float_area a;
  a.block = MakeBufferForImage(a.buffer, host, image, area);
  image.Get(a.buffer, dng_edge_repeat);
  return a;
}

float_area ReadMaskArea(dng_host& host, const dng_image& mask, const dng_int_rect& area) {
  float_area a;
  a.block = MakeBufferForImage(a.buffer, host, mask, area);
  mask.Get(a.buffer);
  return a;
}

// Plane by plane, samples of `from` into the destination's buffer where the
// mask is set; both cover the mask's area.
void CopyMaskedBuffer(dng_pixel_buffer& to, const dng_pixel_buffer& from, const dng_pixel_buffer& mask, uint32 planes) {
  const dng_int_rect& a = mask.fArea;
  for (uint32 p = 0; p < planes; ++p) {
    gWZRawKernelTable.CopyMaskedArea32(from.ConstPixel_T<real32>(a.t, a.l, p), from.fRowStep,
                                       to.DirtyPixel_T<real32>(a.t, a.l, p), to.fRowStep, a.Height(), a.Width(),
                                       mask.ConstPixel_T<uint8>(a.t, a.l), mask.fRowStep);
  }
}

bool AnySet(const dng_pixel_buffer& mask) {
  const dng_int_rect& a = mask.fArea;
  for (int32 r = a.t; r < a.b; ++r) {
    const uint8* row = mask.ConstPixel_T<uint8>(r, a.l);
    if (std::any_of(row, row + a.Width(), [](uint8 v) { return v != 0; })) return true;
  }
  return false;
}

// Source and destination planes from `fromPlane` and `toPlane` on, masked.
void CopyMaskedPlanes(dng_host& host, const dng_image& source, uint32 fromPlane, dng_image& destination, uint32 toPlane,
                      uint32 planes, const dng_image& mask) {
  const dng_int_rect area =
      dng_int_rect_intersection(mask.Bounds(), dng_int_rect_intersection(source.Bounds(), destination.Bounds()));
  if (area.IsEmpty()) return;
  const float_area m = ReadMaskArea(host, mask, area);
  // With nothing masked the copy would change nothing, so both float reads and the write are
  // saved.
  if (!AnySet(m.buffer)) return;
  float_area from = ReadFloatArea(host, source, area);
  // Put writes the whole area back, so the buffer must first hold the destination's own samples;
  // those outside the mask then return as they were read.
  float_area to = ReadFloatArea(host, destination, area);
  for (uint32 p = 0; p < planes; ++p) {
    gWZRawKernelTable.CopyMaskedArea32(
        from.buffer.ConstPixel_T<real32>(area.t, area.l, fromPlane + p), from.buffer.fRowStep,
        to.buffer.DirtyPixel_T<real32>(area.t, area.l, toPlane + p), to.buffer.fRowStep, area.Height(), area.Width(),
        m.buffer.ConstPixel_T<uint8>(area.t, area.l), m.buffer.fRowStep);
  }
  destination.Put(to.buffer);
}

// One pass of the fill: the current input's plane through the sweeps into
// plane 0 of the target.
void RunSweepPass(dng_host& host, const dng_image& input, uint32 plane, const dng_image& mask, dng_image& target,
                  uint32 sweeps, bool biharmonic, uint32 smoothing, const wz_heal_edges& edges) {
  const dng_int_rect rect = mask.Bounds();
  // The mask stage fills these records and the sweeps of the same pipe read them, one record per
  // thread. A fresh set per pass keeps passes apart.
  auto buffers = std::make_shared<wz_heal_mask_buffers>();
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image_plane(input, plane), true);
  pipe.AppendStage(new wz_stage_heal_get_mask(mask, buffers), true);
  // Smoothing works without the mask and on a rectangle 4 samples larger, so it also evens out the
  // surroundings from which the fill is drawn.
  for (uint32 i = 0; i < smoothing; ++i) pipe.AppendStage(new wz_stage_biharmonic_no_mask(SpotGrown(rect, 4)), true);
  for (uint32 i = 0; i < sweeps; ++i) {
    if (biharmonic)
      pipe.AppendStage(new wz_stage_biharmonic(rect, edges, buffers), true);
    else
      pipe.AppendStage(new wz_stage_harmonic(rect, edges, buffers), true);
  }
  pipe.AppendStage(new wz_stage_put_image_plane(target, 0), true);
  // Running 2 samples past the mask's bounds stores surroundings in the target as well, as far as
  // its own bounds allow. The next pass reads that image and would otherwise meet samples that
  // were never set.
  pipe.PrepareAndRun(host, SpotGrown(rect, 2), wz_buffer_32);
}

}  // namespace

void CopyMaskedImage(dng_host& host, const dng_image& source, dng_image& destination, const dng_image& mask) {
  CopyMaskedPlanes(host, source, 0, destination, 0, std::min(source.Planes(), destination.Planes()), mask);
}

wz_heal_schedule HealScheduleForLevel(uint32 level) {
  wz_heal_schedule s;
  // Level 0 gets 1 harmonic pass of 20 sweeps and 6 biharmonic passes of 10, so 80 masked sweeps
  // after 2 of smoothing. Level 5 gets 6 harmonic passes, 120 sweeps, and nothing else.
  s.fHarmonicPasses = level + 1;
  s.fSmoothingSweeps = level < 2 ? kSmoothingSweeps : 0;
  s.fBiharmonicPasses = level < 4 ? kBiharmonicPasses : 0;
  return s;
}

void HealSolveLevel(dng_host& host, const dng_image& mask, dng_image& image, uint32 level, const wz_heal_edges& edges) {
  const wz_heal_schedule schedule = HealScheduleForLevel(level);
  // Two one-plane images take turns as input and target, so a pass never writes the image it is
  // reading from.
  std::unique_ptr<dng_image> f[2] = {HostMakeImage(host, image.Bounds(), 1, ttFloat),
                                     HostMakeImage(host, image.Bounds(), 1, ttFloat)};
  for (uint32 p = 0; p < image.Planes(); ++p) {
    // The first pass reads plane p of the level itself and writes f[1]; the second reads f[1] and
    // writes f[0], and so on. From the second pass on the input plane is 0, as the work images
    // have just one.
    const dng_image* input = &image;
    uint32 inputPlane = p;
    uint32 next = 1;
    auto pass = [&](uint32 sweeps, bool biharmonic, uint32 smoothing) {
      RunSweepPass(host, *input, inputPlane, mask, *f[next], sweeps, biharmonic, smoothing, edges);
      input = f[next].get();
      inputPlane = 0;
      next ^= 1;
    };
    for (uint32 i = 0; i < schedule.fHarmonicPasses; ++i)
      pass(kHarmonicSweeps, false, i == 0 ? schedule.fSmoothingSweeps : 0);
    for (uint32 i = 0; i < schedule.fBiharmonicPasses; ++i) pass(kBiharmonicSweeps, true, 0);
    // At least one harmonic pass has run, so input is now the last target. Copying through the
    // mask keeps the smoothed surroundings out of the level.
    CopyMaskedPlanes(host, *input, 0, image, p, 1, mask);
  }
}

void HealCoarseToFine(dng_host& host, wz_image_pyramid& images, const wz_image_pyramid& masks,
                      const std::vector<dng_int_rect>& areas, uint32 levels, const wz_heal_edges& edges) {
  if (levels == 0 || images.size() < levels || masks.size() < levels || areas.size() < levels)
    dng_throw_program_error("heal pyramid shorter than its level count");
  // The test comes before the decrement, so the unsigned index stops cleanly: 3 levels are visited
  // as 2, 1, 0.
  for (uint32 n = levels; n-- > 0;) {
    dng_image& level = *images[n];
    // The coarsest level has no seed and starts from its own reduced samples.
    if (n + 1 < levels) {
      // The coarser solution, resampled onto this level, seeds its masked
      // samples.
      const dng_int_rect& coarse = areas[n + 1];
      const dng_int_rect& fine = areas[n];
      std::unique_ptr<dng_image> seed = HostMakeImage(host, fine, level.Planes(), level.PixelType());
      wz_pipe pipe;
      AppendStage_GetImage(pipe, *images[n + 1]);
      // The resampling is given sizes only, so the coarse area is moved to the origin before it
      // and the result is moved out to the fine area's corner after it.
      pipe.AppendStage(new wz_stage_offset(dng_int_point(-coarse.t, -coarse.l), level.Planes()), true);
      wz_append_area_resample(pipe, coarse.Size(), fine.Size(), level.Planes(), true, false);
      pipe.AppendStage(new wz_stage_offset(dng_int_point(fine.t, fine.l), level.Planes()), true);
      pipe.AppendStage(new wz_stage_put_image(seed.get(), false), true);
      pipe.PrepareAndRun(host, fine, wz_buffer_32);
      // Seeding has to come before the solve, whose sweeps start from these values; samples
      // outside the mask stay as the fixed surroundings.
      CopyMaskedImage(host, *seed, level, *masks[n]);
    }
    HealSolveLevel(host, *masks[n], level, n, edges);
  }
}

void HealPyramids(dng_host& host, wz_image_pyramid& source, wz_image_pyramid& destination,
                  const wz_image_pyramid& masks, const std::vector<dng_int_rect>& areas, uint32 levels,
                  const wz_heal_edges& edges) {
  // The solve overwrites the masked samples of the source's level 0, yet the detail ratio needs
  // them as they were, so they are cloned first.
  const std::unique_ptr<dng_image> original = source.at(0)->Clone();
  HealCoarseToFine(host, source, masks, areas, levels, edges);
  HealCoarseToFine(host, destination, masks, areas, levels, edges);
  const dng_int_rect area = masks.at(0)->Bounds();
  // Here q is the destination's fill, p the source's fill and v the source before filling.
  float_area q = ReadFloatArea(host, *destination[0], area);
  const float_area p = ReadFloatArea(host, *source[0], area);
  const float_area v = ReadFloatArea(host, *original, area);
  const float_area m = ReadMaskArea(host, *masks[0], area);
  const uint32 planes = std::min(q.buffer.fPlanes, std::min(p.buffer.fPlanes, v.buffer.fPlanes));
  // A second copy of the destination is needed because the blend changes q over the whole area;
  // only its masked samples are then taken into this one.
  float_area healed = ReadFloatArea(host, *destination[0], area);
  for (uint32 k = 0; k < planes; ++k) {
    // The detail is v over p, applied to q: a source of 0.3 over a fill of 0.2 is a ratio of 1.5,
    // which lifts a destination fill of 0.4 to about 0.6.
    gWZRawKernelTable.BlendHealRatio32(v.buffer.ConstPixel_T<real32>(area.t, area.l, k), v.buffer.fRowStep,
                                       p.buffer.ConstPixel_T<real32>(area.t, area.l, k), p.buffer.fRowStep,
                                       q.buffer.DirtyPixel_T<real32>(area.t, area.l, k), q.buffer.fRowStep,
                                       area.Height(), area.Width());
  }
  CopyMaskedBuffer(healed.buffer, q.buffer, m.buffer, planes);
  destination[0]->Put(healed.buffer);
}

void HealSpot(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_rect& sourceBounds,
              const dng_int_rect& edgeRect, const wz_shape& shape, const dng_int_point& offset, double opacity) {
  // Written as a negation so that a NaN opacity also returns here.
  if (!(opacity > 0.0)) return;
  const dng_int_rect area = SpotArea(destination, sourceBounds, shape, offset);
  if (area.IsEmpty()) return;
  wz_image_pyramid dst, src, masks;
  std::vector<dng_int_rect> areas;
  // The destination's pyramid decides the level count and the areas; the source and mask pyramids
  // are then asked for the same number, and HealCoarseToFine throws if one is shorter.
  const uint32 levels = BuildReducedImages(host, destination, area, dng_int_point(0, 0), ttFloat, 0, kWZHealLevels, dst,
                                           &kHealMargins, &areas, 0);
  // The offset goes in here, so the source's levels lie at destination positions and can share the
  // mask and areas.
  BuildReducedImages(host, source, area, offset, ttFloat, 0, levels, src, &kHealMargins, nullptr, 0);
  std::unique_ptr<dng_image> mask = HostMakeImage(host, area, 1, ttByte);
  RenderShapeMaskToImage(*mask, shape);
  BuildReducedImages(host, *mask, area, dng_int_point(0, 0), ttByte, 0, levels, masks, nullptr, nullptr, 0);
  wz_heal_edges edges;
  // A side counts as an image edge only where the clipped area ends exactly on the edge rectangle;
  // there the sweeps repeat the outermost samples instead of reading past them.
  edges.top = area.t == edgeRect.t;
  edges.left = area.l == edgeRect.l;
  edges.bottom = area.b == edgeRect.b;
  edges.right = area.r == edgeRect.r;
  HealPyramids(host, src, dst, masks, areas, levels, edges);
  dng_image& healed = *dst[0];
  if (opacity < 1.0) {
    // The source's level 0 is no longer needed: it takes the samples as they
    // were, and the result moves that far towards the heal.
    CopyImageWithOffset(host, destination, *src[0], dng_int_point(0, 0), area);
    float_area before = ReadFloatArea(host, *src[0], area);
    float_area after = ReadFloatArea(host, healed, area);
    const real32 o = real32(opacity);
    for (uint32 p = 0; p < after.buffer.fPlanes; ++p) {
      for (int32 r = area.t; r < area.b; ++r) {
        const real32* b = before.buffer.ConstPixel_T<real32>(r, area.l, p);
        real32* a = after.buffer.DirtyPixel_T<real32>(r, area.l, p);
        // With 0.2 before, 0.6 healed and an opacity of 0.25 the result is 0.2 + 0.4 * 0.25 = 0.3.
        for (uint32 c = 0; c < area.Width(); ++c) a[c] = b[c] + (a[c] - b[c]) * o;
      }
    }
    healed.Put(after.buffer);
  }
  const uint32 planes = std::min(source.Planes(), destination.Planes());
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(healed, planes), true);
  pipe.AppendStage(new wz_stage_put_image(&destination, false), true);
  pipe.PrepareAndRun(host, area, ImagePipeDepth(destination));
}

void CloneSpot(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_rect& sourceBounds,
               const wz_shape& shape, const dng_int_point& offset, double opacity) {
  if (!(opacity > 0.0)) return;
  const dng_int_rect area = SpotArea(destination, sourceBounds, shape, offset);
  if (area.IsEmpty()) return;
  // A float copy of the source, taken before anything is written: a source
  // that overlaps the destination in one image is read as it was.
  const uint32 planes = std::min(source.Planes(), destination.Planes());
  std::unique_ptr<dng_image> copy = HostMakeImage(host, area, planes, ttFloat);
  {
    wz_pipe pipe;
    pipe.AppendStage(new wz_stage_get_image(source, planes), true);
    // The copy is stored at destination positions, which is why the clone stage below is given an
    // offset of zero.
    pipe.AppendStage(new wz_stage_offset(dng_int_point(-offset.v, -offset.h), planes), true);
    pipe.AppendStage(new wz_stage_put_image(copy.get(), false), true);
    pipe.PrepareAndRun(host, area, wz_buffer_32);
  }
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(destination), true);
  pipe.AppendStage(new wz_stage_clone(*copy, shape, dng_int_point(0, 0), real32(opacity), destination.Planes()), true);
  // No dither: samples the shape does not reach must come back unchanged.
  pipe.AppendStage(new wz_stage_put_image(&destination, false), true);
  pipe.PrepareAndRun(host, area, wz_buffer_16);
}
