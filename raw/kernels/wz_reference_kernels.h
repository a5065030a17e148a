// The raw table's reference kernels: the results every other form of a slot
// must give. Float-to-integer conversions send NaN to 0 and saturate to the
// destination range; area kernels touch only the requested samples.
#pragma once

#include <cstdint>

// Forward declarations are enough here because the two types appear only behind a pointer or a
// reference; code that looks inside them needs the full definitions.
class dng_1d_table;
struct wz_exposure_kernel_args;

// No table length is passed, so the kernel cannot check an index against the table's end. A
// uint16_t sample can be 0 to 65535, and a table that covers them all takes 65536 entries.
void RefMapRow16(const uint16_t* src, uint16_t* dst, uint32_t count, const uint16_t* table);
void RefMapRowS16(const int16_t* src, int16_t* dst, uint32_t count, const uint16_t* table);

// Works in place on one area. Neither the counts nor the signed steps come with a buffer size, so
// the caller must make sure that each row and plane they reach lies inside the buffer.
void RefFlipSignArea16(uint16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t planeStep);
void RefPinArea32(float* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep, int32_t planeStep);

// Shared parameter list of the area conversions, with S the source and D the destination sample
// type. Both sides use the same rows, cols and planes but have their own steps, so a packed source
// can feed a padded destination. Both row steps come before both plane steps, and as all four are
// int32_t, the compiler will not catch a swap.
#define WZ_CONVERT_AREA_ARGS(S, D)                                                                         \
  const S *src, D *dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep, \
      int32_t sPlaneStep, int32_t dPlaneStep
void RefConvertArea8ToS16(WZ_CONVERT_AREA_ARGS(uint8_t, int16_t));
void RefConvertArea8To16(WZ_CONVERT_AREA_ARGS(uint8_t, uint16_t));
void RefConvertAreaS16To8(WZ_CONVERT_AREA_ARGS(int16_t, uint8_t));
void RefConvertArea16To8(WZ_CONVERT_AREA_ARGS(uint16_t, uint8_t));
// The dithered forms put their pattern arguments after the shared list. The pattern is a bare
// pointer, so it must be large enough for every index that the mask lets through.
void RefDitherAreaS16To8(WZ_CONVERT_AREA_ARGS(int16_t, uint8_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                         uint32_t left);
void RefDitherArea16To8(WZ_CONVERT_AREA_ARGS(uint16_t, uint8_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                        uint32_t left);
// The undithered conversions to or from float take a maximum as an extra last argument; the
// integer-only ones have none. Being uint32_t, it can hold 65535, which an int16_t could not.
void RefConvertArea8To32(WZ_CONVERT_AREA_ARGS(uint8_t, float), uint32_t maximum);
void RefConvertAreaS16To32(WZ_CONVERT_AREA_ARGS(int16_t, float), uint32_t maximum);
void RefConvertArea16To32(WZ_CONVERT_AREA_ARGS(uint16_t, float), uint32_t maximum);
void RefConvertArea32To8(WZ_CONVERT_AREA_ARGS(float, uint8_t), uint32_t maximum);
// Unlike the plain conversion from float to 8 bits, this one takes no maximum, so a caller
// switching between the two cannot choose the range here.
void RefDitherArea32To8(WZ_CONVERT_AREA_ARGS(float, uint8_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                        uint32_t left);
void RefConvertArea32ToS16(WZ_CONVERT_AREA_ARGS(float, int16_t), uint32_t maximum);
void RefConvertArea32To16(WZ_CONVERT_AREA_ARGS(float, uint16_t), uint32_t maximum);
void RefDitherArea32To16(WZ_CONVERT_AREA_ARGS(float, uint16_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                         uint32_t left);
#undef WZ_CONVERT_AREA_ARGS

void RefInterleaveThreePlanes8(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2, uint8_t* dst,
                               uint32_t count);
void RefInterleaveThreePlanes16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint16_t* dst,
                                uint32_t count);
void RefDeinterleaveThreePlanes8(const uint8_t* src, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2, uint32_t count);
void RefDeinterleaveThreePlanes16(const uint16_t* src, uint16_t* plane0, uint16_t* plane1, uint16_t* plane2,
                                  uint32_t count);

// Float to an integer of 0..hi: truncated toward zero, NaN and values below
// 1 give 0, values at or above hi + 1 give hi. The comparisons are written so
// that NaN fails the first and so that both map to single min/max steps.
inline uint32_t wz_truncate_saturate(double value, double hi) {
  // The direction of this test matters. Written as value < 0.0 ? 0.0 : value, it would let NaN
  // through, and the next step would then turn NaN into hi instead of 0.
  value = value > 0.0 ? value : 0.0;
  // With hi = 255, 254.9 passes and truncates to 254, 255.7 becomes 255 as truncation would give
  // anyway, and infinity becomes 255 too.
  value = value < hi ? value : hi;
  // Both pins have to come first, since casting a double outside the int32_t range is undefined.
  // hi may therefore be at most 2147483647, which covers 65535 but not 4294967295.
  return static_cast<uint32_t>(static_cast<int32_t>(value));  // hi fits, and int32 vectorises
}
// The three planes are changed in place and share one rowStep, so they must all have the same row
// layout.
void RefApplyColorMatrixS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                            int32_t rowStep, const int32_t* coefficients, uint32_t shift, uint32_t form);
void RefApplyColorMatrix32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                           const float* matrix);
// Writes plane0 alone; the other two are const. A caller that still needs the first input must
// copy it beforehand. The pointers are int16_t even when unsignedSamples is set, so unsigned data
// has to be cast by the caller.
void RefMixThreePlanesS16(int16_t* plane0, const int16_t* plane1, const int16_t* plane2, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const uint16_t* weights, bool unsignedSamples);
// Slot 31: one row between rows r1 and r2 from the four rows around it,
// weights in 1/16384 units, the result held between r1 and r2.
void RefInterpolateDoubleHeightRow16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                                     uint16_t* dst, uint32_t count, const int32_t* weights);
// Slot 59: block means of signed 16-bit samples (stored offset by 32768),
// rounded to nearest with halves up. Source rows hold factorH * cols
// samples.
void RefDownsampleAreaS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, uint32_t factorV, uint32_t factorH);
// The separate colStep lets one kernel walk planar samples, with a step of 1, or one channel of
// interleaved ones, with a step of 3 for three channels.
uint32_t RefMaxArea8(const uint8_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                     int32_t colStep, int32_t planeStep);
uint32_t RefFindAreaMax16(const uint16_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                          int32_t colStep, int32_t planeStep);
// Here the samples already use the full range of the return type, so no return value is left over
// to signal an empty area.
uint32_t RefMaxAreaU32(const uint32_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t colStep, int32_t planeStep);
// The totals are 64-bit because 32 bits run out early: 65537 samples of 65535 add up to exactly
// 4294967295, and one more would wrap.
void RefSumBelowThreshold16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint32_t count,
                            uint32_t clip, uint64_t* sums);
