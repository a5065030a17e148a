/*
 * Sharpens signed 16-bit tiles in place with three stages: one on the luminance in plane 0, one on
 * RGB with optional local corrections, and one on RGB for output. Each append function asks for a
 * plan and appends nothing without one. SrcArea then widens the tile by the border, Prepare
 * reserves scratch for that size, and Process_16 takes it under the same name. Each blur uses up
 * some margin, so early steps cover wider rectangles than later ones. The RGB stages work on
 * gamma-encoded values and decode only the tile at the end.
 */
#include "raw/stages/wz_stage_sharpen.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_stage_scratch.h"

namespace {

// Reserving and acquiring must use the same name, so each stage keeps its own constant.
constexpr const char* kSharpen2Scratch = "wz_stage_sharpen_2";
constexpr const char* kOutputScratch = "wz_stage_output_sharpen";
constexpr const char* kSharpen3Scratch = "wz_stage_sharpen_3";
// Plane 0 holds the encoded luma, 1 the deblurred estimate, 2 the fine detail, 3 the main blur, 4
// is work space, 5 and 6 hold local extremes and 7 the edge mask. Planes 2, 5 and 6 serve the edge
// mask first and are then refilled.
constexpr uint32 kSharpen3Planes = 8;
// With local corrections: planes 8..10 hold the disc-blurred RGB.
constexpr uint32 kSharpen3LocalPlanes = 11;
constexpr const char* kSharpen3Local = "wz_stage_sharpen_3_local";

// The four deblur passes over the scratch planes: plane 1 starts as plane
// 0; each pass gives up the main kernel's reach, blurs plane 1 into plane 3
// and lets `step` (the pass's rectangle and index) update plane 1.
template <class Step>
void DeblurPasses(dng_pixel_buffer& s, const dng_int_rect& a, const wz_kernel16& main, Step step) {
  for (int32 row = a.t; row < a.b; ++row)
    std::copy_n(s.ConstPixel_T<int16>(row, a.l, 0), a.Width(), s.DirtyPixel_T<int16>(row, a.l, 1));
  dng_int_rect pass = a;
  const int32 r = int32(main.radius);
  for (uint32 q = 0; q < 4; ++q) {
    // Plane 1 is up to date only inside the previous pass's rectangle, so the next blur has to
    // stay r further in. With r = 3 and a margin of 13 the passes keep margins of 10, 7, 4 and 1;
    // a margin below 4r would leave the tile's edge without its last updates.
    pass = dng_int_rect(pass.t + r, pass.l + r, pass.b - r, pass.r - r);
    BlurPlane16(s, 1, s, 4, s, 3, pass, main.radius, main.taps);
    step(pass, q);
  }
}

// Planes 8..10 of s over the tile: the encoded RGB of x where the local
// value is at least -0.5, else its mean over a disc of radius reach sqrt(1 -
// 2^(v + 0.5)).
void DiscAverageRGB16(const dng_pixel_buffer& x, dng_pixel_buffer& s, const dng_pixel_buffer& local,
                      const dng_int_rect& tile, real64 reach) {
  // Reads x up to the disc's radius outside the tile, so the margin must be encoded like the tile
  // itself, and x must not have been sharpened yet.
  for (int32 row = tile.t; row < tile.b; ++row) {
    const real32* v = local.ConstPixel_T<real32>(row, tile.l, 0);
    for (int32 col = tile.l; col < tile.r; ++col) {
      const real32 value = v[col - tile.l];
      // Copying here keeps the planes complete. Just below -0.5 the radius starts near 0, so there
      // is no jump between copied and averaged pixels.
      if (value >= -0.5f) {
        for (uint32 c = 0; c < 3; ++c) *s.DirtyPixel_T<int16>(row, col, 8 + c) = *x.ConstPixel_T<int16>(row, col, c);
        continue;
      }
      // The factor is the square root of 2, the 2^0.5 of the formula. For a value of -1 and a
      // reach of 4 the radius is 4 x sqrt(1 - 0.7071), about 2.16.
      const real64 r = reach * std::sqrt(std::clamp(1.0 - fast_exp2(value) * 1.4142135623730951, 0.0, 1.0));
      const int32 n = int32(std::ceil(r));
      // The squared radius with 20 fractional bits, so the disc test compares integers. A radius
      // of 2.16 gives about 4.69 and takes the 13 offsets whose squared distance is at most 4.
      const int64 r2 = std::llround(r * r * 1048576.0);
      int64 sums[3] = {};
      int64 count = 0;
      for (int32 dy = -n; dy <= n; ++dy)
        for (int32 dx = -n; dx <= n; ++dx) {
          if ((int64(dy * dy + dx * dx) << 20) > r2) continue;
          for (uint32 c = 0; c < 3; ++c) sums[c] += *x.ConstPixel_T<int16>(row + dy, col + dx, c);
          ++count;
        }
      for (uint32 c = 0; c < 3; ++c) {
        // The centre passes the test for any radius, so a tiny disc returns the pixel itself.
        const real64 mean = real64(sums[c]) / real64(std::max<int64>(count, 1));
        *s.DirtyPixel_T<int16>(row, col, 8 + c) = int16(std::clamp<real64>(std::round(mean), -32768.0, 32767.0));
      }
    }
  }
}

// Entry u belongs to the sample u - 32768, so x runs from 0 at the lowest sample to 1 at the
// highest. The result is pinned to 0..1 before it becomes a sample again.
std::vector<int16> SignedTable16(const dng_1d_function& f, bool inverse) {
  std::vector<int16> table(65536);
  for (uint32 u = 0; u < 65536; ++u) {
    const real64 x = u / 65535.0;
    table[u] = RealToSample16(std::clamp(inverse ? f.EvaluateInverse(x) : f.Evaluate(x), 0.0, 1.0));
  }
  return table;
}

// Works in place, so mapping an area twice encodes it twice; callers map each area once each way.
// The offset of 32768 turns the samples -32768..32767 into the indices 0..65535, which keeps each
// lookup inside the table.
void MapPlane16(dng_pixel_buffer& b, uint32 plane, const dng_int_rect& area, const std::vector<int16>& table) {
  for (int32 row = area.t; row < area.b; ++row) {
    int16* p = b.DirtyPixel_T<int16>(row, area.l, plane);
    for (uint32 c = 0; c < area.Width(); ++c) p[c] = table[uint32(int32(p[c]) + 32768)];
  }
}

}  // namespace

