/*
 * Smooths one level of a plane along its edges, for signed 16-bit or float samples. BuildMaps
 * first turns neighbour contrast into a scale map and a direction map; Filter then smooths along
 * the directions, adds either a window smoothing or a blend with the coarser level, and mixes the
 * result with the source. The mix uses one strength for the level or varies it per pixel through a
 * local mask. DenoiseLevelFilter checks the buffers, takes a shortcut when nothing is to be
 * smoothed, and picks the sample type.
 */
#include "raw/stages/wz_denoise_level.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_label_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

constexpr real32 k16BitScale = 65535.0f;

// A plane of a buffer seen at an area's top-left corner.
template <typename T>
struct plane_view {
  T* p;
  int32 step;
};

// Drops const so that one helper serves inputs and outputs alike. Views of src, the coarser level
// and the mask side must therefore be used for reading only.
template <typename T>
plane_view<T> View(const dng_pixel_buffer& b, uint32 plane, int32 row, int32 col) {
  return {const_cast<T*>(b.ConstPixel_T<T>(row, col, plane)), b.fRowStep};
}

// A negative n shrinks the rectangle, which BuildMaps uses after each step.
dng_int_rect Grow(const dng_int_rect& a, int32 n) { return dng_int_rect(a.t - n, a.l - n, a.b + n, a.r + n); }

// Rounds before clamping, so a threshold of 40000 becomes 32767 and does not wrap to a negative
// number.
int32 ToThreshold16(real32 v) { return int32(std::clamp(std::lround(v), -32768L, 32767L)); }

void CopyPlane(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
               const dng_int_rect& area) {
  // Copies bytes by pixel size, so it serves both sample types, provided the samples of a row are
  // adjacent.
  for (int32 r = area.t; r < area.b; ++r)
    std::copy_n(static_cast<const uint8*>(src.ConstPixel(r, area.l, srcPlane)), area.Width() * src.fPixelSize,
                static_cast<uint8*>(dst.DirtyPixel(r, area.l, dstPlane)));
}

// Classes, cleanup and (full variant) the scale map into plane 0, the
// direction map into plane 1; returns with the maps valid over area.
template <typename T>
void BuildMaps(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& maps, const dng_int_rect& area,
               const wz_denoise_level_params& params) {
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  auto map = [&](uint32 plane, const dng_int_rect& z) { return View<int16>(maps, plane, z.t, z.l); };
  auto image = [&](const dng_int_rect& z) { return View<T>(src, srcPlane, z.t, z.l); };
  const bool simple = params.simpleEdges;
  // The steps below take 1 + 4 + 3 + 3 + 1 = 12 pixels off each side in the full variant and 1 in
  // the simple one. The margin has to match them, or the final maps would not line up with the
  // area; a changed step needs a changed margin.
  dng_int_rect z = Grow(area, kWZDenoiseLevelMapMargin(simple));

  const auto classes = map(1, z);
  const auto in = image(z);
  if constexpr (sizeof(T) == 2) {
    k.ClassifyNeighborContrastS16(in.p, classes.p, z.Height(), z.Width(), in.step, classes.step,
                                  ToThreshold16(params.edgeHigh), ToThreshold16(params.edgeLow));
  } else {
    // Thresholds are given in 16-bit units, so they are divided by 65535 for float samples.
    RefClassifyNeighborContrast32(in.p, classes.p, z.Height(), z.Width(), in.step, classes.step,
                                  params.edgeHigh / k16BitScale, params.edgeLow / k16BitScale);
  }
  z = Grow(z, -1);
  // The full variant alternates between planes 2 and 0 from here and must end with the scale map
  // in plane 0. The simple one has no further map steps and writes there at once.
  const uint32 cleaned = simple ? 0 : 2;
  k.CleanLabelMapS16(map(1, z).p, map(cleaned, z).p, z.Height(), z.Width(), maps.fRowStep, maps.fRowStep);

  if (!simple) {
    z = Grow(z, -4);
    k.MeasureLabelRadiusS16(map(2, z).p, map(0, z).p, z.Height(), z.Width(), maps.fRowStep, maps.fRowStep);
    z = Grow(z, -3);
    k.ClearNearLabelsS16(map(0, z).p, map(2, z).p, z.Height(), z.Width(), maps.fRowStep, maps.fRowStep);
    // Labels 4, 3 and 2 are grown in that order, each pass reading the plane the previous one
    // wrote. An odd number of passes starting from plane 2 ends in plane 0.
    const struct {
      uint32 from, to;
      int32 key;
    } growth[] = {{2, 0, 4}, {0, 2, 3}, {2, 0, 2}};
    for (const auto& g : growth) {
      z = Grow(z, -1);
      k.GrowLabelS16(map(g.from, z).p, map(g.to, z).p, z.Height(), z.Width(), maps.fRowStep, maps.fRowStep, g.key);
    }
  }

  // The full variant first puts raw directions into the spare plane 2, since the mode filter reads
  // neighbours and needs a separate output. The simple one writes plane 1 directly.
  const uint32 direction = simple ? 1 : 2;
  const auto at = image(z);
  if constexpr (sizeof(T) == 2)
    k.ChooseDirectionS16(at.p, map(0, z).p, map(direction, z).p, z.Height(), z.Width(), at.step, maps.fRowStep,
                         maps.fRowStep);
  else
    RefChooseDirection32(at.p, map(0, z).p, map(direction, z).p, z.Height(), z.Width(), at.step, maps.fRowStep,
                         maps.fRowStep);
  if (!simple) {
    z = Grow(z, -1);
    RefDirectionMode16(map(2, z).p, map(1, z).p, z.Height(), z.Width(), maps.fRowStep, maps.fRowStep);
  }
}

