/*
 * Joins two half-size images into one of twice the width and height by running a tile pipeline.
 * Two source images enter as six planes, a merge stage spreads them over a checkerboard, a fill
 * stage interpolates the empty sites, and two smoothing passes follow before the result is
 * written. Each stage depends on the layout the one before it leaves, so their order is fixed. The
 * stages tell the pipe through their area methods how far beyond a tile they read.
 */
#include "raw/formats/wz_fuji_exr_merge.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

wz_fuji_stage_16::wz_fuji_stage_16(bool inPlace, uint32 planes, int32 margin) : fMargin(margin) {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = inPlace;
  fDstPlanes = planes;
}

dng_int_rect wz_fuji_stage_16::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t - fMargin, d.l - fMargin, d.b + fMargin, d.r + fMargin);
}

dng_int_rect wz_fuji_stage_16::DstArea(const dng_int_rect& s) {
  return dng_int_rect(s.t - fMargin, s.l - fMargin, s.b + fMargin, s.r + fMargin);
}

void wz_fuji_stage_16::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

wz_stage_fuji_exr_hr_merge::wz_stage_fuji_exr_hr_merge() : wz_fuji_stage_16(false, 3) {}

dng_int_rect wz_stage_fuji_exr_hr_merge::SrcArea(const dng_int_rect& d) {
  // Rounds outwards: destination rows 3 to 7 (3..8) need source rows 1 to 3 (1..4). The shift also
  // rounds negative coordinates down, so -1 maps to -1, where a division would give 0.
  return dng_int_rect(d.t >> 1, d.l >> 1, (d.b + 1) >> 1, (d.r + 1) >> 1);
}

dng_int_rect wz_stage_fuji_exr_hr_merge::DstArea(const dng_int_rect& s) {
  return dng_int_rect(2 * s.t, 2 * s.l, 2 * s.b, 2 * s.r);
}

dng_int_point wz_stage_fuji_exr_hr_merge::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  // The extra one is for tiles that start on an odd coordinate. Four rows from 3 to 6 touch source
  // rows 1, 2 and 3, although half of four is two.
  return dng_int_point(((tileSize.v + 1) >> 1) + 1, ((tileSize.h + 1) >> 1) + 1);
}

void wz_stage_fuji_exr_hr_merge::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = dst.Area();
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y) {
      uint16* out = d.DirtyPixel_T<uint16>(y, area.l, p);
      // Odd rows take A at odd columns, even rows B at even ones.
      const bool odd = (y & 1) != 0;
      // The second image's planes follow the first's, hence p + 3.
      const uint16* in = s.ConstPixel_T<uint16>(y >> 1, s.fArea.l, odd ? p : p + 3);
      // Samples land where x and y have the same parity: (3, 5) as row and column takes A at (1,
      // 2), (2, 4) takes B at (1, 2), and (2, 5) gets 0. The zeros are exactly the sites the fill
      // stage overwrites.
      for (int32 x = area.l; x < area.r; ++x, out += d.fColStep)
        *out = ((x & 1) != 0) == odd ? in[int64((x >> 1) - s.fArea.l) * s.fColStep] : uint16(0);
    }
}

// The margin of 2 is the longer leg of a knight's move.
wz_stage_fuji_exr_hr_fill::wz_stage_fuji_exr_hr_fill() : wz_fuji_stage_16(true, 3, 2) {}

