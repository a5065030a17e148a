// The one description of pixel memory: a rectangle of samples over a range
// of planes, laid out by three independent steps (in samples, possibly
// negative), of one TIFF sample type. It never owns the memory it describes.
#pragma once

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_types.h"

// The largest value of an integer pixel type, 0 for the others.
uint32 tiff_type_range(uint32 pixelType);

class dng_pixel_buffer {
 public:
  dng_int_rect fArea;
  uint32 fPlane = 0;
  uint32 fPlanes = 1;
  int32 fRowStep = 1;
  int32 fColStep = 1;
  int32 fPlaneStep = 1;
  uint32 fPixelType = ttUndefined;
  uint32 fPixelSize = 0;
  void* fData = nullptr;
  bool fDirty = true;

  dng_pixel_buffer() = default;
  dng_pixel_buffer(const dng_pixel_buffer&) = default;
  dng_pixel_buffer& operator=(const dng_pixel_buffer&) = default;
  virtual ~dng_pixel_buffer() = default;

  const dng_int_rect& Area() const { return fArea; }

  // Offsets are computed in 64 bits; nothing checks the sample is inside.
  void* PixelAddress(int32 row, int32 col, int32 plane) const {
    const int64 offset = (int64(row) - fArea.t) * fRowStep + (int64(col) - fArea.l) * fColStep +
                         (int64(plane) - int64(fPlane)) * fPlaneStep;
    return static_cast<uint8*>(fData) + offset * int64(fPixelSize);
  }
  const void* ConstPixel(int32 row, int32 col, uint32 plane = 0) const {
    return PixelAddress(row, col, static_cast<int32>(plane));
  }
  void* DirtyPixel(int32 row, int32 col, uint32 plane = 0) { return PixelAddress(row, col, static_cast<int32>(plane)); }

  template <typename T>
  const T* ConstPixel_T(int32 row, int32 col, uint32 plane = 0) const {
    return static_cast<const T*>(ConstPixel(row, col, plane));
  }
  template <typename T>
  T* DirtyPixel_T(int32 row, int32 col, uint32 plane = 0) {
    return static_cast<T*>(DirtyPixel(row, col, plane));
  }

  // 255, 65535 or 4294967295 for the integer types; 0 otherwise.
  uint32 PixelRange() const;

  void SetConstant(const dng_int_rect& area, uint32 plane, uint32 planes, uint32 value);
  void SetZero(const dng_int_rect& area, uint32 plane, uint32 planes);

  void CopyArea(const dng_pixel_buffer& src, const dng_int_rect& area, uint32 srcPlane, uint32 dstPlane, uint32 planes);
  void CopyArea(const dng_pixel_buffer& src, const dng_int_rect& area, uint32 plane, uint32 planes) {
    CopyArea(src, area, plane, plane, planes);
  }

  // The phase of dstArea's top-left corner in the repetition of
  // repeatingArea anchored at its own position.
  static dng_int_point RepeatPhase(const dng_int_rect& repeatingArea, const dng_int_rect& dstArea);

  void RepeatArea(const dng_int_rect& srcArea, const dng_int_rect& dstArea);
  // Fills the margins around innerArea by repeating its edge periods.
  void RepeatSubArea(const dng_int_rect& innerArea, uint32 repeatV, uint32 repeatH);

  void ShiftRight(uint32 shift);

  real64 MaxDifference(const dng_pixel_buffer& other, const dng_int_rect& area, uint32 plane, uint32 planes) const;
};

// Orders three loops (counts and per-buffer steps, in samples) so that the
// innermost is the most contiguous and merges adjacent runs. Pointers move
// where a step had to be turned positive.
void dng_optimize_loop_order(const void*& sPtr, void*& dPtr, uint32 sPixelSize, uint32 dPixelSize, uint32& count0,
                             uint32& count1, uint32& count2, int32& sStep0, int32& sStep1, int32& sStep2, int32& dStep0,
                             int32& dStep1, int32& dStep2);
void dng_optimize_loop_order(void*& dPtr, uint32 pixelSize, uint32& count0, uint32& count1, uint32& count2,
                             int32& step0, int32& step1, int32& step2);
