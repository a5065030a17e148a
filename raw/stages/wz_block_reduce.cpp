/*
 * Shrinks images by whole-number factors, each output pixel being the mean of a block of source
 * pixels, and builds pyramids of such reductions. The stage names the source block a tile needs
 * through SrcArea, then averages it as 16-bit or float samples. BuildReducedImages runs one pipe
 * per rendered level: read the source, shift it to level-0 coordinates, reduce, and write into a
 * new image. The copy functions use the same chain without the reduction.
 */
#include "raw/stages/wz_block_reduce.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"

wz_stage_block_reduce::wz_stage_block_reduce(const dng_int_point& factors, uint32 planes)
    : fFactorV(factors.v), fFactorH(factors.h) {
  if (fFactorV < 1 || fFactorH < 1) dng_throw_program_error("Pyramid factors below 1");
  fSupports16 = true;
  fSupportsSigned16 = true;
  // The unsigned form exists only for the common 2 x 2 case.
  fSupportsUnsigned16 = fFactorV == 2 && fFactorH == 2;
  fSupports32 = true;
  // A mean lies between the smallest and largest sample of its block, so the output needs no range
  // of its own.
  fRangeMode = wz_range_passes_through;
  // Source and output tiles cover different areas, so they need separate buffers.
  fInPlace = false;
  fDstPlanes = planes;
}

// Both edges scale directly because rectangle ends are exclusive: with factors of 4, output rows 1
// to 3 need source rows 4 to 12.
dng_int_rect wz_stage_block_reduce::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t * fFactorV, dstArea.l * fFactorH, dstArea.b * fFactorV, dstArea.r * fFactorH);
}

dng_int_rect wz_stage_block_reduce::DstArea(const dng_int_rect& srcArea) {
  return dng_int_rect(srcArea.t / fFactorV, srcArea.l / fFactorH, srcArea.b / fFactorV, srcArea.r / fFactorH);
}

void wz_stage_block_reduce::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

void wz_stage_block_reduce::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  const bool isSigned = src.IsSigned();
  for (uint32 plane = 0; plane < fDstPlanes; ++plane) {
    // Signed tiles take any factors through the kernel table. The unsigned loop below has 2 x 2
    // written into it and relies on the constructor offering unsigned support for those factors
    // alone.
    if (isSigned) {
      gWZRawKernelTable.DownsampleAreaS16(s.ConstPixel_T<int16>(area.t * fFactorV, area.l * fFactorH, plane),
                                          d.DirtyPixel_T<int16>(area.t, area.l, plane), area.Height(), area.Width(),
                                          s.fRowStep, d.fRowStep, uint32(fFactorV), uint32(fFactorH));
      continue;
    }
    for (int32 row = area.t; row < area.b; ++row) {
      const uint16* s0 = s.ConstPixel_T<uint16>(2 * row, 2 * area.l, plane);
      const uint16* s1 = s0 + s.fRowStep;
      uint16* out = d.DirtyPixel_T<uint16>(row, area.l, plane);
      // Adding 2 before the shift rounds to nearest: 1, 2, 2 and 2 add up to 7, and 9 >> 2 gives
      // 2. Four samples of 65535 reach 262140, hence the 32-bit sum.
      for (uint32 c = 0; c < area.Width(); ++c)
        out[c] = uint16((uint32(s0[2 * c]) + s0[2 * c + 1] + s1[2 * c] + s1[2 * c + 1] + 2) >> 2);
    }
  }
}

void wz_stage_block_reduce::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  const int32 fv = fFactorV, fh = fFactorH;
  const int32 step = s.fRowStep;
  const real32 scale = real32(1.0 / (real64(fv) * fh));
  for (uint32 plane = 0; plane < fDstPlanes; ++plane)
    for (int32 row = area.t; row < area.b; ++row) {
      const real32* sp = s.ConstPixel_T<real32>(row * fv, area.l * fh, plane);
      real32* out = d.DirtyPixel_T<real32>(row, area.l, plane);
      for (uint32 c = 0; c < area.Width(); ++c, sp += fh) {
        const real32* a = sp;
        const real32* b = sp + step;
        if (fv == 2 && fh == 2) {
          out[c] = (a[0] + a[1] + b[0] + b[1]) * 0.25f;
        } else if (fv == 3 && fh == 3) {
          const real32* e = b + step;
          out[c] = (a[0] + a[1] + a[2] + b[0] + b[1] + b[2] + e[0] + e[1] + e[2]) * (1.0f / 9.0f);
        } else if (fv == 4 && fh == 4) {
          const real32* e = b + step;
          const real32* f = e + step;
          out[c] = (a[0] + a[1] + a[2] + a[3] + b[0] + b[1] + b[2] + b[3] + e[0] + e[1] + e[2] + e[3] + f[0] + f[1] +
                    f[2] + f[3]) *
                   0.0625f;
        } else {
          // Other factors, unequal ones included, sum the block row by row; 2 x 1 adds two samples
          // and multiplies by 0.5.
          real32 sum = 0.0f;
          for (int32 i = 0; i < fv; ++i)
            for (int32 j = 0; j < fh; ++j) sum += sp[int64(i) * step + j];
          out[c] = sum * scale;
        }
      }
    }
}

