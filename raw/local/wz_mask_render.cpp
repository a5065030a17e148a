/*
 * Draws paint and gradient masks into float planes and blends lists of them into one plane.
 * RenderMaskList has RenderMask draw a mask into the plane itself or into scratch, and blends from
 * scratch towards the mask's value; RenderMask hands on to RenderDabs or RenderGradient, which
 * work out the geometry and leave the pixel loops to the kernel table. One range buffer is shared
 * by the masks of a call and filled at the first dab that needs it. The constant tests mirror the
 * drawing rules without touching pixels, so the two have to change together.
 */
#include "raw/local/wz_mask_render.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_mask_gradient.h"
#include "raw/local/wz_mask_paint.h"

namespace {

// The kernels are given a row step but no column step, so columns must be adjacent. Plane numbers
// are absolute: fPlane 2 with fPlanes 3 admits planes 2 to 4.
void CheckFloatPlane(const dng_pixel_buffer& buffer, uint32 plane) {
  if (buffer.fPixelSize != 4 || buffer.fColStep != 1 || !buffer.fData || plane < buffer.fPlane ||
      plane >= buffer.fPlane + buffer.fPlanes)
    dng_throw_program_error("mask rendering needs a float plane with adjacent columns");
}

real32* PlaneAt(dng_pixel_buffer& buffer, int32 row, int32 col, uint32 plane) {
  return buffer.DirtyPixel_T<real32>(row, col, plane);
}

// The range planes over the buffer's area: up to three planes of the level
// image, edges repeated; 16-bit codes as code / 65535, float samples as
// they are.
void FillRangeBuffer(wz_range_buffer& holder, const dng_pixel_buffer& shape, const dng_image& image,
                     dng_memory_allocator& allocator) {
  const uint32 planes = std::min<uint32>(3, image.Planes());
  auto range = std::make_unique<wz_temp_pixel_buffer>(allocator, shape, planes);
  if (image.PixelType() == ttFloat) {
    image.Get(*range, dng_edge_repeat);
    holder = std::move(range);
    return;
  }
  dng_pixel_buffer codes;
  codes.fArea = shape.fArea;
  codes.fPlanes = planes;
  codes.fColStep = 1;
  // Rows are packed within a plane and planes follow one another: 100 by 50 pixels give a row step
  // of 100, a plane step of 5000 and, for three planes, 30000 bytes.
  codes.fRowStep = int32(shape.fArea.Width());
  codes.fPlaneStep = int32(uint64(shape.fArea.Width()) * shape.fArea.Height());
  codes.fPixelType = ttShort;
  codes.fPixelSize = 2;
  const std::unique_ptr<dng_memory_block> block =
      allocator.Allocate(dng_checked_multiply(dng_checked_multiply(uint64(codes.fPlaneStep), planes), 2));
  codes.fData = block->Buffer();
  image.Get(codes, dng_edge_repeat);
  for (uint32 p = 0; p < planes; ++p) {
    for (int32 r = shape.fArea.t; r < shape.fArea.b; ++r) {
      const uint16* s = codes.ConstPixel_T<uint16>(r, shape.fArea.l, p);
      real32* d = range->DirtyPixel_T<real32>(r, shape.fArea.l, p);
      for (uint32 c = 0; c < shape.fArea.Width(); ++c) d[c] = s[c] * (1.0f / 65535.0f);
    }
  }
  holder = std::move(range);
}

bool RenderGradient(const wz_mask_gradient& mask, const dng_int_rect& area, dng_pixel_buffer& buffer, uint32 plane,
                    const wz_local_render_context& context) {
  const wz_gradient_ramp ramp(mask, context);
  if (!ramp.valid || area.IsEmpty()) return false;
  // Taken at the outer edges b and r, one past the last pixel. The ramp is linear, so four
  // negative corners mean it is negative all over the area, and the corner differences give the
  // steps: 0.2 to 0.7 over 100 columns is 0.005 a column.
  const real64 g00 = ramp.At(area.t, area.l), g01 = ramp.At(area.t, area.r), g10 = ramp.At(area.b, area.l),
               g11 = ramp.At(area.b, area.r);
  if (g00 < 0.0 && g01 < 0.0 && g10 < 0.0 && g11 < 0.0) return false;
  gWZRawKernelTable.RenderGradientMask32(PlaneAt(buffer, area.t, area.l, plane), buffer.fRowStep, area.Height(),
                                         area.Width(), g00, (g01 - g00) / area.Width(), (g10 - g00) / area.Height(),
                                         0.0, 1.0);
  return true;
}

bool Intersects(const dng_int_rect& a, const dng_int_rect& b) { return dng_int_rect_intersection(a, b).NotEmpty(); }

}  // namespace

