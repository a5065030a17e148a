/*
 * Changes shadows, highlights and clarity by passing each pixel, with a smooth tone mask, to a log
 * tone kernel. AppendStage_ToneMap reads the settings, requests the mask and turns its statistics
 * into two argument sets, one for tiles without local corrections and one for tiles with them.
 * Process_32 fetches the local masks, returns early where nothing would change, and otherwise has
 * MaskAtFullSize bring the mask to the tile's resolution before one of two kernels runs. SrcArea,
 * Prepare and MaskAtFullSize depend on the same footprint arithmetic and must change together.
 */
#include "raw/stages/wz_stage_tone_map.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_stage_scratch.h"
#include "raw/stages/wz_tone_map_mask.h"

namespace {

// The three scratch areas are in use at the same time during upsampling, so each needs its own
// name.
constexpr const char* kScratch1 = "wz_stage_tone_map_1";
constexpr const char* kScratch2 = "wz_stage_tone_map_2";
constexpr const char* kScratch3 = "wz_stage_tone_map_3";

// The line through (x0, y0) and (x1, y1); flat at y0 when the two x meet.
wz_line32 Through(real64 x0, real64 y0, real64 x1, real64 y1) {
  wz_line32 line;
  if (x1 != x0) line.slope = real32((y1 - y0) / (x1 - x0));
  // Uses the slope as already rounded to 32 bits, which keeps the line on (x0, y0), the point the
  // pieces have in common. Through (2, 3) and (4, 7) the slope is 2 and the intercept -1.
  line.intercept = real32(y0 - line.slope * x0);
  return line;
}

real32 LogLuminance(real32 r, real32 g, real32 b, real32 epsilon) {
  // The clamp keeps negative and infinite luminance out of the logarithm; black gives
  // log2(epsilon), so epsilon must be positive.
  return std::log2(std::clamp(0.3f * r + 0.59f * g + 0.11f * b, 0.0f, 0x1p120f) + epsilon);
}

// The signed change of a local amount in stops, as the kernels form it.
real32 SignedChange(real32 a) {
  // The self-comparison fails for NaN, which thus counts as no change.
  if (!(a == a) || a == 0.0f) return 0.0f;
  a = std::clamp(a, -16.0f, 16.0f);
  // Symmetric about 0 and always between -1 and 1: one stop up gives 0.5, one stop down -0.5.
  return a < 0.0f ? std::exp2(a) - 1.0f : 1.0f - std::exp2(-a);
}

}  // namespace

