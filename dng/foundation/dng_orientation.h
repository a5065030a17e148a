// The orientation of an image relative to its stored pixels. Codes 0..7 are
// three bits: bit 0 a quarter turn (rows and columns swap), bit 1 a half
// turn, bit 2 a mirror applied before the turns; code 8 is unknown.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_orientation {
 public:
  enum : uint32 {
    kNormal = 0,
    kRotate90CW = 1,
    kRotate180 = 2,
    kRotate90CCW = 3,
    kMirror = 4,
    kMirror90CW = 5,
    kMirror180 = 6,
    kMirror90CCW = 7,
    kUnknown = 8,
  };

  constexpr dng_orientation() = default;
  // From a TIFF Orientation value.
  explicit dng_orientation(uint32 tiffValue) { SetFromTIFF(tiffValue); }

  static constexpr dng_orientation FromCode(uint32 code) { return dng_orientation(code, 0); }

  uint32 Code() const { return fCode; }

  // Values outside the TIFF table give the normal orientation.
  void SetFromTIFF(uint32 tiffValue);
  uint32 TIFFValue() const;

  bool FlipDiagonal() const;
  bool FlipHorizontal() const;
  bool FlipVertical() const;

  // The orientation that applies a, then b.
  static dng_orientation Compose(const dng_orientation& a, const dng_orientation& b);

  constexpr bool operator==(const dng_orientation& o) const { return fCode == o.fCode; }
  constexpr bool operator!=(const dng_orientation& o) const { return fCode != o.fCode; }

 private:
  constexpr dng_orientation(uint32 code, int) : fCode(code) {}

  uint32 fCode = kNormal;
};
