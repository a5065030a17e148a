#include "raw/pipe/wz_bayer_hot_pixel.h"

#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe_buffer.h"

wz_stage_bayer_hot_pixel::wz_stage_bayer_hot_pixel() {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = false;
  fDstPlanes = 1;
}

dng_int_rect wz_stage_bayer_hot_pixel::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - 2, dstArea.l - 2, dstArea.b + 2, dstArea.r + 2);
}

void wz_stage_bayer_hot_pixel::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_int_rect area = dst.Area();
  const dng_pixel_buffer& s = src.fBuffer;
  for (int32 row = area.t; row < area.b; ++row) {
    gWZRawKernelTable.FixHotDeadPixelsRow16(
        s.ConstPixel_T<uint16>(row - 2, area.l), s.ConstPixel_T<uint16>(row - 1, area.l),
        s.ConstPixel_T<uint16>(row, area.l), s.ConstPixel_T<uint16>(row + 1, area.l),
        s.ConstPixel_T<uint16>(row + 2, area.l), dst.fBuffer.DirtyPixel_T<uint16>(row, area.l), area.Width(),
        ((row ^ area.l) & 1) != 0);
  }
}