// The statistics come in by value, so the exposure shift below stays local and the caller can use
// the same ones for both argument sets. A zero or negative offset leaves them as they are.
wz_tone_map_kernel_args MakeToneMapKernelArgs(wz_image_stats s1, wz_image_stats s2, real64 exposureOffset,
                                              const wz_tone_map_amounts& amounts, real64 epsilon, real64 flareEpsilon,
                                              bool masked) {
  if (exposureOffset > 0.0) {
    ShiftStatsLevels(s1, -exposureOffset);
    ShiftStatsLevels(s2, -exposureOffset);
  }
  wz_tone_map_kernel_args a;
  a.epsilon = real32(epsilon);
  a.logEpsilon = real32(std::log2(epsilon));
  a.flareEpsilon = real32(flareEpsilon);
  const real64 p = s1.fPerceptualMean;
  a.pivot = real32(p);
  // Both lines leave the pivot in place. With a pivot of -3 and dark percentiles of -10 in s1 and
  // -8 in s2, the far point is x = -12, mapped to -8, for a slope of 5/9. The bright side maps its
  // s1 percentile straight to that of s2.
  a.black = Through(p, p, 2.0 * s1.fP0001 - s2.fP0001, s2.fP0001);
  a.white = Through(p, p, s1.fP9999, s2.fP9999);
  // A piece whose far end sits at the pivot stays at the middle.
  a.positionLow = std::fabs(p - s1.fP0001) <= flareEpsilon ? wz_line32{0.0f, 0.5f} : Through(s1.fP0001, 0.0, p, 0.5);
  a.positionHigh = std::fabs(s1.fP9999 - p) <= flareEpsilon ? wz_line32{0.0f, 0.5f} : Through(p, 0.5, s1.fP9999, 1.0);
  // A skewness of up to 0.5 either way gives 0.125, 1 gives 0.3125, and 1.5 or more gives 0.5.
  const real64 skew = std::clamp(0.125 + 0.375 * (std::fabs(s1.fSkewness) - 0.5), 0.125, 0.5);
  // Full headroom while the maximum is at most 4 above the kept mean, none from 5 on; a distance
  // of 4.5 gives 0.5.
  a.headroom = real32(std::clamp(5.0 - (s1.fMax - s1.fKeptMean), 0.0, 1.0));
  const real32 s = amounts.shadows, h = amounts.highlights, phi = a.flareEpsilon;
  const real64 v = s1.fP0001 - s2.fP0001, w = s1.fP9999 - s2.fP9999;
  // Half the difference of the bright and dark percentile changes, scaled by the skew factor: w =
  // 1, v = -2 and 0.125 give 0.1875.
  const real32 shift = real32((w - v) * 0.5 * skew);
  a.shadows = s;
  a.highlights = h;
  if (masked) {
    // Clarity keeps its sign here, because a local mask can still lift a negative setting above 0,
    // as Process_32 tests.
    a.clarity = amounts.clarity;
    a.amount = shift;
  } else {
    // Global clarity is boosted up to twofold, less so as shadows rise and highlights fall: s =
    // 0.5 and h = -0.5 give a factor of 1.5, s = 1 and h = -1 a factor of 1.
    a.clarity = std::max(amounts.clarity, 0.0f) * std::clamp(2.0f - (s - h) * 0.5f, 1.0f, 2.0f);
    // Opposite equal amounts cancel to 0, and two equal ones give twice the shift. With both at 0,
    // phi keeps the divisor above 0, so flareEpsilon must be positive.
    a.amount = (s + h) / std::max({std::fabs(s), std::fabs(h), phi}) * shift;
  }
  return a;
}

wz_stage_tone_map::wz_stage_tone_map(std::unique_ptr<dng_image> mask, const dng_int_rect& maskLevelBounds,
                                     const dng_int_point& levelOrigin, uint32 factor,
                                     const wz_tone_map_kernel_args& plain, const wz_tone_map_kernel_args& masked,
                                     std::shared_ptr<const wz_local_correction_masks> masks)
    : fMaskImage(std::move(mask)),
      fMaskLevelBounds(maskLevelBounds),
      fLevelOrigin(levelOrigin),
      fFactor(factor),
      fPlain(plain),
      fMasked(masked),
      fMasks(std::move(masks)) {
  // A power of two has a single bit set, so ANDing it with itself minus 1 leaves 0. Zero would
  // pass that test and is excluded separately.
  if (!fMaskImage || fMaskImage->Planes() != 1 || fFactor == 0 || (fFactor & (fFactor - 1)))
    dng_throw_program_error("the tone map needs a one-plane mask and a power-of-two level factor");
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 3;
  const uint32 kinds[3] = {kWZLocalShadows2012, kWZLocalHighlights2012, kWZLocalClarity2012};
  // Plane 0 of the scratch holds the tone mask. Local masks get the planes after it, and a plane
  // index of 0 therefore means that this kind has no mask.
  for (uint32 i = 0; i < 3; ++i)
    if (fMasks && fMasks->Sets(kinds[i])) fLocalPlane[i] = fBufPlanes1++;
  // Gaussian exp(-x^2) weights of the four taps around each of 32 phases.
  for (uint32 phase = 0; phase < 32; ++phase) {
    // The taps sit at -1, 0, 1 and 2 and are normalised to sum to 1. Phase 0 gives about 0.210,
    // 0.570, 0.210, 0.010; phase 16, halfway, is symmetric with 0.060 and 0.440.
    const real64 f = phase / 32.0;
    real64 w[4], sum = 0.0;
    for (int32 k = 0; k < 4; ++k) sum += w[k] = std::exp(-(k - 1 - f) * (k - 1 - f));
    for (int32 k = 0; k < 4; ++k) fPhaseWeights[phase * 4 + k] = real32(w[k] / sum);
  }
}