wz_gradient_ramp::wz_gradient_ramp(const wz_mask_gradient& mask, const wz_local_render_context& context) {
  if (mask.IsEmpty()) return;
  const dng_point_real64 z = context.MapPoint(mask.ZeroPoint()), u = context.MapPoint(mask.FullPoint());
  const dng_int_rect& b = context.Bounds();
  const real64 h = real64(b.b) - b.t, w = real64(b.r) - b.l;
  if (!(h > 0.0) || !(w > 0.0)) return;
  zeroV = z.v;
  zeroH = z.h;
  // Horizontal distances are scaled by a, and At projects a pixel onto the line from zero to full
  // in that scaled space. With a = 1, zero at h 0 and full at h 100 on one row, dh is 100 and n2
  // is 10000, so h 25 gives 100 * 25 / 10000 = 0.25.
  a = context.Aspect() * (h / w);
  dv = u.v - z.v;
  dh = (u.h - z.h) * a;
  n2 = dv * dv + dh * dh;
  // Points that map onto each other (or anywhere undefined) have no ramp.
  valid = n2 > 0.0 && std::isfinite(n2) && std::isfinite(zeroV) && std::isfinite(zeroH) && std::isfinite(a);
}

bool RenderDabs(const wz_mask_paint& mask, const dng_int_rect& area, dng_pixel_buffer& buffer, uint32 plane,
                const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator, size_t first, size_t count,
                bool eraseAlways) {
  CheckFloatPlane(buffer, plane);
  const std::vector<wz_paint_dab>& dabs = mask.Dabs();
  // Clamped by subtraction, since first + count could wrap for a huge count. With 10 dabs, first 8
  // and count 5 end at 10; a first past the list gives an empty loop.
  const size_t end = first >= dabs.size() ? first : first + std::min(count, dabs.size() - first);
  bool painted = false, drew = false;
  for (size_t i = first; i < end; ++i) {
    const wz_paint_dab& dab = dabs[i];
    if (dab.flow == 0.0f) continue;
    const wz_ellipse e = context.DabEllipse(dng_point_real64(dab.v, dab.h), dab.radius);
    if (!(e.RadiusV() > 0.0) || !(e.RadiusH() > 0.0)) continue;
    const dng_int_rect clip = dng_int_rect_intersection(e.IntBounds(), area);
    // painted is not set yet: a dab outside the area leaves nothing there for a later erasing dab
    // to remove.
    if (clip.IsEmpty()) continue;
    // The sign of the flow picks the target and its size the strength: 0.25 goes towards 1 with
    // amount 0.25, -0.25 towards 0 with amount 0.25.
    float target = 1.0f, amount = dab.flow;
    if (dab.flow < 0.0f) {
      if (!painted && !eraseAlways) continue;
      target = 0.0f;
      amount = -dab.flow;
    } else {
      painted = true;
    }
    drew = true;
    real32* dst = PlaneAt(buffer, clip.t, clip.l, plane);
    // Offset of the first clipped pixel from the dab's centre: clip.t 40 with a centre at 50.5
    // gives -10.5.
    const float rowOrigin = float(clip.t - e.CenterV()), colOrigin = float(clip.l - e.CenterH());
    // Without a source, or an image for this level, a range dab is drawn as a plain one.
    const dng_image* image = dab.range && rangeSource ? rangeSource->LevelImage(context.Level()) : nullptr;
    if (image) {
      const wz_range_mask_params range = rangeSource->RangeFor(dng_point_real64(dab.v, dab.h), dab.radius);
      // Filled for the whole buffer, not just this clip, so later dabs and masks can reuse it.
      // Only a null holder triggers the fill: the caller must pass an empty one when the area,
      // level or source changes.
      if (!rangeBuffer) FillRangeBuffer(rangeBuffer, buffer, *image, allocator);
      wz_temp_pixel_buffer& rb = *rangeBuffer;
      auto rangePlane = [&](uint32 p) -> const float* {
        return p < rb.fPlanes ? rb.ConstPixel_T<float>(clip.t, clip.l, p) : nullptr;
      };
      gWZRawKernelTable.RenderEllipseRangeMask32(
          target, amount, dst, buffer.fRowStep, &range, rangePlane(0), rangePlane(1), rangePlane(2), rb.fRowStep,
          float(e.RadiusV()), float(e.RadiusH()), dab.centerWeight, rowOrigin, colOrigin, clip.Height(), clip.Width());
    } else {
      gWZRawKernelTable.RenderEllipseMask32(target, amount, dst, buffer.fRowStep, float(e.RadiusV()),
                                            float(e.RadiusH()), dab.centerWeight, rowOrigin, colOrigin, clip.Height(),
                                            clip.Width());
    }
  }
  return drew;
}

bool RenderMask(const wz_mask& mask, const dng_int_rect& area, dng_pixel_buffer& buffer, uint32 plane,
                const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator) {
  switch (mask.Kind()) {
    case kWZMaskPaint: {
      const auto& paint = static_cast<const wz_mask_paint&>(mask);
      return RenderDabs(paint, area, buffer, plane, context, rangeSource, rangeBuffer, allocator, 0,
                        paint.Dabs().size(), false);
    }
    case kWZMaskGradient:
      CheckFloatPlane(buffer, plane);
      return RenderGradient(static_cast<const wz_mask_gradient&>(mask), area, buffer, plane, context);
    default: return false;
  }
}

