// Raw rows stored as two fields, all even rows and then all odd ones: an
// image whose rows are every second row of a target, so that an ordinary
// strip reader fills one field straight into the real raw image.
#pragma once

#include "dng/foundation/dng_image.h"

class EvenOddImage : public dng_image {
 public:
  enum Field : uint32 { kEven = 0, kOdd = 1 };

  // Rows 0 .. (H + 1) / 2 for the even field, 0 .. H / 2 for the odd one,
  // H the target's height; the target's planes and pixel type. Bad format
  // (100006) for a field without rows. The target is not owned.
  EvenOddImage(dng_image& target, Field field);

 protected:
  // The adapter holds no pixels of its own: reading it is a program error.
  void DoGet(dng_pixel_buffer& buffer) const override;
  // Row i goes to target row 2i (even) or 2i + 1 (odd).
  void DoPut(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fTarget;
  Field fField;
};