uint32 BuildReducedImages(dng_host& host, const dng_image& source, const dng_int_rect& level0Area,
                          const dng_int_point& offset, uint32 pixelType, uint32 firstLevel, uint32 levelLimit,
                          std::vector<std::unique_ptr<dng_image>>& images, const std::vector<int32>* margins,
                          std::vector<dng_int_rect>* areas, uint32 threadCount) {
  // Must come before the loop: its closing test compares i + 1 with the limit and would not match
  // zero.
  if (levelLimit == 0) return 0;
  // Factors must fit in int32; a rectangle reaches one pixel well before.
  levelLimit = std::min(levelLimit, 31u);
  const uint32 planes = source.Planes();
  dng_int_rect rect = level0Area;
  for (uint32 i = 0;; ++i) {
    if (i >= firstLevel) {
      // Each level is reduced straight from the source, not from the level before, so rounding
      // does not build up and levels below firstLevel can be skipped.
      wz_pipe pipe;
      if (threadCount) pipe.SetThreadLimit(threadCount);
      AppendStage_GetImage(pipe, source);
      // The stage hands pixel p the source pixel p minus its argument, so the negated offset
      // yields p + offset.
      pipe.AppendStage(new wz_stage_offset(dng_int_point(-offset.v, -offset.h), planes), true);
      if (i > 0) pipe.AppendStage(new wz_stage_block_reduce(dng_int_point(1 << i, 1 << i), planes), true);
      // Records the rectangle before margins are added; entries below firstLevel are left as they
      // were or default.
      if (areas) {
        if (areas->size() <= i) areas->resize(i + 1);
        (*areas)[i] = rect;
      }
      dng_int_rect dstRect = rect;
      if (margins && i < margins->size()) {
        const int32 m = (*margins)[i];
        dstRect = dng_int_rect(rect.t - m, rect.l - m, rect.b + m, rect.r + m);
      }
      if (images.size() <= i) images.resize(i + 1);
      // The vector owns the image before the pipe runs, and the put stage merely borrows the
      // pointer.
      images[i] = HostMakeImage(host, dstRect, planes, pixelType);
      pipe.AppendStage(new wz_stage_put_image(images[i].get(), false), true);
      pipe.PrepareAndRun(host, dstRect, ImagePipeDepth(*images[i]));
    }
    // The count includes skipped levels. A 5 x 3 area goes to 3 x 2, then 2 x 1, and returns 3.
    if (rect.Width() <= 1 || rect.Height() <= 1) return i + 1;
    const int32 t = rect.t / 2, l = rect.l / 2;
    rect = dng_int_rect(t, l, t + int32((rect.Height() + 1) / 2), l + int32((rect.Width() + 1) / 2));
    if (i + 1 == levelLimit) return levelLimit;
  }
}

// The plane count and pipe depth follow the destination, so the source must have at least as many
// planes.
void CopyImageWithOffset(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_point& offset,
                         const dng_int_rect& area) {
  wz_pipe pipe;
  AppendStage_GetImage(pipe, source);
  pipe.AppendStage(new wz_stage_offset(offset, destination.Planes()), true);
  pipe.AppendStage(new wz_stage_put_image(&destination, false), true);
  pipe.PrepareAndRun(host, area, ImagePipeDepth(destination));
}

void CopyImageWithOffsetToBounds(dng_host& host, const dng_image& source, dng_image& destination,
                                 const dng_int_point& offset) {
  CopyImageWithOffset(host, source, destination, offset, destination.Bounds());
}