bool RenderMaskList(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area, dng_pixel_buffer& buffer,
                    uint32 plane, dng_pixel_buffer& scratch, uint32 scratchPlane,
                    const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                    wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator, bool keep) {
  CheckFloatPlane(buffer, plane);
  if (!keep) buffer.SetZero(area, plane, 1);
  // Empty holders draw nothing and count as MaskValue 0.
  auto value = [](const wz_mask_ref& m) { return m ? m->MaskValue() : 0.0; };
  // On a zeroed plane, blending towards 0 changes nothing, so leading masks of value 0 are passed
  // over.
  size_t i = 0;
  while (i < masks.size() && value(masks[i]) == 0.0) ++i;
  bool result = false;
  // Blending 0 towards 1 by m gives m itself, so on a zeroed plane the first such mask needs no
  // scratch.
  if (i < masks.size() && value(masks[i]) == 1.0) {
    RenderMask(*masks[i], area, buffer, plane, context, rangeSource, rangeBuffer, allocator);
    result = true;
    ++i;
  }
  for (; i < masks.size(); ++i) {
    if (!masks[i]) continue;
    CheckFloatPlane(scratch, scratchPlane);
    // Cleared for each mask, or the shape of the one before would be blended in again.
    scratch.SetZero(area, scratchPlane, 1);
    if (!RenderMask(*masks[i], area, scratch, scratchPlane, context, rangeSource, rangeBuffer, allocator)) continue;
    const real64 target = masks[i]->MaskValue();
    gWZRawKernelTable.BlendTowardValue32(PlaneAt(scratch, area.t, area.l, scratchPlane), scratch.fRowStep,
                                         PlaneAt(buffer, area.t, area.l, plane), buffer.fRowStep, float(target), 1.0f,
                                         area.Height(), area.Width());
    if (target != 0.0) result = true;
  }
  return result;
}

bool MaskConstantOver(const wz_local_render_context& context, const wz_mask& mask, const dng_int_rect& area,
                      real32& value) {
  if (mask.Kind() == kWZMaskPaint) {
    for (const wz_paint_dab& dab : static_cast<const wz_mask_paint&>(mask).Dabs()) {
      // Erasing dabs are ignored: with no painting dab in the area, RenderMask passes them over.
      // The test uses bounding boxes, so false means only that the value may vary.
      if (dab.flow > 0.0f &&
          Intersects(context.DabEllipse(dng_point_real64(dab.v, dab.h), dab.radius).IntBounds(), area))
        return false;
    }
    value = 0.0f;
    return true;
  }
  if (mask.Kind() == kWZMaskGradient) {
    const wz_gradient_ramp ramp(static_cast<const wz_mask_gradient&>(mask), context);
    if (!ramp.valid) return false;
    // A linear ramp has its extremes at the corners, so four corners at or below 0, or at or above
    // 1, settle the whole area.
    const real64 g[4] = {ramp.At(area.t, area.l), ramp.At(area.t, area.r), ramp.At(area.b, area.l),
                         ramp.At(area.b, area.r)};
    if (std::all_of(g, g + 4, [](real64 x) { return x <= 0.0; })) {
      value = 0.0f;
      return true;
    }
    if (std::all_of(g, g + 4, [](real64 x) { return x >= 1.0; })) {
      value = 1.0f;
      return true;
    }
  }
  return false;
}

bool MaskListConstantOver(const wz_local_render_context& context, const std::vector<wz_mask_ref>& masks,
                          const dng_int_rect& area, real32& value) {
  real32 v = 0.0f;
  for (const wz_mask_ref& m : masks) {
    if (!m) continue;
    real32 c = 0.0f;
    if (!MaskConstantOver(context, *m, area, c)) return false;
    // The list's blend done on one number: two masks that are 1 all over the area, with MaskValue
    // 1 and then 0.5, give 0 + 1 * (1 - 0) = 1 and then 1 + 1 * (0.5 - 1) = 0.5.
    if (c != 0.0f) v = v + c * (real32(m->MaskValue()) - v);
  }
  value = v;
  return true;
}

dng_int_rect DabBoundsUnion(const wz_mask_paint& mask, const wz_local_render_context& context, size_t first,
                            size_t count) {
  dng_int_rect result;
  const std::vector<wz_paint_dab>& dabs = mask.Dabs();
  for (size_t i = first; i < dabs.size() && i - first < count; ++i) {
    // Erasing dabs count as well, since they can change pixels too; a flow of 0 changes none.
    if (dabs[i].flow == 0.0f) continue;
    const dng_int_rect b = context.DabEllipse(dng_point_real64(dabs[i].v, dabs[i].h), dabs[i].radius).IntBounds();
    if (b.IsEmpty()) continue;
    result = result.IsEmpty() ? b : dng_int_rect_union(result, b);
  }
  return result;
}