wz_stage_sharpen_2::wz_stage_sharpen_2(uint32 planes, const wz_sharpen2_plan& plan) : fPlan(plan) {
  if (planes < 1) dng_throw_program_error("the luminance sharpen needs a plane");
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = planes;
}

dng_int_rect wz_stage_sharpen_2::SrcArea(const dng_int_rect& dstArea) { return GrowRect(dstArea, fPlan.border); }

void wz_stage_sharpen_2::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record*) {
  // A changed source pixel alters results as far away as the filter reads, so the growth mirrors
  // SrcArea.
  for (dng_int_rect& a : areas) a = GrowRect(a, fPlan.border);
}

void wz_stage_sharpen_2::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                 dng_memory_allocator&, dng_abort_sniffer*) {
  // Only the size matters here, so the tile is placed at the origin. The scratch has to cover the
  // grown tile, because the intermediate planes need the margin too.
  const dng_int_rect tile(0, 0, tileSize.v, tileSize.h);
  pipe.ReserveScratch(ScratchPlanesBytes(SrcArea(tile).Size(), WorkPlanes(), ttSShort), kSharpen2Scratch);
}

// Builds the optional edge mask, then the blurs and local extremes, and combines them at the end.
// Plane 0 of the buffer is overwritten only in that last loop, since the blurs read its original
// values in and around the tile.
void wz_stage_sharpen_2::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                    const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("the luminance sharpen works on signed samples");
  dng_pixel_buffer& y = buffer.fBuffer;
  dng_pixel_buffer s = ScratchPlanes(pipe, threadIndex, SrcArea(tile), WorkPlanes(), ttSShort, kSharpen2Scratch);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const wz_sharpen2_plan& p = fPlan;

  if (p.useEdgeMask) {
    // The rectangles are worked out backwards from the tile. With radii of 2 for the second blur,
    // 1 for the dilation and 1 for the extremes, they keep margins of 2, 3 and 4, and the first
    // blur reads its own radius beyond the last.
    const dng_int_rect a2 = GrowRect(tile, p.edge2.radius);
    const dng_int_rect a1 = GrowRect(a2, p.edgeDilateRadius);
    const dng_int_rect a0 = GrowRect(a1, p.edgeMinMaxRadius);
    BlurPlane16(y, 0, s, 0, s, 1, a0, p.edge1.radius, p.edge1.taps);
    MinMaxPlane16(s, 1, s, 0, s, 5, 6, a1, p.edgeMinMaxRadius);
    // Planes 5 and 6 come in as the local extremes, and plane 6 leaves as the contrast between
    // them after the gain.
    for (int32 row = a1.t; row < a1.b; ++row)
      k.ApplyContrastCurveS16(s.ConstPixel_T<int16>(row, a1.l, 5), s.DirtyPixel_T<int16>(row, a1.l, 6), a1.Width(),
                              p.edgeGain);
    // A thin line's mask reaches its flanks before the second blur.
    MaxPlane16(s, 6, s, 0, s, 6, a2, p.edgeDilateRadius);
    // The finished mask goes to plane 5, whose extreme is no longer needed.
    BlurPlane16(s, 6, s, 0, s, 5, tile, p.edge2.radius, p.edge2.taps);
  }
  if (p.mode != wz_sharpen_preview_masking) {
    // Plane 1 held the first blur of the edge mask and is reused here, so the mask must be
    // complete by now. The small blur is wider than the tile because the extremes are searched
    // around each pixel.
    BlurPlane16(y, 0, s, 0, s, 1, GrowRect(tile, p.minMaxRadius), p.small.radius, p.small.taps);
    MinMaxPlane16(s, 1, s, 0, s, 3, 4, tile, p.minMaxRadius);
    BlurPlane16(y, 0, s, 0, s, 2, tile, p.large.radius, p.large.taps);
  }
  const uint32 maskPlane = p.useEdgeMask ? 5 : 0;
  for (int32 row = tile.t; row < tile.b; ++row) {
    int16* lum = y.DirtyPixel_T<int16>(row, tile.l, 0);
    k.SharpenLightnessS16(lum, s.ConstPixel_T<int16>(row, tile.l, 1), s.ConstPixel_T<int16>(row, tile.l, 2),
                          s.ConstPixel_T<int16>(row, tile.l, 3), s.ConstPixel_T<int16>(row, tile.l, 4),
                          s.ConstPixel_T<int16>(row, tile.l, maskPlane), lum, tile.Width(), p.kernelParams, p.mode);
  }
  // A preview shows plane 0 alone, so the other planes are cleared to 0.
  if (p.mode != wz_sharpen_preview_none)
    for (uint32 plane = 1; plane < fDstPlanes; ++plane)
      for (int32 row = tile.t; row < tile.b; ++row) {
        int16* c = y.DirtyPixel_T<int16>(row, tile.l, plane);
        std::fill(c, c + tile.Width(), int16(0));
      }
}

