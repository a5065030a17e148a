// Black-preserving transforms: CMYK to CMYK keeping pure black ink (and
// optionally pure cyan, magenta and yellow), and RGB to CMYK printing
// neutral grays with black ink only. Both sample an ordinary engine
// transform on a grid, correct the samples and keep them as one grid step.
#pragma once

#include <cstdint>

#include "color/engine/steps/ZelvEngineTransform.h"

// C, M, Y, K as ink amounts (0 none, 1 full).
struct ZelvInk4 {
  float v[4] = {0, 0, 0, 0};

  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
  friend ZelvInk4 operator+(ZelvInk4 a, const ZelvInk4& b) {
    for (int i = 0; i < 4; ++i) a.v[i] += b.v[i];
    return a;
  }
  friend ZelvInk4 operator-(ZelvInk4 a, const ZelvInk4& b) {
    for (int i = 0; i < 4; ++i) a.v[i] -= b.v[i];
    return a;
  }
  friend ZelvInk4 operator*(ZelvInk4 a, float s) {
    for (float& x : a.v) x *= s;
    return a;
  }
  float LargestAbsolute() const;
  ZelvInk4 Clamped() const;
};

// Moves colours near `reference` by its correction towards `target`, fading
// to no change 0.25 away in any ink.
ZelvInk4 ZelvPullToward(const ZelvInk4& p, const ZelvInk4& reference, const ZelvInk4& target);
// Blends a colour towards black ink of the target's level; `weight` 0 for a
// neutral colour (corrected fully), larger for colourful ones.
ZelvInk4 ZelvToneCorrect(ZelvInk4 p, float weight, const ZelvInk4& reference, const ZelvInk4& target);
// Ramps of luminance (index 0 darkest): for each source value the matching
// position on the destination ramp as a 15-bit 'CMYK' value.
void ZelvMatchRamp(int32_t* source, uint32_t n, int32_t* destination, uint32_t m, uint16_t* positions);

ZelvTransform* ZelvMakeBlackPreservingCMYK(ZelvEngineTransform* base, ZelvProfile* source, ZelvProfile* destination,
                                           int32_t intent, uint16_t sourceBlack, uint16_t destinationBlack,
                                           bool runLength, bool allPrimaries);
// The base itself (one more reference) when it does not apply.
ZelvTransform* ZelvMakeGrayToKRGB(ZelvEngineTransform* base, ZelvProfile* source, ZelvProfile* destination,
                                  int32_t intent);

// Whether a build request asks for one of the two, and the derived
// transform built from a plain engine transform of the same request.
bool ZelvBlackPreservationApplies(const ZelvBuildRequest& request);
ZelvTransform* ZelvMakeBlackPreserving(ZelvGlobals* context, const ZelvBuildRequest& request);
