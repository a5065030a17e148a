// The full-size demosaic of four-plane 2 x 2 mosaics (four cell positions
// kept apart, plane 0 at (even, even), 1 (even, odd), 2 (odd, even), 3 (odd,
// odd)): each thread streams its source tile row by row through a ring of
// row buffers, running four row kernels at growing delays on log-encoded
// samples.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_filter_task.h"

class dng_host;

// A ring of rows, each of several sub-rows of equal step, in one block.
class wz_row_buffers {
 public:
  void Allocate(dng_memory_allocator& allocator, uint32 rows, uint32 subRows, uint32 subRowBytes, uint32 alignment,
                uint32 leadBytes, uint32 tailBytes);
  // The last row becomes row 0 and the others move down by one.
  void RotateRowPointers(uint32 rows);

  uint16* SubRow(uint32 row, uint32 subRow) const {
    return reinterpret_cast<uint16*>(fRows[row] + ptrdiff_t(subRow) * fStep);
  }
  uint8* Row(uint32 row) const { return fRows[row]; }
  int32 Step() const { return fStep; }

 private:
  uint32 fRowCount = 0;
  int32 fStep = 0;
  std::unique_ptr<dng_memory_block> fBlock;
  std::vector<uint8*> fRows;
};

// The sub-row step for `bytes` rounded up to the alignment, moved on while
// any of the first `rows` sub-rows would start within 128 bytes of a 64 KiB
// boundary (cache aliasing); the rounded size when 64 steps all fail.
uint32 ChooseRowStep(uint32 bytes, uint32 rows, uint32 alignment);

// What the streaming demosaics share: a source tile grown by the margin,
// log-encoded in place, a ring of margin + 2 rows per thread, and the last
// step, the adaptive smoothing of four planes written out row by row.
class wz_ring_demosaic_task : public dng_filter_task {
 public:
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override;

  uint32 Threshold() const { return fThreshold; }

 protected:
  wz_ring_demosaic_task(const dng_image& src, dng_image& dst, int32 margin, uint32 subRows);

  // One 16-bit source plane of a pattern repeating every `repeat` into
  // dstPlanes 16-bit planes; other images are program errors naming `what`.
  void SetOnePlaneSource(uint32 plane, uint32 dstPlanes, const dng_int_point& repeat, const dng_int_point& unitCell,
                         const char* what);
  void EncodeTile(dng_pixel_buffer& src, uint32 firstPlane, uint32 planes) const;
  const uint16* DecodeTable() const { return static_cast<const uint16*>(fDecode->Buffer()); }
  // Smooths sub-rows inSub.. of the ring rows around `centre` into sub-rows
  // outSub.. of the centre row, from the margin's column, and writes them
  // into the destination when image row `row` lies in it.
  void FinishRow(wz_row_buffers& ring, uint32 centre, uint32 inSub, uint32 outSub, int32 width, int32 row,
                 dng_pixel_buffer& dst) const;

  int32 fMargin;
  // Columns of margin on each side of a sub-row (the row margin unless a
  // task reaches further sideways).
  int32 fColumnMargin;
  uint32 fRingRows;
  uint32 fSubRows;
  uint32 fThreshold = 2048;
  wz_row_buffers fRing[kMaxMPThreads];

 private:
  std::unique_ptr<dng_memory_block> fEncode;
  std::unique_ptr<dng_memory_block> fDecode;
};

class wz_square_interpolator : public wz_ring_demosaic_task {
 public:
  // threshold: the demosaic level (1 by default), used within 1..8.
  wz_square_interpolator(const dng_image& src, dng_image& dst, uint32 plane, real64 threshold);

  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

// Four-colour mosaics of other pattern sizes (2, 4 or 8 rows and columns),
// after a plain interpolation into four planes: three passes move each
// sample's missing colours towards its own value plus the colour
// differences of its eight neighbours, then the adaptive smoothing of the
// square demosaic finishes. colourMap[j][k] is the plane of the colour at
// image position (j mod 8, k mod 8).
class wz_smooth_generic : public wz_ring_demosaic_task {
 public:
  wz_smooth_generic(const dng_image& src, dng_image& dst, const uint8 colourMap[8][8]);

  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;

 private:
  void SmoothRow(const uint16* const* above, const uint16* const* centre, const uint16* const* below,
                 uint16* const* out, int32 firstCol, int32 count, int32 row) const;

  uint8 fMap[8][8] = {};
};

void SmoothGeneric(dng_host& host, const dng_image& src, dng_image& dst, const uint8 colourMap[8][8]);

// Over the destination's bounds, bottom and right raised to even values.
void InterpolateSquare(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane, real64 threshold);
