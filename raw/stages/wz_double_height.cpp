/*
 * Builds two destination rows from each group of four neighbouring source rows, with one set of
 * cubic weights for the upper row and its mirror for the lower. DoubleImageHeight checks the
 * shapes and gives the host a task; SrcArea names the source rows a tile needs and ProcessArea
 * fills the tile. DoubleImageWidth turns both images on their side and takes the same path.
 */
#include "raw/stages/wz_double_height.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_image.h"

namespace {

// Cubic convolution (a = -0.75) at offsets 0.25 and 0.75; each sums to 16384.
constexpr int32 kUpperWeights[4] = {-1728, 14400, 4288, -576};
constexpr int32 kLowerWeights[4] = {-576, 4288, 14400, -1728};

}  // namespace

wz_double_height_task::wz_double_height_task(const dng_image& srcImage, dng_image& dstImage)
    : dng_filter_task(srcImage, dstImage) {
  fSrcPixelType = ttShort;
  fDstPixelType = ttShort;
  // Work comes in row pairs: ProcessArea gives the first row of its area the upper weights, so an
  // area has to start on an even row.
  fUnitCell = dng_int_point(2, 1);
}

dng_int_rect wz_double_height_task::SrcArea(const dng_int_rect& dstArea) {
  // Source row d needs its neighbours d - 1 to d + 2, and the bottom is exclusive: destination
  // rows 10 to 13 (t = 10, b = 14) read source rows 4 to 8, given as 4 to 9.
  return dng_int_rect((dstArea.t >> 1) - 1, dstArea.l, (dstArea.b >> 1) + 2, dstArea.r);
}

void wz_double_height_task::ProcessArea(uint32, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) {
  const dng_int_rect area = dstBuffer.fArea;
  const uint32 cols = area.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  for (int32 row = area.t; row < area.b; row += 2) {
    const int32 d = row >> 1;
    for (uint32 plane = 0; plane < dstBuffer.fPlanes; ++plane) {
      const uint16* s0 = srcBuffer.ConstPixel_T<uint16>(d - 1, area.l, plane);
      const uint16* s1 = srcBuffer.ConstPixel_T<uint16>(d, area.l, plane);
      const uint16* s2 = srcBuffer.ConstPixel_T<uint16>(d + 1, area.l, plane);
      const uint16* s3 = srcBuffer.ConstPixel_T<uint16>(d + 2, area.l, plane);
      k.InterpolateDoubleHeightRow16(s0, s1, s2, s3, dstBuffer.DirtyPixel_T<uint16>(row, area.l, plane), cols,
                                     kUpperWeights);
      if (row + 1 < area.b)
        k.InterpolateDoubleHeightRow16(s0, s1, s2, s3, dstBuffer.DirtyPixel_T<uint16>(row + 1, area.l, plane), cols,
                                       kLowerWeights);
    }
  }
}

void DoubleImageHeight(dng_host& host, const dng_image& srcImage, dng_image& dstImage) {
  const dng_int_rect s = srcImage.Bounds(), d = dstImage.Bounds();
  // The origin has to double too, since row >> 1 finds the source row: source rows 3 to 9 go with
  // destination rows 6 to 19.
  if (srcImage.PixelType() != ttShort || dstImage.PixelType() != ttShort || srcImage.Planes() != dstImage.Planes() ||
      s.Width() != d.Width() || uint64(d.Height()) != 2ull * s.Height() || d.t != 2 * s.t || d.l != s.l)
    dng_throw_bad_format("DoubleImageHeight needs a 16-bit destination of twice the source's height");
  wz_double_height_task task(srcImage, dstImage);
  host.PerformAreaTask(task, d);
}

void DoubleImageWidth(dng_host& host, const wz_image& srcImage, wz_image& dstImage) {
  // Transposed views turn columns into rows without moving pixels.
  wz_image src(srcImage), dst(dstImage);
  src.Rotate(dng_orientation::FromCode(1));
  dst.Rotate(dng_orientation::FromCode(1));
  DoubleImageHeight(host, src, dst);
}
