/*
 * Converts between TIFF orientation values and the three-bit codes, tells which flips a code
 * stands for, and joins two orientations into one.
 */
#include "dng/foundation/dng_orientation.h"

namespace {

// Code for TIFF values 1..9.
constexpr uint32 kCodeOfTIFF[9] = {0, 4, 2, 6, 7, 1, 5, 3, 8};

constexpr uint32 kTurns = 3;
constexpr uint32 kHalfTurn = 2;
constexpr uint32 kMirrorBit = 4;

}  // namespace

void dng_orientation::SetFromTIFF(uint32 tiffValue) {
  fCode = (tiffValue >= 1 && tiffValue <= 9) ? kCodeOfTIFF[tiffValue - 1] : kNormal;
}

uint32 dng_orientation::TIFFValue() const {
  for (uint32 i = 0; i < 9; ++i) {
    if (kCodeOfTIFF[i] == fCode) return i + 1;
  }
  return 1;
}

bool dng_orientation::FlipDiagonal() const { return (fCode & 1) != 0; }

bool dng_orientation::FlipHorizontal() const {
  const bool halfTurn = (fCode & kHalfTurn) != 0;
  // A half turn reverses columns as a mirror does, so the two cancel: code 6 has no horizontal
  // flip.
  return (fCode & kMirrorBit) ? !halfTurn : halfTurn;
}

bool dng_orientation::FlipVertical() const { return ((fCode ^ (fCode >> 1)) & 1) != 0; }

dng_orientation dng_orientation::Compose(const dng_orientation& a, const dng_orientation& b) {
  uint32 first = a.fCode;
  if (b.fCode & kMirrorBit) {
    // A mirror after a turn equals the mirror before the opposite turn.
    first ^= kMirrorBit;
    // A quarter turn (1) followed by a mirror (4): first becomes 5, then 7, and (7 + 4) & 3 = 3
    // with the mirror bit gives 7.
    if (first & 1) first ^= kHalfTurn;
  }
  return FromCode(((first + b.fCode) & kTurns) | (first & kMirrorBit));
}
