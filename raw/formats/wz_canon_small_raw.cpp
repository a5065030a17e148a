/*
 * Converts a decoded luma and chroma image to RGB through a pipe that reads the source image,
 * optionally smooths the chroma between rows, converts the pixels and writes a new image. The
 * smoothing has to run first because it works on chroma, which the conversion replaces by green
 * and blue. Through SrcArea the two stages ask for the margin that their Process methods read
 * outside the area they produce.
 */
#include "raw/formats/wz_canon_small_raw.h"

#include <algorithm>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

constexpr int32 kChromaZero = 0x4000;
constexpr int32 kSmallRawWhite = 0x3FFF;

void SixteenBitUnsigned(wz_pipe_stage& stage, bool inPlace) {
  stage.fSupports16 = true;
  stage.fSupportsSigned16 = false;
  stage.fSupportsUnsigned16 = true;
  stage.fRangeMode = wz_range_pinned_in_bounded_out;
  stage.fInPlace = inPlace;
  stage.fDstPlanes = 3;
}

uint16 Clamped(int32 v) { return uint16(std::clamp(v, 0, kSmallRawWhite)); }

}  // namespace

wz_stage_canon_blur_cc::wz_stage_canon_blur_cc() { SixteenBitUnsigned(*this, true); }

// The row above is needed when the area starts on an even row. A row below is asked for too,
// though the averaging reads upwards.
dng_int_rect wz_stage_canon_blur_cc::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - 1, dstArea.l, dstArea.b + 1, dstArea.r);
}

dng_int_rect wz_stage_canon_blur_cc::DstArea(const dng_int_rect& srcArea) {
  return dng_int_rect(srcArea.t - 1, srcArea.l, srcArea.b + 1, srcArea.r);
}

void wz_stage_canon_blur_cc::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

void wz_stage_canon_blur_cc::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) {
  dng_pixel_buffer& b = buffer.fBuffer;
  // Even rows read the odd row above, which this stage never changes, so the
  // rows may be done in place in any order.
  for (int32 row = dstArea.t + (dstArea.t & 1); row < dstArea.b; row += 2) {
    for (uint32 plane = 1; plane < 3; ++plane) {
      const uint16* above = b.ConstPixel_T<uint16>(row - 1, dstArea.l, plane);
      uint16* here = b.DirtyPixel_T<uint16>(row, dstArea.l, plane);
      // 16384 above and 16387 here give 32772 >> 1 = 16386, which replaces the value in the even
      // row.
      for (uint32 c = 0, n = dstArea.Width(); c < n; ++c) {
        here[int64(c) * b.fColStep] =
            uint16((uint32(above[int64(c) * b.fColStep]) + here[int64(c) * b.fColStep] + 1) >> 1);
      }
    }
  }
}

wz_stage_canon_ycc2rgb::wz_stage_canon_ycc2rgb(uint32 kind) : fKind(kind) {
  // The kind later indexes kRounding, which has seven entries, so it has to be checked before any
  // pixel is processed.
  if (kind < 1 || kind > 6) dng_throw_bad_format("unknown Canon small-raw conversion");
  // Source and destination must be separate buffers: green and blue go into the planes that held
  // the chroma, and an odd column still reads its left neighbour's chroma after that pixel is
  // done.
  SixteenBitUnsigned(*this, false);
}

// An odd column at either edge of the area reads chroma one column outside it.
dng_int_rect wz_stage_canon_ycc2rgb::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t, dstArea.l - 1, dstArea.b, dstArea.r + 1);
}

dng_int_rect wz_stage_canon_ycc2rgb::DstArea(const dng_int_rect& srcArea) {
  return dng_int_rect(srcArea.t, srcArea.l - 1, srcArea.b, srcArea.r + 1);
}

void wz_stage_canon_ycc2rgb::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

void wz_stage_canon_ycc2rgb::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = dst.Area();
  // The rounding term of kinds 2 to 5.
  static constexpr int32 kRounding[7] = {0, 0, 8, 16, 6, 4, 0};
  const int32 r = kRounding[fKind];
  const int64 sStep = s.fColStep, dStep = d.fColStep;
  for (int32 row = area.t; row < area.b; ++row) {
    const uint16* luma = s.ConstPixel_T<uint16>(row, area.l, 0);
    const uint16* chroma1 = s.ConstPixel_T<uint16>(row, area.l, 1);
    const uint16* chroma2 = s.ConstPixel_T<uint16>(row, area.l, 2);
    uint16* out[3] = {d.DirtyPixel_T<uint16>(row, area.l, 0), d.DirtyPixel_T<uint16>(row, area.l, 1),
                      d.DirtyPixel_T<uint16>(row, area.l, 2)};
    for (int64 i = 0, n = area.Width(); i < n; ++i) {
      const int64 at = i * sStep;
      const int32 y = luma[at];
      int32 c1 = chroma1[at], c2 = chroma2[at];
      // The parity is that of the image column, not of i, so an area that starts on an odd column
      // still averages the right pixels.
      if ((area.l + i) & 1) {
        c1 = (chroma1[at - sStep] + chroma1[at + sStep] + 1) >> 1;
        c2 = (chroma2[at - sStep] + chroma2[at + sStep] + 1) >> 1;
      }
      const int32 p1 = c1 - kChromaZero, p2 = c2 - kChromaZero;
      int32 red, green, blue;
      if (fKind == 1 || fKind == 6) {
        // With y = 5000, p1 = 100 and p2 = 200, kind 6 gives 5200, 4882 and 5100; kind 1 gives
        // 4688, 4370 and 4588.
        red = y + p2;
        green = y - ((p1 * 778) >> 12) - (p2 >> 1);
        blue = y + p1;
        if (fKind == 1) {
          red -= 512;
          green -= 512;
          blue -= 512;
        }
      } else {
        // The term r goes in before the multiplication, so it also acts on neutral chroma: for
        // kind 2, r = 8 and p1 = p2 = 0 give red y + 11, green y - 8 and blue y + 14.
        const int32 q1 = r + 4 * p1, q2 = r + 4 * p2;
        red = y + ((22929 * q2 + 200 * q1) >> 14);
        green = y - ((11751 * q2 + 5460 * q1) >> 14);
        blue = y + ((29040 * q1 - 101 * q2) >> 14);
      }
      out[0][i * dStep] = Clamped(red);
      out[1][i * dStep] = Clamped(green);
      out[2][i * dStep] = Clamped(blue);
    }
  }
}

void wz_canon_small_raw_to_rgb(std::unique_ptr<dng_image>& image, dng_host& host, uint32 kind, bool blur) {
  std::unique_ptr<dng_image> rgb = host.MakeImage(image->Bounds(), 3, ttShort);
  wz_pipe pipe;
  pipe.AppendStage(new wz_stage_get_image(*image), true);
  if (blur) pipe.AppendStage(new wz_stage_canon_blur_cc, true);
  pipe.AppendStage(new wz_stage_canon_ycc2rgb(kind), true);
  pipe.AppendStage(new wz_stage_put_image(rgb.get(), false), true);
  pipe.PrepareAndRun(host, image->Bounds());
  // The pipe reads from the old image, so it is replaced after the run. An unknown kind throws
  // before this line and leaves the caller's image in place.
  image = std::move(rgb);
}
