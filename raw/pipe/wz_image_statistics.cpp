/*
 * Computes maxima, means and per-plane extremes of images, and maps samples through a table in
 * place. The maximum and the table map run as area tasks cut along the image's own tiles, the
 * per-plane extremes as a pipe stage, and the mean as a plain loop over strips of rows. Parallel
 * results gather in slots chosen by thread index and are merged by Result, which must wait until
 * the run has ended. Areas passed by a caller are clipped to the image's bounds before any sample
 * is read.
 */
#include "raw/pipe/wz_image_statistics.h"

#include <algorithm>
#include <limits>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

// Has to match the first dimension of fMin and fMax in wz_stage_min_max, which the loops below run
// over.
constexpr uint32 kThreadSlots = 8;

uint32 Slot(uint32 threadIndex) { return std::min(threadIndex, kThreadSlots - 1); }

class dng_max_value_task : public dng_area_task {
 public:
  dng_max_value_task(const dng_image& image, uint32 plane, uint32 planes)
      : fImage(image), fPlane(plane), fPlanes(planes) {
    fMaxThreads = 2;
  }
  dng_int_rect RepeatingTile1() const override { return fImage.RepeatingTile(); }

  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer*) override {
    const dng_const_tile_buffer buffer(fImage, tile);
    const uint32 rows = tile.Height(), cols = tile.Width();
    uint32 best = 0;
    // Each integer type has its own kernel; a type without one, such as float, leaves best at 0.
    switch (fImage.PixelType()) {
      case ttByte:
        best = gWZRawKernelTable.MaxArea8(buffer.ConstPixel_T<uint8>(tile.t, tile.l, fPlane), rows, cols, fPlanes,
                                          buffer.fRowStep, buffer.fColStep, buffer.fPlaneStep);
        break;
      case ttShort:
        best = gWZRawKernelTable.FindAreaMax16(buffer.ConstPixel_T<uint16>(tile.t, tile.l, fPlane), rows, cols, fPlanes,
                                               buffer.fRowStep, buffer.fColStep, buffer.fPlaneStep);
        break;
      case ttLong:
        best = gWZRawKernelTable.MaxAreaU32(buffer.ConstPixel_T<uint32>(tile.t, tile.l, fPlane), rows, cols, fPlanes,
                                            buffer.fRowStep, buffer.fColStep, buffer.fPlaneStep);
        break;
      default: break;
    }
    // A thread may handle several tiles, so its slot keeps the larger of the old and the new
    // maximum.
    uint32& mine = fMax[Slot(threadIndex)];
    mine = std::max(mine, best);
  }

  // Slots that received no tile are still 0, which cannot change an unsigned maximum.
  uint32 Result() const { return *std::max_element(fMax, fMax + kThreadSlots); }

 private:
  const dng_image& fImage;
  uint32 fPlane, fPlanes;
  uint32 fMax[kThreadSlots] = {};
};

class dng_map_area_task : public dng_area_task {
 public:
  dng_map_area_task(dng_image& image, const uint16* table, uint32 plane, uint32 planes)
      : fImage(image), fTable(table), fPlane(plane), fPlanes(planes) {}
  dng_int_rect RepeatingTile1() const override { return fImage.RepeatingTile(); }

  void Process(uint32, const dng_int_rect& tile, dng_abort_sniffer*) override {
    // The lent tile is both source and destination, so the table is applied to the image's own
    // samples.
    dng_dirty_tile_buffer buffer(fImage, tile);
    gDNGKernelTable.MapArea16(buffer.DirtyPixel_T<uint16>(tile.t, tile.l, fPlane), tile.Height(), tile.Width(), fPlanes,
                              buffer.fRowStep, buffer.fColStep, buffer.fPlaneStep, fTable);
  }

 private:
  dng_image& fImage;
  const uint16* fTable;
  uint32 fPlane, fPlanes;
};

void CheckPlanes(const dng_image& image, uint32 plane, uint32 planes) {
  // The second test keeps the subtraction from going below zero, and subtracting instead of adding
  // avoids wrap-around: plane 1 with 4294967295 planes would add up to 0 and pass.
  if (planes == 0 || plane >= image.Planes() || planes > image.Planes() - plane)
    dng_throw_program_error("plane range outside the image");
}

}  // namespace

uint32 wz_image_max_value(dng_host& host, const dng_image& image, uint32 plane, uint32 planes,
                          const dng_int_rect& area) {
  CheckPlanes(image, plane, planes);
  const dng_int_rect clipped = dng_int_rect_intersection(area, image.Bounds());
  if (clipped.IsEmpty()) return 0;
  dng_max_value_task task(image, plane, planes);
  host.PerformAreaTask(task, clipped);
  return task.Result();
}

void wz_image_map_table(dng_host& host, dng_image& image, const uint16* table, uint32 plane, uint32 planes,
                        const dng_int_rect& area) {
  CheckPlanes(image, plane, planes);
  if (image.PixelType() != ttShort || !table) dng_throw_program_error("table map needs a 16-bit image and a table");
  const dng_int_rect clipped = dng_int_rect_intersection(area, image.Bounds());
  if (clipped.IsEmpty()) return;
  dng_map_area_task task(image, table, plane, planes);
  host.PerformAreaTask(task, clipped);
}