// Returns false, with the pipe unchanged, when the settings give no plan.
bool AppendStage_Sharpen2(dng_host&, wz_pipe& pipe, uint32 planes, const wz_params& params, real64 baseline) {
  const std::optional<wz_sharpen2_plan> plan = PlanSharpen2(params, baseline);
  if (!plan) return false;
  pipe.AppendStage(std::make_unique<wz_stage_sharpen_2>(planes, *plan).release(), true);
  return true;
}

// Both tables come from the same function, one through its inverse, so decoding undoes the
// encoding up to rounding. They are built once here and only read by the tiles.
wz_stage_sharpen_3::wz_stage_sharpen_3(const wz_sharpen3_plan& plan, std::optional<wz_local_correction_masks> masks)
    : fPlan(plan),
      fEncode(SignedTable16(dng_function_GammaEncode_1_8::Get(), false)),
      fDecode(SignedTable16(dng_function_GammaEncode_1_8::Get(), true)),
      fMasks(std::move(masks)) {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

dng_int_rect wz_stage_sharpen_3::SrcArea(const dng_int_rect& dstArea) { return GrowRect(dstArea, fPlan.border); }

void wz_stage_sharpen_3::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  for (dng_int_rect& a : areas) a = GrowRect(a, fPlan.border);
  // Without masks a change of the local corrections cannot alter this stage's result.
  if (fMasks) wz_add_changed_local_areas(areas, change);
}

