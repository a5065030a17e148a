/*
 * Blends pixels of an already scaled image towards a fixed fill according to how far their source
 * positions lie outside the reference rectangle. AppendStage_WarpMask first tests whether the
 * transform uncovers anything, and adds the stage only if it does. For each tile, Process_16 takes
 * the stage's pixels back to the transform's destination space with the inverse matrix, maps them
 * on to source positions, and turns these into a coverage that weights the blend.
 */
#include "raw/stages/wz_stage_warp_mask.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_crop_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_stage_scratch.h"

namespace {

const char* const kWarpMaskScratch = "wz_stage_warp_mask";

// The warp interface as the crop's coverage test sees it.
class warp_mask_crop_warp final : public wz_crop_warp {
 public:
  // Keeps only a reference, so the transform must outlive the adapter.
  explicit warp_mask_crop_warp(const wz_warp_transform& transform) : fTransform(transform) {}
  dng_point_real64 DstToSrc(const dng_point_real64& dst) const override { return fTransform.DstToSrc(dst); }

 private:
  const wz_warp_transform& fTransform;
};

// Coverage 1 inside the image, falling to 0 one pixel outside; NaN counts
// as uncovered.
real32 WarpMaskCoverage(real32 sv, real32 sh, const dng_int_rect& b) {
  // Each gap is the distance beyond the first or last pixel centre, and is zero or negative
  // inside. For columns 0 to 99, a position of 99.25 has a gap of 0.25 and coverage 0.75, and at
  // 100 coverage reaches 0. The two directions multiply, so 0.75 and 0.5 give 0.375 near a corner.
  const real32 gh = std::max(real32(b.l) - sh, sh - real32(b.r - 1));
  const real32 gv = std::max(real32(b.t) - sv, sv - real32(b.b - 1));
  // The test is negated so that NaN, which fails every comparison, comes out as 0.
  auto pin = [](real32 x) { return !(x > 0.0f) ? 0.0f : std::min(x, 1.0f); };
  return pin(1.0f - gh) * pin(1.0f - gv);
}

}  // namespace

wz_stage_warp_mask::wz_stage_warp_mask(std::unique_ptr<wz_warp_transform> transform, const dng_int_rect& reference,
                                       const dng_matrix& matrix)
    : fTransform(std::move(transform)), fBounds(reference) {
  if (!fTransform) dng_throw_program_error("warp mask without a transform");
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 3;
  // The matrix leads from the transform's destination pixels to the stage's pixels, while
  // Process_16 needs the way back. Only the first two rows of the inverse are kept, with no
  // division by a third, so the matrix must be affine. For a scale of one half, stage pixel (10,
  // 20) goes back to (20, 40).
  const dng_matrix inverse = dng_matrix_invert(matrix);
  for (uint32 i = 0; i < 3; ++i) {
    fMaskMatrix[i] = real32(inverse[0][i]);
    fMaskMatrix[3 + i] = real32(inverse[1][i]);
  }
}

void wz_stage_warp_mask::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                 dng_memory_allocator&, dng_abort_sniffer*) {
  const uint64 bytes = wz_pipe_buffer_32::BytesNeeded(tileSize, 2);
  // The size is kept in 32 bits, so a larger one has to fail here rather than wrap.
  if (bytes > 0xFFFFFF00ull) dng_throw_memory_full();
  fScratchBytes = uint32(bytes);
  pipe.ReserveScratch(fScratchBytes, kWarpMaskScratch);
}