// Pixel centres are aligned, not corners, which is what the two halves do. With a factor of 4 and
// both origins 0, row 0 lies at -0.375 and row 3 at 0.375 of the mask.
real64 wz_stage_tone_map::ToMaskRow(real64 row) const {
  const real64 k = fFactor, t = real64(fMaskLevelBounds.t) * k + fLevelOrigin.v;
  return fMaskLevelBounds.t + (row - t + 0.5) / k - 0.5;
}

real64 wz_stage_tone_map::ToMaskCol(real64 col) const {
  const real64 k = fFactor, l = real64(fMaskLevelBounds.l) * k + fLevelOrigin.h;
  return fMaskLevelBounds.l + (col - l + 0.5) / k - 0.5;
}

// Covers the four taps, from one before the floor to two after it, for the first and last pixel;
// the end is exclusive. With factor 4 and origins 0, rows 0..16 need mask rows -2..6. Even a
// single pixel gives a 4 x 4 footprint.
dng_int_rect wz_stage_tone_map::MaskFootprint(const dng_int_rect& area) const {
  return dng_int_rect(int32(std::floor(ToMaskRow(area.t))) - 1, int32(std::floor(ToMaskCol(area.l))) - 1,
                      int32(std::floor(ToMaskRow(area.b - 1))) + 3, int32(std::floor(ToMaskCol(area.r - 1))) + 3);
}

dng_int_rect wz_stage_tone_map::SrcArea(const dng_int_rect& dstArea) {
  if (fFactor == 1) return dstArea;
  const dng_int_rect fp = MaskFootprint(dstArea);
  const int32 k = int32(fFactor);
  const int32 t = fMaskLevelBounds.t * k + fLevelOrigin.v, l = fMaskLevelBounds.l * k + fLevelOrigin.h;
  // Each footprint pixel is an average over a whole block, so the source covers whole blocks, with
  // one more mask pixel on each side. Rows 0..16 from the example above need source rows -12..28.
  return dng_int_rect(t + (fp.t - 1 - fMaskLevelBounds.t) * k, l + (fp.l - 1 - fMaskLevelBounds.l) * k,
                      t + (fp.b + 1 - fMaskLevelBounds.t) * k, l + (fp.r + 1 - fMaskLevelBounds.l) * k);
}

void wz_stage_tone_map::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  if (fMasks) wz_add_changed_local_areas(areas, change);
}

dng_int_point wz_stage_tone_map::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) {
  // Any placement of the tile: the worst phase against the mask grid.
  dng_int_point most(0, 0);
  // The source size depends on how the tile falls on the mask grid: 16 rows at factor 4 need 40 or
  // 36. Height and width are maximised separately, so shifting both by the same offset still
  // covers the phases of each.
  for (int32 offset = 0; offset < int32(fFactor); ++offset) {
    const dng_int_point s = SrcArea(dng_int_rect(dstArea.t + offset, dstArea.l + offset,
                                                 dstArea.t + offset + tileSize.v, dstArea.l + offset + tileSize.h))
                                .Size();
    most = dng_int_point(std::max(most.v, s.v), std::max(most.h, s.h));
  }
  return most;
}