void wz_stage_sharpen_3::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                 dng_memory_allocator&, dng_abort_sniffer*) {
  SqrtEncodingTable();
  const dng_int_rect tile(0, 0, tileSize.v, tileSize.h);
  pipe.ReserveScratch(
      ScratchPlanesBytes(SrcArea(tile).Size(), fMasks ? kSharpen3LocalPlanes : kSharpen3Planes, ttSShort),
      kSharpen3Scratch);
  // The mask values are needed over the margin as well, because the deblur passes scale their
  // steps there.
  if (fMasks) pipe.ReserveScratch(wz_mask_scratch::Bytes(SrcArea(tile).Size(), 1), kSharpen3Local);
}

// Takes the luma, encodes everything, builds the edge mask and then follows one of three ways: the
// mask preview, the local corrections, or uniform sharpening with the radius preview inside it.
// All of them leave encoded values in the tile, which are decoded together at the end.
void wz_stage_sharpen_3::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                    const dng_int_rect& tile) {
  const wz_sharpen3_plan& p = fPlan;
  if (tile.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("the RGB sharpen works on signed samples");
  const dng_int_rect a = SrcArea(tile);
  const bool preview = p.mode != wz_sharpen_preview_none;
  // Local values only outside the previews, and only where they are not
  // all 0.
  std::optional<wz_mask_scratch> local;
  if (fMasks && !preview) {
    local.emplace(pipe, threadIndex, a, 1, kSharpen3Local);
    // A false result drops the local buffer, so the tile takes the uniform path below.
    if (!fMasks->MaskPlane(local->buffer, 0, a, wz_local_sharpness, pipe.ThreadSniffer(threadIndex))) local.reset();
  }
  // Has to come before the encoding: a tile with nothing to do keeps its exact samples instead of
  // being rounded through two tables.
  if (p.amount == 0.0 && !preview && !local) return;
  dng_pixel_buffer& x = buffer.fBuffer;
  dng_pixel_buffer s =
      ScratchPlanes(pipe, threadIndex, a, fMasks ? kSharpen3LocalPlanes : kSharpen3Planes, ttSShort, kSharpen3Scratch);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const uint32 w = tile.Width();
  auto rgb = [&](int32 row, uint32 c) { return x.DirtyPixel_T<int16>(row, tile.l, c); };
  auto plane = [&](int32 row, uint32 c) { return s.DirtyPixel_T<int16>(row, tile.l, c); };

  // The luma is taken from the samples before they are encoded and gets its own encoding
  // afterwards; swapping these steps would give a different luma.
  for (int32 row = a.t; row < a.b; ++row) {
    const int16* r = x.ConstPixel_T<int16>(row, a.l, 0);
    const int16* g = x.ConstPixel_T<int16>(row, a.l, 1);
    int16* l = s.DirtyPixel_T<int16>(row, a.l, 0);
    for (uint32 i = 0; i < a.Width(); ++i) l[i] = SharpenLumaS16(r[i], g[i]);
  }
  // The margin is encoded too, as the disc average reads it. Only the tile is decoded later, so
  // the margin of the buffer stays encoded.
  for (uint32 c = 0; c < 3; ++c) MapPlane16(x, c, a, fEncode);
  MapPlane16(s, 0, a, fEncode);

  if (p.useEdgeMask) {
    // The second blur needs its radius around the tile, and the extremes need theirs around that,
    // so the first blur covers the widest rectangle.
    const dng_int_rect e2 = GrowRect(tile, p.edge2.radius);
    const dng_int_rect e1 = GrowRect(e2, p.edgeMinMaxRadius);
    BlurPlane16(s, 0, s, 4, s, 2, e1, p.edge1.radius, p.edge1.taps);
    MinMaxPlane16(s, 2, s, 4, s, 5, 6, e2, p.edgeMinMaxRadius);
    const real32 gain = real32(p.edgeGain * p.edgeNorm1 * p.edgeNorm2);
    for (int32 row = e2.t; row < e2.b; ++row)
      k.ApplyContrastCurveS16(s.ConstPixel_T<int16>(row, e2.l, 5), s.DirtyPixel_T<int16>(row, e2.l, 6), e2.Width(),
                              gain);
    BlurPlane16(s, 6, s, 4, s, 7, tile, p.edge2.radius, p.edge2.taps);
  } else {
    // Without an edge mask the highest sample stands for a full mask, so the later steps need no
    // separate case.
    for (int32 row = tile.t; row < tile.b; ++row) std::fill(plane(row, 7), plane(row, 7) + w, int16(0x7FFF));
  }

  if (p.mode == wz_sharpen_preview_masking) {
    for (int32 row = tile.t; row < tile.b; ++row)
      for (uint32 i = 0; i < w; ++i) {
        const real32 m = SampleToReal16(plane(row, 7)[i]);
        // Lifts the mask to its floor: with a floor of 0.2, a mask of 0 shows as 0.2, 0.5 as 0.6,
        // and 1 stays 1.
        const int16 v = RealToSample16(m + (1.0f - m) * p.maskFloor);
        for (uint32 c = 0; c < 3; ++c) rgb(row, c)[i] = v;
      }
  } else if (local) {
    ProcessLocal(x, s, local->buffer, tile);
  } else {
    const real32 amount = real32(p.effectiveAmount);
    // The passes use a quarter, a third, a half and then all of the amount: 1.2 gives steps of
    // 0.3, 0.4, 0.6 and 1.2.
    DeblurPasses(s, a, p.main, [&](const dng_int_rect& pass, uint32 q) {
      for (int32 row = pass.t; row < pass.b; ++row)
        k.AddScaledDifferenceS16(s.ConstPixel_T<int16>(row, pass.l, 0), s.DirtyPixel_T<int16>(row, pass.l, 1),
                                 s.ConstPixel_T<int16>(row, pass.l, 3), pass.Width(), amount / real32(4 - q));
    });
    // One pixel wider than the tile, for the extremes of radius 1 on the next line.
    BlurPlane16(s, 0, s, 4, s, 2, GrowRect(tile, 1), p.detailKernel.radius, p.detailKernel.taps);
    MinMaxPlane16(s, 2, s, 4, s, 5, 6, tile, 1);
    // Plane 3 still holds the blur of the last deblurred estimate. It is replaced by the blur of
    // the untouched luma, so this must follow the passes.
    BlurPlane16(s, 0, s, 4, s, 3, tile, p.main.radius, p.main.taps);
    for (int32 row = tile.t; row < tile.b; ++row) {
      k.AddScaledDifferenceS16(plane(row, 0), plane(row, 2), plane(row, 3), w, amount);
      if (p.mode == wz_sharpen_preview_radius) {
        for (uint32 i = 0; i < w; ++i) {
          // Flat areas show as 0.7. A difference of 0.05 gives 0.96 and one of -0.1 gives 0.18;
          // beyond about 0.058 and -0.135 the preview is pinned to white and black.
          const real32 d = SampleToReal16(plane(row, 0)[i]) - SampleToReal16(plane(row, 3)[i]);
          const int16 v = RealToSample16(std::clamp(d * 5.2f + 0.7f, 0.0f, 1.0f));
          for (uint32 c = 0; c < 3; ++c) rgb(row, c)[i] = v;
        }
      } else {
        k.SharpenDetailS16(rgb(row, 0), rgb(row, 1), rgb(row, 2), plane(row, 0), plane(row, 1), plane(row, 2),
                           plane(row, 5), plane(row, 6), plane(row, 7), w, p.combine);
      }
    }
  }
  for (uint32 c = 0; c < 3; ++c) MapPlane16(x, c, tile, fDecode);
  // Runs after the decoding, so this luma is formed from the same kind of values as the one at the
  // start.
  if (p.mode == wz_sharpen_preview_amount)
    for (int32 row = tile.t; row < tile.b; ++row)
      for (uint32 i = 0; i < w; ++i) {
        const int16 v = SharpenLumaS16(rgb(row, 0)[i], rgb(row, 1)[i]);
        for (uint32 c = 0; c < 3; ++c) rgb(row, c)[i] = v;
      }
}

// The same steps as the uniform path, written out per pixel because the amount changes with the
// local value. Expects x encoded over the whole margin, the luma in plane 0 and the edge mask in
// plane 7, and leaves encoded RGB in the tile.
void wz_stage_sharpen_3::ProcessLocal(dng_pixel_buffer& x, dng_pixel_buffer& s, const dng_pixel_buffer& local,
                                      const dng_int_rect& tile) const {
  const wz_sharpen3_plan& p = fPlan;
  const dng_int_rect a = GrowRect(tile, p.border);
  const real32 amount = real32(p.effectiveAmount);
  const real32 baseline = real32(p.baseline * 5.2);
  // Positive local values add to the amount, up to the baseline's gain.
  const auto localAmount = [&](real32 v) { return v > 0.0f ? amount + (1.0f - fast_exp2(-v)) * baseline : amount; };
  const auto pin = [](real32 v) { return std::clamp(v, 0.0f, 1.0f); };
  const auto real = [&](int32 row, int32 col, uint32 plane) {
    return SampleToReal16(*s.ConstPixel_T<int16>(row, col, plane));
  };
  const auto value = [&](int32 row, int32 col) { return *local.ConstPixel_T<real32>(row, col, 0); };
  const bool blurred = p.blurReach > 0.0;
  // Must precede the last loop, which overwrites x while the discs still need their neighbours'
  // original values.
  if (blurred) DiscAverageRGB16(x, s, local, tile, p.blurReach);

  DeblurPasses(s, a, p.main, [&](const dng_int_rect& pass, uint32 q) {
    for (int32 row = pass.t; row < pass.b; ++row)
      for (int32 col = pass.l; col < pass.r; ++col) {
        const real32 y1 = real(row, col, 1);
        // Each pass starts again from plane 0 and adds what the current estimate loses in the
        // blur, so the passes refine one estimate instead of piling up. For a luma of 0.40, an
        // estimate of 0.45, its blur of 0.43 and an amount of 1.2, the first pass gives 0.40 +
        // 0.02 x 1.2 / 4 = 0.406.
        const real32 step = (y1 - real(row, col, 3)) * localAmount(value(row, col)) / real32(4 - q);
        *s.DirtyPixel_T<int16>(row, col, 1) = RealToSample16(pin(real(row, col, 0) + step));
      }
  });
  BlurPlane16(s, 0, s, 4, s, 2, GrowRect(tile, 1), p.detailKernel.radius, p.detailKernel.taps);
  MinMaxPlane16(s, 2, s, 4, s, 5, 6, tile, 1);
  BlurPlane16(s, 0, s, 4, s, 3, tile, p.main.radius, p.main.taps);
  for (int32 row = tile.t; row < tile.b; ++row)
    for (int32 col = tile.l; col < tile.r; ++col) {
      const real32 y0 = real(row, col, 0);
      // The difference of the fine and the main blur is a band of detail; scaled and added to the
      // luma it replaces plane 2, which the combination reads next.
      const real32 detail = (real(row, col, 2) - real(row, col, 3)) * localAmount(value(row, col));
      *s.DirtyPixel_T<int16>(row, col, 2) = RealToSample16(pin(y0 + detail));
    }

  for (int32 row = tile.t; row < tile.b; ++row)
    for (int32 col = tile.l; col < tile.r; ++col) {
      // Without sharpness a pixel the correction does not sharpen or blur
      // stays: the halo limit alone would move it, and only in tiles that
      // meet a correction.
      const real32 v = value(row, col);
      if (amount == 0.0f && v <= 0.0f && v > -0.5f) continue;
      const wz_sharpen_pixel px{real(row, col, 0), real(row, col, 1), real(row, col, 2),
                                real(row, col, 5), real(row, col, 6), real(row, col, 7)};
      real32 rgb[3];
      for (uint32 c = 0; c < 3; ++c) rgb[c] = SampleToReal16(*x.ConstPixel_T<int16>(row, col, c));
      // When the combination returns false, the pixel takes its disc average if the plan has a
      // blur reach, and otherwise keeps its encoded source value.
      if (SharpenCombinePixel(px, v, baseline, p.combine, real32(p.haloGain), rgb)) {
        for (uint32 c = 0; c < 3; ++c) *x.DirtyPixel_T<int16>(row, col, c) = RealToSample16(rgb[c]);
      } else if (blurred) {
        for (uint32 c = 0; c < 3; ++c) *x.DirtyPixel_T<int16>(row, col, c) = *s.ConstPixel_T<int16>(row, col, 8 + c);
      }
    }
}

bool AppendStage_Sharpen3(dng_host&, wz_pipe& pipe, const wz_params& params, real64 baseline, real64 levelScale,
                          bool fullResolution, real64 renderScale, const wz_local_correction_masks* masks) {
  const std::optional<wz_sharpen3_plan> plan = PlanSharpen3(params, baseline, levelScale, fullResolution, renderScale);
  if (!plan) return false;
  std::optional<wz_local_correction_masks> local;
  // Masks are copied only if they set sharpness; otherwise the stage does without the extra planes
  // and the mask scratch.
  if (masks && masks->Sets(wz_local_sharpness)) local = *masks;
  pipe.AppendStage(std::make_unique<wz_stage_sharpen_3>(*plan, std::move(local)).release(), true);
  return true;
}

// The second blur runs on the result of the first step, so the two radii add up: 3 and 2 need a
// border of 5.
wz_stage_output_sharpen::wz_stage_output_sharpen(const wz_output_sharpen_plan& plan)
    : fPlan(plan),
      fBorder(plan.fKernel1.radius + plan.fKernel2.radius),
      fEncode(SignedTable16(dng_function_GammaEncode_1_8::Get(), false)),
      fDecode(SignedTable16(dng_function_GammaEncode_1_8::Get(), true)) {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

dng_int_rect wz_stage_output_sharpen::SrcArea(const dng_int_rect& dstArea) { return GrowRect(dstArea, fBorder); }

void wz_stage_output_sharpen::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record*) {
  for (dng_int_rect& a : areas) a = GrowRect(a, fBorder);
}

void wz_stage_output_sharpen::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                      dng_memory_allocator&, dng_abort_sniffer*) {
  const dng_int_rect tile(0, 0, tileSize.v, tileSize.h);
  // Planes 0 to 2 hold the first step's result, 3 to 5 its second blur, and 6 is work space.
  pipe.ReserveScratch(ScratchPlanesBytes(SrcArea(tile).Size(), 7, ttSShort), kOutputScratch);
}