void wz_stage_warp_mask::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                    const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  if (b.fPlanes < 3) dng_throw_program_error("warp mask on fewer than three planes");
  dng_pixel_buffer c = ScratchPlanes(pipe, threadIndex, area, 2, ttFloat, kWarpMaskScratch);
  real32* cv = c.DirtyPixel_T<real32>(area.t, area.l, 0);
  real32* ch = c.DirtyPixel_T<real32>(area.t, area.l, 1);
  const real32* m = fMaskMatrix;
  for (int32 v = area.t; v < area.b; ++v) {
    real32* rv = cv + ptrdiff_t(v - area.t) * c.fRowStep;
    real32* rh = ch + ptrdiff_t(v - area.t) * c.fRowStep;
    const real32 fv = real32(v);
    for (int32 h = area.l; h < area.r; ++h) {
      const real32 fh = real32(h);
      rv[h - area.l] = m[0] * fv + m[2] + m[1] * fh;
      rh[h - area.l] = m[3] * fv + m[5] + m[4] * fh;
    }
  }
  // The mapping works in place: the scratch planes hold destination positions before this call and
  // source positions after it.
  fTransform->MapBuffer(cv, ch, area.Height(), area.Width(), c.fRowStep, -1);
  for (int32 v = area.t; v < area.b; ++v) {
    const real32* rv = cv + ptrdiff_t(v - area.t) * c.fRowStep;
    const real32* rh = ch + ptrdiff_t(v - area.t) * c.fRowStep;
    int16* p[3] = {b.DirtyPixel_T<int16>(v, area.l, 0), b.DirtyPixel_T<int16>(v, area.l, 1),
                   b.DirtyPixel_T<int16>(v, area.l, 2)};
    for (int32 h = 0; h < int32(area.Width()); ++h) {
      const real32 k = WarpMaskCoverage(rv[h], rh[h], fBounds);
      // Fully covered pixels are skipped, so they keep their exact values without a trip through
      // the rounding below.
      if (k >= 1.0f) continue;
      if (k <= 0.0f) {
        for (int16* plane : p) plane[ptrdiff_t(h) * b.fColStep] = kWZWarpMaskFill;
        continue;
      }
      // The weight has 13 fractional bits, and adding 4096 before the shift rounds the blend. At
      // coverage 0.5 the weight is 4096, and a sample of 0 becomes 12288 - 24576 = -12288, halfway
      // to the fill. The largest product, 8192 x 57343, still fits in int32.
      const int32 o = int32(k * 8192.0f + 0.5f);
      for (int16* plane : p) {
        int16& s = plane[ptrdiff_t(h) * b.fColStep];
        s = int16(((o * (int32(s) - kWZWarpMaskFill) + 4096) >> 13) + kWZWarpMaskFill);
      }
    }
  }
}

bool AppendStage_WarpMask(dng_host& host, wz_pipe& pipe, std::unique_ptr<wz_warp_transform> transform,
                          const dng_int_rect& maskArea, const dng_int_rect& reference, const dng_matrix& matrix,
                          const dng_int_point& size) {
  if (!transform || !transform->MayUncoverBorder()) return false;
  // The unit square onto the stage's pixels, back to the transform's
  // destination pixels, then normalised over the reference rectangle.
  const dng_matrix_3by3 f(size.v, 0, 0, 0, size.h, 0, 0, 0, 1);
  const dng_matrix_3by3 rn(real64(reference.Height()), 0, reference.t, 0, real64(reference.Width()), reference.l, 0, 0,
                           1);
  // Read from right to left: a unit square point is scaled to the stage's pixels, taken back
  // through the matrix, then normalised. With size (50, 100), a half-scale matrix and a 100 x 200
  // reference at the origin, (0.5, 0.5) becomes (25, 50), then (50, 100), then (0.5, 0.5) again.
  const dng_matrix n = dng_matrix_multiply(dng_matrix_invert(rn), dng_matrix_multiply(dng_matrix_invert(matrix), f));
  const warp_mask_crop_warp warp(*transform);
  if (wz_crop_covered(&warp, dng_matrix_3by3(n), size)) return false;
  // Coverage reaches 0 only a full pixel outside the reference, so the transform is given a
  // rectangle with room beyond that edge. The stage itself gets the ungrown reference, because the
  // fade must start at the true image border.
  dng_int_rect grown = reference;
  grown.t -= 8;
  grown.l -= 8;
  grown.b += 8;
  grown.r += 8;
  transform->Initialize(host, grown, GrowByHalf(reference), maskArea, maskArea, reference, reference, false);
  pipe.AppendStage(new wz_stage_warp_mask(std::move(transform), reference, matrix), true);
  return true;
}
