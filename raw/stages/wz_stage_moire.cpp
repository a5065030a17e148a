/*
 * Smooths colour moire inside a locally masked area and builds the short chain of stages this
 * needs. AppendMoireStages decides whether the work applies, then appends neutral gains, a log
 * encoding, the moire stage, and the inverse of both in reverse order. For each tile the stage
 * renders its mask, notes which blur radii the masked pixels ask for, and runs one box blur per
 * distinct radius over weighted colour differences. Prepare has to reserve the two scratch buffers
 * before Process_32 takes them.
 */
#include "raw/stages/wz_stage_moire.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_noise_flatten.h"

namespace {

const char* const kMoireMask = "wz_stage_moire";
const char* const kMoireGlobal = "wz_stage_moire_global";
constexpr uint32 kLocalMoire = 14;

// Planes of the nine-plane scratch.
enum : uint32 { kDiffR = 0, kDiffB = 1, kWeight = 2, kRowSums = 3, kMeans = 6 };

dng_int_rect MoireGrown(const dng_int_rect& r, int32 n) { return dng_int_rect(r.t - n, r.l - n, r.b + n, r.r + n); }

}  // namespace

wz_stage_moire::wz_stage_moire(real64 levelScale, std::shared_ptr<const wz_local_correction_masks> masks)
    : fMasks(std::move(masks)) {
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (!(levelScale > 0.0) || !std::isfinite(levelScale) || levelScale > 64.0)
    dng_throw_program_error("moire level scale out of range");
  // Rounded up and held to at least one pixel: a scale of 1 gives radii 5 to 50, 0.5 gives 3 to
  // 25, and a very small scale gives 1 for both.
  fMaxRadius = std::max(int32(std::ceil(50.0 * levelScale)), 1);
  fMinRadius = std::max(int32(std::ceil(5.0 * levelScale)), 1);
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

// The margin is that of the largest radius, since the local amounts are not known until the mask
// is rendered.
dng_int_rect wz_stage_moire::SrcArea(const dng_int_rect& dstArea) { return MoireGrown(dstArea, fMaxRadius); }

void wz_stage_moire::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  wz_pipe_stage::DstAreas(areas, change);
  wz_add_changed_local_areas(areas, change);
}

void wz_stage_moire::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                             dng_memory_allocator&, dng_abort_sniffer*) {
  const dng_int_rect s = SrcArea(dng_int_rect(0, 0, tileSize.v, tileSize.h));
  // Ten planes of four-byte samples, one for the mask and nine for the working planes. The product
  // is formed in 64 bits so that it cannot wrap before the comparison.
  if (uint64(s.Width() + 3) * s.Height() * 10 * 4 > 0xFFFFFF00ull) dng_throw_memory_full();
  fMaskBytes = wz_mask_scratch::Bytes(s.Size(), 1);
  fGlobalBytes = wz_mask_scratch::Bytes(s.Size(), 9);
  pipe.ReserveScratch(fMaskBytes, kMoireMask);
  pipe.ReserveScratch(fGlobalBytes, kMoireGlobal);
}

// Interpolates linearly between the two radii: with 5 and 50, an amount of 0.5 gives 27.5, rounded
// to 28. The clamp keeps the result within fMaxRadius, which Process_32 relies on when it indexes
// its table of radii.
int32 wz_stage_moire::Radius(real32 amount) const {
  const real64 m = std::clamp(real64(amount), 0.0, 1.0);
  return int32(std::lround(fMinRadius + (fMaxRadius - fMinRadius) * m));
}