// The local mask's amount in stops as the signed factor change g in [-1, 1].
real32 MaskChange(real32 amount) { return signed_one_minus_exp2(amount); }

void BlendByMask16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                   const dng_int_rect& area, real32 m, const dng_pixel_buffer& mask) {
  const int64 q = std::lround(m * 16384.0f);
  for (int32 r = area.t; r < area.b; ++r) {
    const int16* s = src.ConstPixel_T<int16>(r, area.l, srcPlane);
    int16* o = dst.DirtyPixel_T<int16>(r, area.l, dstPlane);
    const real32* a = mask.ConstPixel_T<real32>(r, area.l, 0);
    for (uint32 c = 0; c < area.Width(); ++c) {
      const real32 g = MaskChange(a[c]);
      // Maps g from -1..1 onto the signed 16-bit range: -0.5 becomes -16384, 0 becomes 0 and 0.5
      // becomes 16383.
      const int64 e = std::clamp<int64>(std::lround((0.5f * g + 0.5f) * k16BitScale) - 32768, -32768, 32767);
      // The factor may leave 0..16384 for amounts beyond a stop: it
      // extrapolates, and only the result is held to the range.
      const int64 d = e < 0 ? (q * (e + 16384) + 8194) >> 14 : (((16384 - q) * e + 8192) >> 14) + q;
      // o enters holding the filtered value and leaves holding the mix. With m = 0.5, g of -0.5
      // gives d = 0 and keeps the source, 0 gives 8192, and 0.5 gives 16384, the filtered value in
      // full.
      o[c] = int16(std::clamp<int64>(((16384 - d) * s[c] + d * o[c] + 8192) >> 14, -32768, 32767));
    }
  }
}

void BlendByMask32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                   const dng_int_rect& area, real32 m, const dng_pixel_buffer& mask) {
  for (int32 r = area.t; r < area.b; ++r) {
    const real32* s = src.ConstPixel_T<real32>(r, area.l, srcPlane);
    real32* o = dst.DirtyPixel_T<real32>(r, area.l, dstPlane);
    const real32* a = mask.ConstPixel_T<real32>(r, area.l, 0);
    for (uint32 c = 0; c < area.Width(); ++c) {
      // Clamping g keeps the factor within 0..1, so this form does not extrapolate as the 16-bit
      // one does. With m = 0.5, e of -1, 0 and 1 gives factors of 0, 0.5 and 1.
      const real32 e = 2.0f * std::clamp(MaskChange(a[c]), -0.5f, 0.5f);
      const real32 f = e < 0.0f ? m * (e + 1.0f) : m + (1.0f - m) * e;
      o[c] = s[c] + (o[c] - s[c]) * f;
    }
  }
}