void wz_stage_tone_map::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect& area,
                                dng_memory_allocator&, dng_abort_sniffer*) {
  pipe.ReserveScratch(ScratchPlanesBytes(tileSize, fBufPlanes1, ttFloat), kScratch1);
  // At factor 1 the mask is read directly and the other two scratch areas are not used.
  if (fFactor == 1) return;
  const dng_int_point fp = MaskFootprint(dng_int_rect(area.t, area.l, area.t + tileSize.v, area.l + tileSize.h)).Size();
  // The footprint is measured for one placement only; the 2 extra pixels cover placements that
  // need a row or column more.
  pipe.ReserveScratch(ScratchPlanesBytes(dng_int_point(fp.v + 2, fp.h + 2), 4, ttFloat), kScratch2);
  pipe.ReserveScratch(ScratchPlanesBytes(SrcTileSize(tileSize, area), 1, ttFloat), kScratch3);
}

void wz_stage_tone_map::MaskAtFullSize(wz_pipe& pipe, uint32 threadIndex, const dng_pixel_buffer& tile,
                                       const dng_int_rect& area, dng_pixel_buffer& out) const {
  if (fFactor == 1) {
    // A copy of the buffer description limited to plane 0, because Process_32 has already put the
    // local masks into the planes behind it.
    dng_pixel_buffer plane = out;
    plane.fArea = area;
    plane.fPlanes = 1;
    fMaskImage->Get(plane, dng_edge_repeat);
    return;
  }
  const int32 k = int32(fFactor);
  const real32 inv = 1.0f / real32(k * k);
  const dng_int_rect fp = MaskFootprint(area);
  dng_pixel_buffer grid = ScratchPlanes(pipe, threadIndex, fp, 4, ttFloat, kScratch2);
  {
    dng_pixel_buffer plane0 = grid;
    plane0.fPlanes = 1;
    fMaskImage->Get(plane0, dng_edge_repeat);
  }
  // The tile's channels averaged over each mask pixel's block, then their
  // log luminance.
  const int32 t0 = fMaskLevelBounds.t * k + fLevelOrigin.v, l0 = fMaskLevelBounds.l * k + fLevelOrigin.h;
  // Blocks can reach beyond the pixels the tile holds; clamping then repeats its edge pixels, so
  // the divisor stays k * k.
  const dng_int_rect have = tile.fArea;
  for (int32 i = fp.t; i < fp.b; ++i)
    for (int32 j = fp.l; j < fp.r; ++j) {
      real32 sums[3] = {};
      const int32 top = t0 + (i - fMaskLevelBounds.t) * k, left = l0 + (j - fMaskLevelBounds.l) * k;
      for (uint32 p = 0; p < 3; ++p) {
        for (int32 r = top; r < top + k; ++r)
          for (int32 c = left; c < left + k; ++c)
            sums[p] +=
                *tile.ConstPixel_T<real32>(std::clamp(r, have.t, have.b - 1), std::clamp(c, have.l, have.r - 1), p);
        sums[p] *= inv;
      }
      *grid.DirtyPixel_T<real32>(i, j, 1) = LogLuminance(sums[0], sums[1], sums[2], fPlain.epsilon);
    }
  // Uses the same luminance formula and epsilon as the grid's plane 1, so that a pixel and its
  // mask neighbours can be compared directly.
  dng_pixel_buffer logFull = ScratchPlanes(pipe, threadIndex, area, 1, ttFloat, kScratch3);
  for (int32 r = area.t; r < area.b; ++r)
    for (int32 c = area.l; c < area.r; ++c)
      *logFull.DirtyPixel_T<real32>(r, c, 0) =
          LogLuminance(*tile.ConstPixel_T<real32>(r, c, 0), *tile.ConstPixel_T<real32>(r, c, 1),
                       *tile.ConstPixel_T<real32>(r, c, 2), fPlain.epsilon);
  // Positions in the grid, kept where the whole 4 x 4 neighbourhood lies
  // inside the footprint.
  std::vector<real32> rows(area.Height()), cols(area.Width());
  // Positions are relative to the footprint. For 8 mask rows they stay within 1.0001..5.9999,
  // whose floors 1 to 5 have taps 0 to 7, just inside the grid. The footprint's minimum of 4 keeps
  // the lower bound below the upper one.
  for (uint32 r = 0; r < rows.size(); ++r)
    rows[r] = real32(std::clamp(ToMaskRow(area.t + int32(r)) - fp.t, 1.0001, fp.Height() - 2.0001));
  for (uint32 c = 0; c < cols.size(); ++c)
    cols[c] = real32(std::clamp(ToMaskCol(area.l + int32(c)) - fp.l, 1.0001, fp.Width() - 2.0001));
  // The range weight's floor: 0.05 over the normalisation of a Gaussian of
  // deviation sqrt 2.
  const real32 floor = real32(0.05 * std::sqrt(4.0 * M_PI));
  // With no floor a pixel unlike all its neighbours would have no weight.
  if (!(floor > 0.0f)) dng_throw_program_error("tone map upsampling without a positive range floor");
  gWZRawKernelTable.UpsampleEdgeAware32(
      grid.ConstPixel_T<real32>(fp.t, fp.l, 0), grid.ConstPixel_T<real32>(fp.t, fp.l, 1), grid.fRowStep,
      logFull.ConstPixel_T<real32>(area.t, area.l, 0), logFull.fRowStep, out.DirtyPixel_T<real32>(area.t, area.l, 0),
      out.fRowStep, area.Height(), area.Width(), rows.data(), cols.data(), fPhaseWeights, floor);
}

