// Reference kernels of the per-hue colour adjustments on float RGB: a pixel
// as (min, max, hue, range), hue in sextants 0..6 (0 red, 1 yellow, 2 green,
// 3 cyan, 4 blue, 5 magenta). Their table slots call them; other forms of a
// slot must agree to float rounding.
#pragma once

#include <cstdint>

// Slot 97: three planes to min, max, hue and range. Grey pixels get hue 0.
void RefConvertRGBToHueRange32(const float* r, const float* g, const float* b, float* minOut, float* maxOut,
                               float* hueOut, float* rangeOut, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                               int32_t dstRowStep);
// Slot 98: back to RGB; hues of 6 or more lose 6 (at most twice) first,
// and what is still outside 0..6 (or NaN) is held to it.
void RefConvertHueRangeToRGB32(const float* mn, const float* mx, const float* hue, float* r, float* g, float* b,
                               uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep);
// Slot 99: per-hue tables of `size` + 2 entries (entry i at hue 6 i / size):
// A the new hue, B a saturation amount, C a luminance amount. Pixels of
// range 0 are left as they are.
void RefAdjustHueSatLum32(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const float* tableA, const float* tableB, const float* tableC,
                          uint32_t size);
// Slot 139: the tuner's pass where local corrections reach it, per pixel:
// the hue and luminance tables of slot 99 (none when the tables are null),
// then where a local brightness or contrast amount is not 0 slot 140's
// curve on min and max alike, then the saturation: the saturation table's
// amount at the hue the pixel came in with plus the local amount; below 0
// towards the pixel's grey (-1 reaches it), above 0 raised, the local share
// sparing skin tones as vibrance does. A null amount plane counts as 0;
// without a saturation plane the saturation table acts within slot 99.
void RefAdjustLuminanceByHue32(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                               int32_t rowStep, const float* hueTable, const float* luminanceTable,
                               const float* saturationTable, uint32_t size, const float* brightness,
                               const float* contrast, int32_t localRowStep, const float* saturation,
                               int32_t saturationRowStep, float pivot);
// Slot 100: saturation raised by amount (> 0), skin tones (reds to oranges)
// spared, the least saturated colours raised most.
void RefIncreaseSaturation32(float* mn, float* mx, const float* hue, uint32_t rows, uint32_t cols, int32_t rowStep,
                             float amount);
// Slot 101: saturation lowered by -amount (amount < 0).
void RefDecreaseSaturation32(float* mn, float* mx, uint32_t rows, uint32_t cols, int32_t rowStep, float amount);

// Slot 104: grey from RGB by a per-hue weight table of `size` + 2 entries:
// grey = min + w (max - min), and for w < 0 the same mix made in a lightness
// space so that the grey can fall below min but never below 0. The output
// may be one of the inputs.
void RefMixGray32(const float* r, const float* g, const float* b, float* grey, uint32_t rows, uint32_t cols,
                  int32_t srcRowStep, int32_t dstRowStep, const float* table, uint32_t size);

// Slot 159: local colour toning in place. Each channel goes through the
// curve x + d x (1 - x) (through 0 and 1, slopes 1 + d and 1 - d at the
// ends), d from the pixel's blue-yellow amount (positive towards yellow)
// and magenta-green amount (positive towards green), softly held within
// +-0.96 so that no curve turns back. A null amount plane counts as 0.
void RefColorToneChroma32(float* r, float* g, float* b, int32_t rowStep, const float* blueYellow, int32_t byStep,
                          const float* magentaGreen, int32_t mgStep, uint32_t rows, uint32_t cols);

// Slot 140: where a brightness or contrast amount (each -1..1, beyond
// counts as the bound; a null plane counts as 0) is not 0, the sample goes
// through a curve about the pivot: mapped so that the pivot sits at one
// half, raised or lowered by b u (1 - u) and steepened about one half by
// c u (1 - u) (2 u - 1), and mapped back. Black and white stay.
void RefLocalToneCurve32(float* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const float* brightness,
                         const float* contrast, int32_t maskRowStep, float pivot);
