/*
 * Gathers count, sums and square sums of three planes from 16-bit pipe tiles and turns them into
 * means and deviations. Process_16 sums a tile into a local record without the lock, then takes
 * the writer's mutex just to add that record to the shared one. Finalize overwrites the sums in
 * place, so it belongs after the last Add and must run once per gathering.
 */
#include "raw/local/wz_mean_stddev.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

void Declare16(wz_pipe_stage& stage) {
  stage.fSupports16 = true;
  stage.fSupportsSigned16 = false;
  stage.fSupportsUnsigned16 = true;
  stage.fRangeMode = wz_range_any_in_unbounded_out;
  stage.fInPlace = true;
  stage.fDstPlanes = 3;
}

// The pixels of the area, or only those whose mask byte passes; mask null
// counts every pixel.
void AccumulateArea16(const dng_pixel_buffer& b, const dng_int_rect& area, wz_mean_stddev& s,
                      const uint8* mask = nullptr, int32 maskStep = 0, bool inside = false) {
  // Callers pass strips that may be empty; these return before the plane count is checked.
  if (area.IsEmpty()) return;
  if (b.fPlanes < 3) dng_throw_program_error("statistics of fewer than three planes");
  for (int32 r = area.t; r < area.b; ++r) {
    const uint16* p[3] = {b.ConstPixel_T<uint16>(r, area.l, 0), b.ConstPixel_T<uint16>(r, area.l, 1),
                          b.ConstPixel_T<uint16>(r, area.l, 2)};
    // The mask pointer refers to the area's top left pixel, hence the row relative to area.t.
    const uint8* m = mask ? mask + ptrdiff_t(r - area.t) * maskStep : nullptr;
    for (uint32 c = 0; c < area.Width(); ++c) {
      // Skips a pixel whose mask state differs from the wanted one: byte 7 is skipped when inside
      // is false and counted when it is true.
      if (m && (m[c] != 0) != inside) continue;
      for (int k = 0; k < 3; ++k) {
        const double x = p[k][c];
        s.fSum[k] += x;
        s.fSquares[k] += x * x;
      }
      ++s.fCount;
    }
  }
}

}  // namespace

void wz_mean_stddev::Add(const wz_mean_stddev& o) {
  for (int k = 0; k < 3; ++k) {
    fSum[k] += o.fSum[k];
    fSquares[k] += o.fSquares[k];
  }
  fCount += o.fCount;
}

void wz_mean_stddev::Finalize() {
  if (fCount == 0) dng_throw_program_error("statistics of no pixels");
  if (fCount == 1) {
    // With one pixel the sums already are the means, and n - 1 would divide by zero.
    for (double& d : fSquares) d = 0.0;
    return;
  }
  const double n = double(fCount);
  for (int k = 0; k < 3; ++k) {
    const double mean = fSum[k] / n;
    // For samples 1, 2, 3 the sum is 6 and the square sum 14, so 14 - 6 * 2 = 2, divided by 2
    // gives 1 and the deviation is 1. Rounding can push a nearly constant area's difference
    // slightly below zero; fabs keeps the root from becoming NaN.
    fSquares[k] = std::sqrt(std::fabs(fSquares[k] - fSum[k] * mean) / (n - 1.0));
    fSum[k] = mean;
  }
}

wz_mean_stddev_writer::wz_mean_stddev_writer(wz_mean_stddev& record) : fRecord(record) { Declare16(*this); }

void wz_mean_stddev_writer::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) {
  wz_mean_stddev local;
  AccumulateArea16(buffer.fBuffer, dstArea, local);
  std::lock_guard<std::mutex> lock(fMutex);
  fRecord.Add(local);
}

// Keeps references to the record and the mask, so both must outlive the stage.
wz_mean_stddev_masked_writer::wz_mean_stddev_masked_writer(wz_mean_stddev& record, bool inside, const dng_image& mask)
    : fRecord(record), fInside(inside), fMask(mask) {
  if (mask.PixelType() != ttByte || mask.Planes() != 1) dng_throw_program_error("statistics mask that is not 8-bit");
  Declare16(*this);
}

void wz_mean_stddev_masked_writer::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer,
                                              const dng_int_rect& dstArea) {
  wz_mean_stddev local;
  const dng_pixel_buffer& b = buffer.fBuffer;
  const dng_int_rect inner = dng_int_rect_intersection(dstArea, fMask.Bounds());
  if (inner.IsEmpty()) {
    // The tile lies wholly off the mask, where pixels count as 0: all of them belong to the
    // outside and none to the inside.
    if (!fInside) AccumulateArea16(b, dstArea, local);
  } else {
    if (!fInside) {
      const dng_int_rect& d = dstArea;
      // The part of the tile beyond the mask is split into four strips that do not overlap, so no
      // pixel is counted twice: above and below at full width, left and right at the height of
      // inner.
      AccumulateArea16(b, dng_int_rect(d.t, d.l, inner.t, d.r), local);
      AccumulateArea16(b, dng_int_rect(inner.b, d.l, d.b, d.r), local);
      AccumulateArea16(b, dng_int_rect(inner.t, d.l, inner.b, inner.l), local);
      AccumulateArea16(b, dng_int_rect(inner.t, inner.r, inner.b, d.r), local);
    }
    // The mask tile by tile, read-only.
    const dng_int_rect tile = fMask.RepeatingTile();
    // A size of at least 1 keeps the division defined and the loops advancing.
    const int32 th = std::max<int32>(int32(tile.Height()), 1), tw = std::max<int32>(int32(tile.Width()), 1);
    const auto first = [](int32 edge, int32 origin, int32 size) {
      const int64 d = int64(edge) - origin;
      // Rounds down to the tile grid, also left of the origin, where plain division would round
      // toward zero. With origin 0 and size 64, edge 130 gives 128 and edge -5 gives -64.
      return int32(origin + (d >= 0 ? d / size : -((-d + size - 1) / size)) * size);
    };
    for (int32 t = first(inner.t, tile.t, th); t < inner.b; t += th) {
      for (int32 l = first(inner.l, tile.l, tw); l < inner.r; l += tw) {
        const dng_int_rect part = dng_int_rect_intersection(inner, dng_int_rect(t, l, t + th, l + tw));
        if (part.IsEmpty()) continue;
        dng_const_tile_buffer m(fMask, part);
        AccumulateArea16(b, part, local, m.ConstPixel_T<uint8>(part.t, part.l), m.fRowStep, fInside);
      }
    }
  }
  std::lock_guard<std::mutex> lock(fMutex);
  fRecord.Add(local);
}