void wz_stage_fuji_exr_hr_fill::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  const int64 c = b.fColStep, r = b.fRowStep;
  // The sites filled read only sites of the other parity, which stay as they
  // are: in place is safe in any order.
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y) {
      // The first column in the area with y + x odd: for row 4 and a left edge of 0 it is 1, for
      // row 5 it is 0.
      const int32 first = area.l + ((y + area.l) & 1 ? 0 : 1);
      uint16* at = b.DirtyPixel_T<uint16>(y, first, p);
      for (int32 x = first; x < area.r; x += 2, at += 2 * c) {
        // The weights come to 4 * 4 - 8 = 8, so a flat area of value v gives (8 v + 4) >> 3 = v.
        // The negative knight weights can push the result below 0 or above 65535 at edges, hence
        // the clamp.
        const int32 direct = at[-c] + at[c] + at[-r] + at[r];
        const int32 knight = at[-2 * r - c] + at[-2 * r + c] + at[2 * r - c] + at[2 * r + c] + at[-r - 2 * c] +
                             at[-r + 2 * c] + at[r - 2 * c] + at[r + 2 * c];
        *at = uint16(std::clamp((4 * direct + 4 - knight) >> 3, 0, 65535));
      }
    }
}

// Works from source to destination because every output needs its neighbours unsmoothed.
wz_stage_fuji_exr_hr_comb::wz_stage_fuji_exr_hr_comb() : wz_fuji_stage_16(false, 3, 1) {}

void wz_stage_fuji_exr_hr_comb::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = dst.Area();
  for (uint32 p = 0; p < 3; ++p)
    for (int32 y = area.t; y < area.b; ++y)
      wz_fuji_binomial_row(s.ConstPixel_T<uint16>(y - 1, area.l, p), s.ConstPixel_T<uint16>(y, area.l, p),
                           s.ConstPixel_T<uint16>(y + 1, area.l, p), d.DirtyPixel_T<uint16>(y, area.l, p), area.Width(),
                           s.fColStep, d.fColStep);
}

// Reads one sample before and one after the `count` in all three rows, which the caller's margin
// has to provide.
void wz_fuji_binomial_row(const uint16* above, const uint16* here, const uint16* below, uint16* out, uint32 count,
                          int32 step, int32 outStep) {
  for (uint32 i = 0; i < count; ++i, above += step, here += step, below += step, out += outStep) {
    const uint32 corners = above[-step] + above[step] + below[-step] + below[step];
    // The weights add up to 16, so a flat area keeps its value and the largest sum, 16 * 65535 +
    // 8, fits 32 bits. The result therefore needs no clamp.
    const uint32 sides = above[0] + below[0] + here[-step] + here[step];
    *out = uint16((corners + 2 * sides + 4 * here[0] + 8) >> 4);
  }
}

std::unique_ptr<dng_image> wz_fuji_merge_exr_hr(dng_host& host, const dng_image& a, const dng_image& b) {
  const dng_int_rect& bounds = a.Bounds();
  if (a.Planes() != 3 || b.Planes() != 3 || a.PixelType() != ttShort || b.PixelType() != ttShort ||
      b.Bounds() != bounds || bounds.t != 0 || bounds.l != 0)
    dng_throw_program_error("EXR merge of unlike images");
  // Twice each side must stay within the image coordinates.
  if (bounds.b > 0x3FFFFFFF || bounds.r > 0x3FFFFFFF) dng_throw_memory_full();
  std::unique_ptr<dng_image> merged =
      host.MakeImage(dng_int_rect(0, 0, 2 * bounds.b, 2 * bounds.r), a.Planes(), a.PixelType());
  wz_pipe pipe;
  // The order a, b decides which image lands on the odd rows.
  pipe.AppendStage(new wz_stage_get_two_images(a, b), true);
  pipe.AppendStage(new wz_stage_fuji_exr_hr_merge, true);
  pipe.AppendStage(new wz_stage_fuji_exr_hr_fill, true);
  // Must come after the fill, or the zeros would be averaged in. Two passes act, apart from
  // rounding, like one 5 x 5 filter with weights 1 4 6 4 1 along each axis.
  pipe.AppendStage(new wz_stage_fuji_exr_hr_comb, true);
  pipe.AppendStage(new wz_stage_fuji_exr_hr_comb, true);
  pipe.AppendStage(new wz_stage_put_image(merged.get(), false), true);
  // The put stage holds a plain pointer, so `merged` keeps ownership while the pipe runs.
  pipe.PrepareAndRun(host, merged->Bounds());
  return merged;
}