void wz_stage_moire::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                const dng_int_rect& tile) {
  if (tile.IsEmpty() || !fMasks) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  const dng_int_rect s = SrcArea(tile);
  if (dng_int_rect_intersection(s, b.fArea) != s) dng_throw_program_error("moire tile without its margin");

  wz_mask_scratch maskScratch(pipe, threadIndex, s, 1, kMoireMask);
  dng_pixel_buffer& mask = maskScratch.buffer;
  // Without a mask plane the tile keeps its pixels as they are.
  if (!fMasks->MaskPlane(mask, 0, s, kLocalMoire, pipe.ThreadSniffer(threadIndex))) return;
  auto amount = [&](int32 r, int32 c) { return *mask.ConstPixel_T<real32>(r, c, 0); };

  // The radii the tile's pixels ask for; nothing to do where none is masked.
  std::vector<bool> used(size_t(fMaxRadius) + 1, false);
  int32 rmin = fMaxRadius + 1, rmax = 0;
  for (int32 r = tile.t; r < tile.b; ++r)
    for (int32 c = tile.l; c < tile.r; ++c)
      if (amount(r, c) > 0.0f) {
        const int32 rho = Radius(amount(r, c));
        used[size_t(rho)] = true;
        rmin = std::min(rmin, rho);
        rmax = std::max(rmax, rho);
      }
  // Radius never returns less than 1, so zero here means that no pixel of the tile is masked.
  if (rmax == 0) return;

  wz_mask_scratch globalScratch(pipe, threadIndex, s, 9, kMoireGlobal);
  dng_pixel_buffer& f = globalScratch.buffer;
  auto at = [&](uint32 plane, int32 r, int32 c) -> real32& { return *f.DirtyPixel_T<real32>(r, c, plane); };
  // The weight saturates early: an amount of 0.1 counts 0.4, and 0.25 or more counts in full.
  for (int32 r = s.t; r < s.b; ++r)
    for (int32 c = s.l; c < s.r; ++c) at(kWeight, r, c) = std::clamp(4.0f * amount(r, c), 0.0f, 1.0f);
  // No blur of this tile reads beyond its largest radius in use, so the differences are filled no
  // further than that.
  const dng_int_rect reach = MoireGrown(tile, rmax);
  for (int32 r = reach.t; r < reach.b; ++r)
    for (int32 c = reach.l; c < reach.r; ++c) {
      // Both differences are taken before any pixel is written. The stage works in place, and a
      // later radius would otherwise average pixels an earlier one had already corrected.
      const real32 w = at(kWeight, r, c);
      const real32 g = *b.ConstPixel_T<real32>(r, c, 1);
      at(kDiffR, r, c) = w * (*b.ConstPixel_T<real32>(r, c, 0) - g);
      at(kDiffB, r, c) = w * (*b.ConstPixel_T<real32>(r, c, 2) - g);
    }

  // Box means rather than sums: the weighted mean over the mean weight is
  // the same ratio.
  for (int32 radius = rmin; radius <= rmax; ++radius) {
    if (!used[size_t(radius)]) continue;
    // Blurs the two differences and the weight together, with the row sums in planes 3 to 5 and
    // the means in planes 6 to 8.
    BoxBlur3Planes32(f, kDiffR, f, kRowSums, f, kMeans, tile, uint32(radius));
    for (int32 r = tile.t; r < tile.b; ++r)
      for (int32 c = tile.l; c < tile.r; ++c) {
        const real32 m = amount(r, c);
        // The same Radius call as in the scan above, so each masked pixel is corrected in exactly
        // one pass.
        if (!(m > 0.0f) || Radius(m) != radius) continue;
        const real32 sw = std::clamp(4.0f * m, 0.0f, 1.0f);
        // The pixel's own positive weight lies within its box and contributes to this divisor.
        const real32 weight = at(kMeans + 2, r, c);
        real32& red = *b.DirtyPixel_T<real32>(r, c, 0);
        real32& blue = *b.DirtyPixel_T<real32>(r, c, 2);
        const real32 g = *b.ConstPixel_T<real32>(r, c, 1);
        const real32 dr = red - g, db = blue - g;
        // Moves the difference towards the neighbours' by the pixel's own weight: with green 0.5,
        // red 0.7, a mean difference of 0.05 and a weight of 0.4, red becomes 0.5 + 0.2 - 0.15 *
        // 0.4 = 0.64.
        red = g + dr + (at(kMeans, r, c) / weight - dr) * sw;
        blue = g + db + (at(kMeans + 1, r, c) / weight - db) * sw;
      }
  }
}

void AppendStage_Diagonal(wz_pipe& pipe, const real64 gains[3]) {
  pipe.AppendStage(new wz_stage_matrix3by3(dng_matrix_3by3(gains[0], gains[1], gains[2])), true);
}

void AppendStage_Moire(wz_pipe& pipe, real64 levelScale, std::shared_ptr<const wz_local_correction_masks> masks) {
  pipe.AppendStage(new wz_stage_moire(levelScale, std::move(masks)), true);
}

bool AppendMoireStages(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                       real64 levelScale, std::shared_ptr<const wz_local_correction_masks> masks) {
  if (negative.IsPreview() || negative.ColorChannels() < 3 || !settings.fAdjust.HasLocalCorrectionOf(kLocalMoire))
    return false;
  const bool three = negative.ColorChannels() == 3;
  real64 g[3] = {1.0, 1.0, 1.0};
  if (three) {
    const std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(host, settings.fAdjust);
    const dng_vector& neutral = spec->CameraNeutralVector();
    // The gains divide by each component, so a zero or negative one is refused.
    if (neutral.Count() != 3 || !(neutral[0] > 0.0 && neutral[1] > 0.0 && neutral[2] > 0.0))
      dng_throw_bad_format("moire reduction of a camera without a neutral");
    // Scaled so that the largest gain is 1 and no plane is raised: a neutral of (0.5, 1, 0.8)
    // gives 2, 1, 1.25, then 1, 0.5, 0.625.
    for (uint32 i = 0; i < 3; ++i) g[i] = neutral[1] / neutral[i];
    const real64 largest = std::max({g[0], g[1], g[2]});
    for (real64& x : g) x /= largest;
    AppendStage_Diagonal(pipe, g);
  }
  AppendStage_1dTable(host, pipe, wz_function_log_encode(), 3);
  AppendStage_Moire(pipe, levelScale, std::move(masks));
  AppendStage_1dTable(host, pipe, wz_function_log_decode(), 3);
  if (three) {
    // Has to follow the log decoding, since the gains were applied to values not yet encoded.
    const real64 inverse[3] = {1.0 / g[0], 1.0 / g[1], 1.0 / g[2]};
    AppendStage_Diagonal(pipe, inverse);
  }
  return true;
}