template <typename T>
void Filter(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& maps, dng_pixel_buffer& dst,
            uint32 dstPlane, const dng_int_rect& area, const wz_denoise_level_params& params,
            const dng_pixel_buffer* coarser, uint32 coarserPlane, const dng_pixel_buffer* localMask) {
  constexpr bool k16 = sizeof(T) == 2;
  // The range constants grow by 65535 squared for float samples, which offsets squared differences
  // that are smaller by the same factor.
  const real32 rangeScale = k16 ? 1.0f : k16BitScale * k16BitScale;
  BuildMaps<T>(src, srcPlane, maps, area, params);

  const auto s = View<T>(src, srcPlane, area.t, area.l);
  const auto o = View<T>(dst, dstPlane, area.t, area.l);
  const auto scale = View<int16>(maps, 0, area.t, area.l);
  const auto direction = View<int16>(maps, 1, area.t, area.l);
  const real32 cd = params.directionalRange * rangeScale;
  if constexpr (k16)
    RefDirectionalSmooth16(s.p, direction.p, o.p, area.Height(), area.Width(), s.step, direction.step, o.step, cd);
  else
    RefDirectionalSmooth32(s.p, direction.p, o.p, area.Height(), area.Width(), s.step, direction.step, o.step, cd);

  // The window smoothing takes precedence: a coarser level passed along with a non-zero
  // windowRange is ignored.
  if (params.windowRange != 0.0f) {
    const real32 cw = params.windowRange * rangeScale;
    if constexpr (k16)
      RefWindowSmooth16(s.p, scale.p, o.p, area.Height(), area.Width(), s.step, scale.step, o.step, cw);
    else
      RefWindowSmooth32(s.p, scale.p, o.p, area.Height(), area.Width(), s.step, scale.step, o.step, cw);
  } else if (coarser) {
    // Read at the same coordinates as the area, so the coarser level must already be at this
    // level's size.
    const auto c = View<T>(*coarser, coarserPlane, area.t, area.l);
    if constexpr (k16)
      RefScaleBlend16(c.p, scale.p, o.p, area.Height(), area.Width(), c.step, scale.step, o.step);
    else
      RefScaleBlend32(c.p, scale.p, o.p, area.Height(), area.Width(), c.step, scale.step, o.step);
  }

  // The mix reads the source again after dst has been written, so the two must be different
  // planes. At strength 1 without a mask the filtered plane is already the result.
  const real32 m = params.smoothFactor;
  if (localMask) {
    if constexpr (k16)
      BlendByMask16(src, srcPlane, dst, dstPlane, area, m, *localMask);
    else
      BlendByMask32(src, srcPlane, dst, dstPlane, area, m, *localMask);
  } else if (m < 1.0f) {
    if constexpr (k16) {
      gWZRawKernelTable.BlendPlanesS16(s.p, o.p, area.Height(), area.Width(), s.step, o.step, m);
    } else {
      for (uint32 r = 0; r < area.Height(); ++r)
        for (uint32 c = 0; c < area.Width(); ++c) {
          const real32 x = s.p[int64(r) * s.step + c];
          real32& y = o.p[int64(r) * o.step + c];
          // Moves from the source toward the filtered value: 0.2 and 0.4 with m = 0.25 give 0.25.
          y = x + m * (y - x);
        }
    }
  }
}

}  // namespace

void DenoiseLevelFilter(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& maps, dng_pixel_buffer& dst,
                        uint32 dstPlane, const dng_int_rect& area, const wz_denoise_level_params& params,
                        const dng_pixel_buffer* coarser, uint32 coarserPlane, const dng_pixel_buffer* localMask) {
  const real32 m = params.smoothFactor;
  // Negated so that NaN is refused too. It comes before the empty-area test, so a bad factor is
  // reported even when there is no work.
  if (!(m >= 0.0f && m <= 1.0f)) dng_throw_program_error("kSmoothFactor out of range.");
  if (area.IsEmpty()) return;
  const bool isFloat = src.fPixelType == ttFloat;
  // Three map planes are required in the simple variant as well, although it uses two.
  if (src.fPixelType != dst.fPixelType || (!isFloat && src.fPixelType != ttSShort) || maps.fPixelType != ttSShort ||
      maps.fPlanes < 3 || (coarser && coarser->fPixelType != dst.fPixelType) ||
      (localMask && localMask->fPixelType != ttFloat))
    dng_throw_program_error("luminance level filter given mismatched buffers");
  // A mask rules out the shortcut, since positive mask amounts raise the strength above zero even
  // when m is 0.
  if (m == 0.0f && !localMask) {
    CopyPlane(src, srcPlane, dst, dstPlane, area);
    return;
  }
  if (isFloat)
    Filter<real32>(src, srcPlane, maps, dst, dstPlane, area, params, coarser, coarserPlane, localMask);
  else
    Filter<int16>(src, srcPlane, maps, dst, dstPlane, area, params, coarser, coarserPlane, localMask);
}