void wz_stage_tone_map::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                   const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer& tile = buffer.fBuffer;
  dng_pixel_buffer planes = ScratchPlanes(pipe, threadIndex, area, fBufPlanes1, ttFloat, kScratch1);
  const uint32 kinds[3] = {kWZLocalShadows2012, kWZLocalHighlights2012, kWZLocalClarity2012};
  bool present[3] = {};
  for (uint32 i = 0; i < 3; ++i)
    if (fLocalPlane[i])
      present[i] = fMasks->MaskPlane(planes, fLocalPlane[i], area, kinds[i], pipe.ThreadSniffer(threadIndex));

  // Copied because the clarity may be cleared for this tile, while fMasked serves the whole stage.
  wz_tone_map_kernel_args masked = fMasked;
  if (present[2]) {
    // No pixel of the tile can reach a positive clarity: drop its mask.
    real32 largest = -16.0f;
    for (int32 r = area.t; r < area.b; ++r) {
      const real32* m = planes.ConstPixel_T<real32>(r, area.l, fLocalPlane[2]);
      for (uint32 c = 0; c < area.Width(); ++c) largest = std::max(largest, m[c]);
    }
    // SignedChange never falls as its input rises, so testing the largest value is enough. A
    // clarity of -0.2 with a largest value of 0.1 gives about -0.07 and drops the mask; with 1 it
    // gives 0.8 and keeps it.
    if (masked.clarity + 2.0f * SignedChange(largest) <= 0.0f) {
      masked.clarity = 0.0f;
      present[2] = false;
    }
  }
  const bool anyLocal = present[0] || present[1] || present[2];
  // Returning here leaves the pixels as they are, which suffices for a stage that works in place,
  // and saves the upsampling.
  if (!anyLocal && fPlain.shadows == 0.0f && fPlain.highlights == 0.0f && !(masked.clarity > 0.0f) &&
      !masked.toneMapOnly)
    return;

  // Reads the tile's unmodified pixels for the log luminance, so it has to finish before a kernel
  // writes to them.
  MaskAtFullSize(pipe, threadIndex, tile, area, planes);
  real32* r = tile.DirtyPixel_T<real32>(area.t, area.l, 0);
  real32* g = tile.DirtyPixel_T<real32>(area.t, area.l, 1);
  real32* b = tile.DirtyPixel_T<real32>(area.t, area.l, 2);
  const real32* mask = planes.ConstPixel_T<real32>(area.t, area.l, 0);
  if (!anyLocal && !masked.toneMapOnly) {
    gWZRawKernelTable.MapLogTone32(r, g, b, tile.fRowStep, mask, planes.fRowStep, area.Height(), area.Width(), fPlain);
    return;
  }
  // A kind that is absent from this tile is passed as a null pointer, as its scratch plane holds
  // no usable mask.
  auto local = [&](uint32 i) {
    return present[i] ? planes.ConstPixel_T<real32>(area.t, area.l, fLocalPlane[i]) : nullptr;
  };
  gWZRawKernelTable.MapLogToneMasked32(r, g, b, tile.fRowStep, mask, planes.fRowStep, local(0), planes.fRowStep,
                                       local(1), planes.fRowStep, local(2), planes.fRowStep, area.Height(),
                                       area.Width(), masked);
}