void RefSumNeutralCandidates16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint32_t count,
                               uint32_t clip, uint64_t* sums);
void RefSumBelowThresholdNeighbors16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                     const uint16_t* plane3, uint32_t count, uint32_t clip, uint64_t* sums);
void RefApplyRampTableS16(int16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const uint16_t* table,
                          double slope, double black, double radius, double qscale);
// The result goes to a separate dst, but there is only one rowStep, so dst must be laid out with
// the same row step as the source planes.
void RefConvertCameraToGray16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint16_t* dst,
                              uint32_t rows, uint32_t cols, int32_t rowStep, const int32_t* scales,
                              const int32_t* weights);
void RefConvertCameraToGray4Plane16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                    const uint16_t* plane3, uint16_t* dst, uint32_t rows, uint32_t cols,
                                    int32_t rowStep, const int32_t* scales, const int32_t* weights);
// counts comes without a size, so the kernel cannot tell where the array ends; the caller has to
// allocate the full range of bins.
void RefHistogramAreaRows16(const uint16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep, uint32_t* counts);
void RefToneMapRGB32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                     const wz_exposure_kernel_args& args);
void RefToneMapRGBCurves32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                           const wz_exposure_kernel_args& args);
// The mask has its own row step, so it need not be padded like the image planes.
void RefToneMapRGBMasked32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                           const wz_exposure_kernel_args& args, const float* mask, int32_t maskRowStep);
void RefApplyRGBToneS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                        int32_t rowStep, const uint16_t* table);
// c1 and c2 are passed here while the inverse below takes no coefficients, so changing them does
// not carry over to the way back.
void RefConvertRGBtoYCCS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                           int32_t rowStep, int32_t c1, int32_t c2);
void RefConvertYCCtoRGBS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                           int32_t rowStep);
// Takes a run of count pixels and no steps, so a caller covers a padded area row by row.
void RefApplyHueSatMap32(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                         uint32_t sats);
void RefApplyHueSatMap3D32(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                           uint32_t sats, uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode,
                           float value);
// Two factors are passed for three channels, and three for four in the ABCD form, so one channel
// in each has none of its own.
void RefConvertABCtoRGB32(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                          uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                          float clip, float highlight, const float* matrix);
void RefConvertABCDtoRGB32(const float* c0, const float* c1, const float* c2, const float* c3, float* o0, float* o1,
                           float* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                           float w1, float w2, float clip, float highlight, const float* matrix);
// The highlight handling of four white-balanced camera channels (factors
// w0 >= w1 >= w2 >= 1 already applied): clipping at L with the excess
// counted by how far each channel's factor let it rise, the 3 x 4 matrix,
// the highlight scale H and the pull of clipped pixels towards the
// unclipped result.
void wz_abcd_highlight_pixel(const float balanced[4], float out[3], float w1, float w2, float L, float H,
                             const float* m);
// In this integer form the factors, clip and highlight are uint32_t. A float argument would
// convert silently and lose its fraction: 1.9 passed as w0 arrives as 1.
void RefConvertABCtoRGBS16(const int16_t* c0, const int16_t* c1, const int16_t* c2, int16_t* o0, int16_t* o1,
                           int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                           uint32_t w0, uint32_t w1, uint32_t clip, uint32_t highlight, const int32_t* coefficients,
                           uint32_t shift);
void RefConvertABCDtoRGBS16(const int16_t* c0, const int16_t* c1, const int16_t* c2, const int16_t* c3, int16_t* o0,
                            int16_t* o1, int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t clip,
                            uint32_t highlight, const int32_t* coefficients, uint32_t shift);
