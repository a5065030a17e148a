// The area, pitch grid and planes to which an area-based opcode applies.
#pragma once

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_stream;

class dng_area_spec {
 public:
  static constexpr uint32 kDataSize = 32;

  explicit dng_area_spec(const dng_int_rect& area = dng_int_rect(), uint32 plane = 0, uint32 planes = 1,
                         uint32 rowPitch = 1, uint32 colPitch = 1)
      : fArea(area), fPlane(plane), fPlanes(planes), fRowPitch(rowPitch), fColPitch(colPitch) {}

  const dng_int_rect& Area() const { return fArea; }
  uint32 Plane() const { return fPlane; }
  uint32 Planes() const { return fPlanes; }
  uint32 RowPitch() const { return fRowPitch; }
  uint32 ColPitch() const { return fColPitch; }

  // Bad format unless planes and pitches are non-zero, the pitches fit in the
  // area, and the area is non-empty or both pitches are 1 (an empty area
  // covers everything).
  void ReadData(dng_stream& stream);
  void PutData(dng_stream& stream) const;

  // The part of the rectangle on the area's pitch grid: it starts and ends
  // on grid rows and columns; empty (all zero) when none lies inside.
  dng_int_rect Overlap(const dng_int_rect& tile) const;

 private:
  dng_int_rect fArea;
  uint32 fPlane;
  uint32 fPlanes;
  uint32 fRowPitch;
  uint32 fColPitch;
};