// Sharpens twice: first each pixel against its blur, then that result against a blur of its own,
// blended into the tile.
void wz_stage_output_sharpen::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                         const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("the output sharpen works on signed samples");
  dng_pixel_buffer& x = buffer.fBuffer;
  const dng_int_rect a = SrcArea(tile);
  dng_pixel_buffer s = ScratchPlanes(pipe, threadIndex, a, 7, ttSShort, kOutputScratch);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const wz_kernel16& k1 = fPlan.fKernel1;
  const wz_kernel16& k2 = fPlan.fKernel2;
  // The first step has to be ready a second radius beyond the tile, for the blur that follows it.
  const dng_int_rect inner = GrowRect(tile, k2.radius);
  for (uint32 c = 0; c < 3; ++c) {
    MapPlane16(x, c, a, fEncode);
    BlurPlane16(x, c, s, 6, s, c, inner, k1.radius, k1.taps);
  }
  // The first step replaces each blur by its result.
  for (int32 row = inner.t; row < inner.b; ++row) {
    int16* o[3];
    for (uint32 c = 0; c < 3; ++c) o[c] = s.DirtyPixel_T<int16>(row, inner.l, c);
    // Takes the three channels together, which is why all of them are encoded and blurred before
    // this loop starts.
    k.SharpenRGBS16(x.ConstPixel_T<int16>(row, inner.l, 0), x.ConstPixel_T<int16>(row, inner.l, 1),
                    x.ConstPixel_T<int16>(row, inner.l, 2), o[0], o[1], o[2], o[0], o[1], o[2], inner.Width(),
                    fPlan.fAmount1, fPlan.fThreshold, fPlan.fBlend);
  }
  for (uint32 c = 0; c < 3; ++c) {
    // Blurs the first step's result, not the source; the blend then takes the encoded source, that
    // result and its blur.
    BlurPlane16(s, c, s, 6, s, c + 3, tile, k2.radius, k2.taps);
    for (int32 row = tile.t; row < tile.b; ++row)
      k.BlendOverlayDetailS16(x.DirtyPixel_T<int16>(row, tile.l, c), s.ConstPixel_T<int16>(row, tile.l, c),
                              s.ConstPixel_T<int16>(row, tile.l, c + 3), tile.Width(), fPlan.fFinal);
    // Nothing reads this channel's encoded tile again, so it can be decoded before the next
    // channel is blended.
    MapPlane16(x, c, tile, fDecode);
  }
}

// Returns whether a stage was appended; a recipe without a plan leaves the pipe as it was.
bool AppendStage_OutputSharpen(dng_host&, wz_pipe& pipe, const wz_output_sharpen_recipe& recipe) {
  const std::optional<wz_output_sharpen_plan> plan = PlanOutputSharpen(recipe);
  if (!plan) return false;
  pipe.AppendStage(std::make_unique<wz_stage_output_sharpen>(*plan).release(), true);
  return true;
}