real64 wz_image_sum_plane(const dng_image& image, const dng_int_rect& area, uint32 plane) {
  CheckPlanes(image, plane, 1);
  // The divisor counts the whole area, including any part outside the image, which adds nothing to
  // the sum: if half of a 10 by 10 area lies inside and holds 8, the result is 400 / 100 = 4.
  const uint64 pixels = uint64(area.Width()) * area.Height();
  if (pixels == 0) return 0.0;
  const dng_int_rect clipped = dng_int_rect_intersection(area, image.Bounds());
  const bool isFloat = image.PixelType() == ttFloat;
  if (clipped.IsEmpty()) return 0.0;
  // Strips of rows keep the buffer small whatever the area.
  const int32 strip = int32(std::max<uint32>(1, (1u << 20) / std::max<uint32>(clipped.Width(), 1)));
  std::vector<real32> floats;
  std::vector<uint16> shorts;
  real64 sum = 0.0;
  // A strip holds about a million samples at most, but at least one row: a width of 4000 gives
  // 1048576 / 4000 = 262 rows.
  for (int32 top = clipped.t; top < clipped.b; top += strip) {
    const dng_int_rect rows(top, clipped.l, std::min(clipped.b, top + strip), clipped.r);
    dng_pixel_buffer buffer;
    buffer.fArea = rows;
    buffer.fPlane = plane;
    buffer.fPlanes = 1;
    buffer.fRowStep = int32(rows.Width());
    // Any image that is not float is read as 16-bit samples, whatever its own integer type.
    buffer.fPixelType = isFloat ? ttFloat : ttShort;
    buffer.fPixelSize = isFloat ? 4 : 2;
    const size_t count = size_t(rows.Width()) * rows.Height();
    if (isFloat) {
      // The first strip is the tallest, so later resizes reuse its memory. The pointer is taken
      // after the resize, which may move the data.
      floats.resize(count);
      buffer.fData = floats.data();
    } else {
      shorts.resize(count);
      buffer.fData = shorts.data();
    }
    image.Get(buffer);
    if (isFloat)
      for (size_t i = 0; i < count; ++i) sum += floats[i];
    else
      for (size_t i = 0; i < count; ++i) sum += shorts[i];
  }
  return sum / real64(pixels);
}

wz_stage_min_max::wz_stage_min_max(uint32 planes) {
  if (planes == 0 || planes > 4) dng_throw_program_error("min-max stage of 1 to 4 planes");
  fSupports32 = true;
  fRangeMode = wz_range_passes_through;
  fInPlace = true;
  fDstPlanes = planes;
  for (uint32 t = 0; t < kThreadSlots; ++t)
    for (uint32 p = 0; p < 4; ++p) {
      // These start values give way to any smaller or larger sample. The lowest float is the
      // negated max(), because min() is the smallest positive normal value.
      fMin[t][p] = std::numeric_limits<real32>::max();
      fMax[t][p] = -std::numeric_limits<real32>::max();
    }
}

void wz_stage_min_max::Process_32(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                  const dng_int_rect& dstArea) {
  const uint32 slot = Slot(threadIndex);
  const dng_pixel_buffer& b = buffer.fBuffer;
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    real32 lo = fMin[slot][p], hi = fMax[slot][p];
    for (int32 r = dstArea.t; r < dstArea.b; ++r) {
      const real32* s = b.ConstPixel_T<real32>(r, dstArea.l, p);
      for (uint32 c = 0; c < dstArea.Width(); ++c) {
        // The accumulator is the first argument of min and max, so a NaN sample fails the
        // comparison and is left out.
        lo = std::min(lo, s[int64(c) * b.fColStep]);
        hi = std::max(hi, s[int64(c) * b.fColStep]);
      }
    }
    fMin[slot][p] = lo;
    fMax[slot][p] = hi;
  }
}

void wz_stage_min_max::Result(std::vector<real32>& minima, std::vector<real32>& maxima) const {
  minima.assign(fDstPlanes, std::numeric_limits<real32>::max());
  maxima.assign(fDstPlanes, -std::numeric_limits<real32>::max());
  for (uint32 t = 0; t < kThreadSlots; ++t)
    for (uint32 p = 0; p < fDstPlanes; ++p) {
      // Slots that received no tile still hold their start values and change nothing here.
      minima[p] = std::min(minima[p], fMin[t][p]);
      maxima[p] = std::max(maxima[p], fMax[t][p]);
    }
}

void wz_image_min_max(dng_host& host, const dng_image& image, std::vector<real32>& minima,
                      std::vector<real32>& maxima) {
  const uint32 planes = image.Planes();
  wz_stage_min_max stage(planes);
  // An empty image skips the pipe, and the results are then the stage's start values.
  if (image.Bounds().NotEmpty()) {
    wz_pipe pipe;
    wz_stage_get_image reader(image);
    pipe.AppendStage(&reader, false);
    pipe.AppendStage(&stage, false);
    pipe.PrepareAndRun(host, image.Bounds(), image.PixelType() == ttFloat ? wz_buffer_32 : wz_buffer_16);
  }
  stage.Result(minima, maxima);
}