bool AppendStage_ToneMap(wz_pipe& pipe, const wz_adjust_params& settings, real64 exposureOffset, real64 epsilon,
                         real64 flareEpsilon, bool toneMapOnly, uint32 level, const dng_int_rect& levelBounds,
                         const std::function<wz_tone_map_mask(uint32 level)>& requestMask,
                         std::shared_ptr<const wz_local_correction_masks> masks, wz_image_stats& logStats,
                         wz_image_stats& filteredStats) {
  auto value = [&](const char* name) {
    // An unset parameter counts as 0; a setting of 50 becomes an amount of 0.5.
    const int32_t v = settings.Get(wz_adjust_param_index_of(name));
    return v == kWZUnsetValue ? 0 : v;
  };
  wz_tone_map_amounts amounts;
  amounts.shadows = real32(value("Shadows2012")) * 0.01f;
  amounts.highlights = real32(value("Highlights2012")) * 0.01f;
  amounts.clarity = real32(value("Clarity2012")) * 0.01f;
  const bool local = masks && (masks->Sets(kWZLocalShadows2012) || masks->Sets(kWZLocalHighlights2012) ||
                               masks->Sets(kWZLocalClarity2012));
  // A negative global clarity alone adds no stage; it takes effect only together with another
  // amount or a local mask. The test precedes the mask request so that the mask isn't asked for
  // needlessly.
  if (amounts.shadows == 0.0f && amounts.highlights == 0.0f && !(amounts.clarity > 0.0f) && !local) return false;
  wz_tone_map_mask mask = requestMask(level);
  if (!mask.image) return false;
  // This order matters: the difference of levels is formed only once it is known not to be
  // negative. The limit of 16 then keeps the shift below at 65536 or less.
  if (mask.level < level) dng_throw_program_error("Unexpected tone map mask pyramid level.");
  if (mask.level - level > 16) dng_throw_program_error("Unexpected tone map mask pyramid level.");
  // Both sets are built now because the choice between them falls per tile in Process_32.
  wz_tone_map_kernel_args plain =
      MakeToneMapKernelArgs(mask.logStats, mask.filteredStats, exposureOffset, amounts, epsilon, flareEpsilon, false);
  wz_tone_map_kernel_args withMasks =
      MakeToneMapKernelArgs(mask.logStats, mask.filteredStats, exposureOffset, amounts, epsilon, flareEpsilon, true);
  withMasks.toneMapOnly = toneMapOnly;
  // Taken before the image is moved into the stage, after which the pointer is empty.
  const dng_int_rect maskBounds = mask.image->Bounds();
  pipe.AppendStage(new wz_stage_tone_map(std::move(mask.image), maskBounds, levelBounds.TopLeft(),
                                         1u << (mask.level - level), plain, withMasks, std::move(masks)),
                   true);
  // The statistics go out without the exposure shift. On the paths that return false the two
  // outputs are left untouched.
  logStats = mask.logStats;
  filteredStats = mask.filteredStats;
  return true;
}
