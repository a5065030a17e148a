// The raw engine's table of pixel kernels: every pixel loop of the raw
// engine's stages and tasks is called through one of these slots, so that
// start-up can put processor-specific variants in without callers knowing.
// Callers read the slot at each call and never keep an entry.
//
// Steps count samples of the pointer's own type. Slots whose argument list
// has not been fixed by a caller yet are typed wz_kernel_pending and hold a
// kernel that stops the program: a slot without a kernel must never pass
// silently.
#pragma once

#include <cstdint>

class dng_1d_table;
struct wz_sharpen_luma_params;
struct wz_localized_detail_params;
struct wz_sharpen_combine_params;
struct wz_output_sharpen_final_params;
struct wz_tone_map_kernel_args;
struct wz_warp_resample_args;
struct wz_warp_table_args;
struct wz_coordinate_planes;
struct wz_range_mask_params;

using wz_kernel_pending = void (*)();

// (src, dst, rows, cols, planes, src row step, dst row step, src plane step,
// dst plane step); columns are contiguous.
template <typename S, typename D>
using wz_convert_area_fn = void (*)(const S* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes,
                                    int32_t sRowStep, int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep);

// The same plus the integer value that stands for 1.0 (255 or 65535).
template <typename S, typename D>
using wz_convert_range_fn = void (*)(const S* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes,
                                     int32_t sRowStep, int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep,
                                     uint32_t maximum);

// The same with ordered dither: n = pattern[((top + row) & mask) * (mask + 1)
// + ((left + col) & mask)], mask + 1 a power of two (the 128 x 128 table
// passes 127), top and left the area's position in the image.
template <typename S, typename D>
using wz_dither_area_fn = void (*)(const S* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes,
                                   int32_t sRowStep, int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep,
                                   const uint16_t* pattern, uint32_t mask, uint32_t top, uint32_t left);

// Three planes into one pixel-interleaved run of count pixels, and back.
template <typename T>
using wz_interleave3_fn = void (*)(const T* plane0, const T* plane1, const T* plane2, T* dst, uint32_t count);
template <typename T>
using wz_deinterleave3_fn = void (*)(const T* src, T* plane0, T* plane1, T* plane2, uint32_t count);

// What the exposure kernels apply; tables are 4096-interval curves over
// 0..1 (null when not used).
struct wz_exposure_kernel_args {
  float gain = 1.0f;
  float rolloff = 1.0f;
  float whiteClip = 1.0f;
  float softGain = 1.0f;
  float epsilon = 1.0f / 65536.0f;
  const float* rolloffTable = nullptr;
  const float* whiteTable = nullptr;
  const float* blackTables[3] = {};
  const float* liftTable = nullptr;
};

struct wz_raw_kernel_table {
  void (*MapRow16)(const uint16_t* src, uint16_t* dst, uint32_t count, const uint16_t* table);  // 0
  void (*MapRowS16)(const int16_t* src, int16_t* dst, uint32_t count, const uint16_t* table);   // 1
  wz_kernel_pending RepairDefectPixelsRow16;                                                    // 2
  // Five mosaic rows (row - 2 .. row + 2), destination, count, true when the
  // first sample is green.
  void (*FixHotDeadPixelsRow16)(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0,
                                const uint16_t* rowP1, const uint16_t* rowP2, uint16_t* dst, uint32_t count,
                                bool phase);          // 3
  wz_kernel_pending InterpolateGreenRow16;            // 4
  wz_kernel_pending InterpolateColorDifferenceRow16;  // 5
  wz_kernel_pending InterpolateRedBlueRow16;          // 6
  // Slots 7 and 18 to 26: the full-size two-by-four demosaic (wz_fuji_kernels.h).
  void (*DemosaicFujiPassE16)(const uint16_t* green, const uint16_t* inRed, const uint16_t* inBlue, uint16_t* red,
                              uint16_t* outGreen, uint16_t* blue, uint32_t count);  // 7
  // A direction code per pixel of a row from its 18-row window
  // (wz_edge_direction_kernels.h).
  void (*ClassifyEdgeDirectionRow16)(const uint16_t* const* window, uint16_t* codes, uint32_t count);  // 8
  // Two colour triples blended by the direction codes around each pixel
  // (wz_mask_count_kernels.h).
  void (*BlendByMaskCountRow16)(const uint16_t* first0, const uint16_t* first1, const uint16_t* first2,
                                const uint16_t* second0, const uint16_t* second1, const uint16_t* second2,
                                const uint16_t* codesAbove, const uint16_t* codes, const uint16_t* codesBelow,
                                uint16_t* out0, uint16_t* out1, uint16_t* out2, uint32_t count);  // 9
  // The float passes of the full-size Bayer demosaic; parity is true when the
  // run's first sample is green and flips per sample.
  void (*MeasureBayerGradients32)(const float* src, int32_t rowStep, float* out1, float* out2, float* out3, float* out4,
                                  float* out5, float* out6, int32_t count, bool parity);  // 10
  void (*MeasureGradientSpread32)(const float* srcH, const float* srcV, int32_t rowStep, float* outH, float* outV,
                                  int32_t count);  // 11
  void (*FilterBayerDirectional32)(const float* mosaic, const float* diffRight, const float* sumH,
                                   const float* diffDown, const float* sumV, const float* activityH,
                                   const float* activityV, int32_t mosaicStep, int32_t scratchStep, float* green,
                                   float* confidence, int32_t count, bool parity, float angleThreshold,
                                   float angleSlope, float detailWeight, float greenBias);  // 12
  void (*InterpolateColorDifferences32)(const float* color, const float* green, int32_t colorRowStep,
                                        int32_t greenRowStep, float* outA, float* outB, int32_t count,
                                        bool parity);  // 13
  void (*RefineBayerColors32)(const float* ref, const float* planeA, const float* planeB, const float* weight,
                              int32_t rowStep, float* outRef, float* outA, float* outB, int32_t count, bool parity,
                              float below, float above);  // 14
  void (*RefineBayerColorsCross32)(const float* planeA, const float* ref, const float* planeB, const float* weight,
                                   float* outA, float* outRef, float* outB, int32_t rowStep, int32_t count, bool parity,
                                   float below, float above);  // 15
  // In place: v = (v x gain + 2^(shift - 1)) >> shift, saturated to 65535.
  void (*ApplyBayerGains16)(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift,
                            bool clip);  // 16
  void (*ApplyPlaneGains16)(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                            uint32_t shift, bool clip);  // 17
  void (*DemosaicFujiPassA16)(const uint16_t* const* rows, uint16_t* dst, uint32_t count, int32_t row,
                              int32_t col);  // 18
  void (*DemosaicFujiPassB16)(const uint16_t* up, const uint16_t* mid, const uint16_t* down, uint16_t* outFalling,
                              uint16_t* outRising, uint32_t count, int32_t row, int32_t col);  // 19
  void (*DemosaicFujiPassC16)(const uint16_t* const* mosaic, const uint16_t* const* own, const uint16_t* other,
                              uint16_t* dst, uint32_t count, int32_t row, int32_t col, uint32_t threshold,
                              bool falling);  // 20
  void (*DemosaicFujiPassD16)(const uint16_t* const* mosaic, const uint16_t* const* green, uint16_t* outRed,
                              uint16_t* outBlue, uint32_t count, int32_t row, int32_t col);  // 21
  void (*DemosaicFujiPassF16)(const uint16_t* const* rgb, uint16_t* const* out, uint32_t count, int32_t row,
                              int32_t col);  // 22
  void (*DemosaicFujiPassG16)(const uint16_t* const* greens, const uint16_t* const* first,
                              const uint16_t* const* second, uint16_t* const* out, uint32_t count, int32_t row,
                              int32_t col);  // 23
  void (*DemosaicFujiPassH16)(const uint16_t* const* planes, uint16_t* const* outA, uint16_t* const* outB,
                              uint32_t count, int32_t col, uint32_t limit);                                   // 24
  void (*SmoothFujiRow16)(const uint16_t* const* rows, uint16_t* outRed, uint16_t* outBlue, uint32_t count);  // 25
  void (*SharpenFujiRow16)(const uint16_t* greenUp, const uint16_t* green, const uint16_t* greenDown,
                           const uint16_t* inRed, const uint16_t* inBlue, uint16_t* red, uint16_t* outGreen,
                           uint16_t* blue, uint32_t count, uint32_t threshold, bool sharpen);  // 26
  // The four-plane demosaic on log-encoded rows (see the reference kernels).
  void (*DemosaicSquarePassA16)(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                                const uint16_t* r4, uint16_t* dst, uint32_t count);  // 27
  void (*DemosaicSquarePassB16)(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                                const uint16_t* r4, uint16_t* dst, uint32_t count);  // 28
  void (*DemosaicSquarePassC16)(const uint16_t* const* mosaic, const uint16_t* const* diagonal, uint16_t* const* out,
                                uint32_t count, bool colParity);  // 29
  void (*DemosaicSquarePassD16)(const uint16_t* const* rows, uint16_t* const* out, uint32_t count,
                                uint32_t threshold);  // 30
  void (*InterpolateDoubleHeightRow16)(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                                       uint16_t* dst, uint32_t count, const int32_t* weights);  // 31
  // The largest sample of rows x cols pixels of the planes; 0 for none.
  uint32_t (*MaxArea8)(const uint8_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t colStep, int32_t planeStep);  // 32
  uint32_t (*FindAreaMax16)(const uint16_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                            int32_t colStep, int32_t planeStep);  // 33
  uint32_t (*MaxAreaU32)(const uint32_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                         int32_t colStep, int32_t planeStep);  // 34
  // In place on three signed 16-bit planes: out = ((sum c x (in + 32768)) +
  // 2^(shift - 1)) >> shift, minus 32768, saturated. Form 1 writes planes 1
  // and 2 as plain signed values, form 2 reads them so.
  void (*ApplyColorMatrixS16)(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                              int32_t rowStep, const int32_t* coefficients, uint32_t shift, uint32_t form);  // 35
  // Three 8-bit planes through a 256-entry table and nine coefficients (row
  // by row, `shift` fraction bits) into three unsigned 16-bit planes.
  void (*ConvertColorArea8To16)(const uint8_t* src, uint16_t* dst, uint32_t rows, uint32_t cols, int32_t sRowStep,
                                int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* table,
                                const int16_t* coefficients, uint32_t shift);  // 36
  // In place on three float planes, each result pinned to 0..1.
  void (*ApplyColorMatrix32)(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const float* matrix);  // 37
  // Slots 38 to 40: the separable median and its limit (wz_rank_kernels.h).
  void (*MedianFilterRowsS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                              int32_t dstRowStep, uint32_t radius);  // 38
  void (*MedianFilterColumnsS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                 int32_t dstRowStep, uint32_t radius);  // 39
  void (*LimitDeviationS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, int32_t limit);  // 40
  void (*FlipSignArea16)(uint16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                         int32_t planeStep);  // 41
  void (*PinArea32)(float* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                    int32_t planeStep);                    // 42
  wz_convert_area_fn<uint8_t, int16_t> ConvertArea8ToS16;  // 43
  wz_convert_area_fn<uint8_t, uint16_t> ConvertArea8To16;  // 44
  wz_convert_area_fn<int16_t, uint8_t> ConvertAreaS16To8;  // 45
  wz_convert_area_fn<uint16_t, uint8_t> ConvertArea16To8;  // 46
  wz_dither_area_fn<int16_t, uint8_t> DitherAreaS16To8;    // 47
  wz_dither_area_fn<uint16_t, uint8_t> DitherArea16To8;    // 48
  wz_convert_range_fn<uint8_t, float> ConvertArea8To32;    // 49
  wz_convert_range_fn<int16_t, float> ConvertAreaS16To32;  // 50
  wz_convert_range_fn<uint16_t, float> ConvertArea16To32;  // 51
  wz_convert_range_fn<float, uint8_t> ConvertArea32To8;    // 52
  wz_dither_area_fn<float, uint8_t> DitherArea32To8;       // 53
  wz_convert_range_fn<float, int16_t> ConvertArea32ToS16;  // 54
  wz_convert_range_fn<float, uint16_t> ConvertArea32To16;  // 55
  wz_dither_area_fn<float, uint16_t> DitherArea32To16;     // 56
  wz_kernel_pending EncodeAreaS16;                         // 57
  wz_kernel_pending DecodeAreaS16;                         // 58
  void (*DownsampleAreaS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, uint32_t factorV, uint32_t factorH);  // 59
  // Slots 60 to 64, 69 and 71: one-dimensional resampling at 32.32
  // positions, nearest-neighbour zoom and the transpose
  // (wz_resample_kernels.h).
  void (*ResampleRowsS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                          const int16_t* weights, uint32_t taps, uint32_t weightStep);  // 60
  void (*FilterColumnsS16)(const int16_t* src, int16_t* dst, uint32_t cols, int32_t srcRowStep, const int16_t* weights,
                           uint32_t taps);  // 61
  void (*Resample32Taps)(const float* src, float* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                         int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi, const float* weights,
                         uint32_t taps, uint32_t weightStep);  // 62
  void (*FilterColumns32)(const float* src, float* dst, uint32_t cols, int32_t srcRowStep, const float* weights,
                          uint32_t taps);  // 63
  void (*ResampleNearestS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                             int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi);  // 64
  wz_interleave3_fn<uint8_t> InterleaveThreePlanes8;                                                    // 65
  wz_interleave3_fn<uint16_t> InterleaveThreePlanes16;                                                  // 66
  wz_deinterleave3_fn<uint8_t> DeinterleaveThreePlanes8;                                                // 67
  wz_deinterleave3_fn<uint16_t> DeinterleaveThreePlanes16;                                              // 68
  void (*CopyTransposedS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstStep);  // 69
  // Plane 0 = (w0 p0 + w1 p1 + w2 p2 + 8192) >> 14 on the samples' values
  // (signed samples stand for value - 32768), saturated; unsignedSamples
  // reads and writes plain 16-bit values through the same pointers.
  void (*MixThreePlanesS16)(int16_t* plane0, const int16_t* plane1, const int16_t* plane2, uint32_t rows, uint32_t cols,
                            int32_t rowStep, const uint16_t* weights, bool unsignedSamples);  // 70
  void (*ResampleRowPlanesS16)(const int16_t* src, int16_t* dst, uint32_t cols, uint32_t planes, int32_t srcPlaneStep,
                               int32_t dstPlaneStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                               const int16_t* weights, uint32_t taps, uint32_t weightStep);  // 71
  // Adds to sums[p] the samples of the pixels whose three samples are all
  // below clip.
  void (*SumBelowThreshold16)(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint32_t count,
                              uint32_t clip, uint64_t* sums);  // 72
  // The same weighted by how far the pixel is from the camera's primaries.
  void (*SumNeutralCandidates16)(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint32_t count,
                                 uint32_t clip, uint64_t* sums);  // 73
  // Slot 72 for four planes.
  void (*SumBelowThresholdNeighbors16)(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                       const uint16_t* plane3, uint32_t count, uint32_t clip, uint64_t* sums);  // 74
  // Slot 76 on signed 16-bit planes: factors in 12-bit fixed point, the
  // coefficients (columns in channel order) at 2^shift, the clip level in 16
  // bits and the highlight scale in 15 bits.
  void (*ConvertABCtoRGBS16)(const int16_t* c0, const int16_t* c1, const int16_t* c2, int16_t* o0, int16_t* o1,
                             int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                             uint32_t w0, uint32_t w1, uint32_t clip, uint32_t highlight, const int32_t* coefficients,
                             uint32_t shift);  // 75
  // Three camera channels in channel order (largest white-balance factor
  // first) to RGB: the first two scaled by w0 and w1, clipping at the clip
  // level, the matrix (columns in channel order, row-major), the highlight
  // scale and the pull of clipped pixels towards the unclipped result.
  // Inputs are read before outputs are written, so the planes may coincide.
  void (*ConvertABCtoRGB32)(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                            uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                            float clip, float highlight, const float* matrix);  // 76
  // Slots 77 and 78: local white balance (wz_render_kernels.h).
  void (*ConvertABCtoRGBBlend32)(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                                 float w1, float clip, const float* matrix);  // 77
  void (*ConvertABCtoRGBLocal32)(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                                 float w1, float clip, const float* matrix, const float* temperature, const float* tint,
                                 int32_t maskRowStep, const float* table0, const float* table1, const float* table2,
                                 float scale, uint32_t stride);  // 78
  // Slot 80 on signed 16-bit planes, set up as slot 75 (w0..w2 in 12-bit
  // fixed point, twelve coefficients at 2^shift).
  void (*ConvertABCDtoRGBS16)(const int16_t* c0, const int16_t* c1, const int16_t* c2, const int16_t* c3, int16_t* o0,
                              int16_t* o1, int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                              int32_t dstRowStep, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t clip,
                              uint32_t highlight, const int32_t* coefficients, uint32_t shift);  // 79
  // The same for four camera channels (w0 >= w1 >= w2 >= 1 in channel
  // order, the fourth unscaled) with a 3 x 4 matrix.
  void (*ConvertABCDtoRGB32)(const float* c0, const float* c1, const float* c2, const float* c3, float* o0, float* o1,
                             float* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                             float w1, float w2, float clip, float highlight, const float* matrix);  // 80
  // In place: each signed sample through the 65,536-entry table of the DNG
  // exposure ramp with these coefficients (indexed by value + 0x8000).
  void (*ApplyRampTableS16)(int16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const uint16_t* table,
                            double slope, double black, double radius, double qscale);  // 81
  // In place: each pixel's largest and smallest sample through the table
  // (indexed by value + 0x8000), the middle one kept at its relative place
  // between them, rounded to nearest.
  void (*ApplyRGBToneS16)(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const uint16_t* table);  // 82
  // In place, signed samples, results saturated.
  void (*ConvertRGBtoYCCS16)(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                             int32_t rowStep, int32_t c1, int32_t c2);  // 83
  void (*ConvertYCCtoRGBS16)(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                             int32_t rowStep);  // 84
  void (*ThresholdAreaS16)(int16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                           int32_t planeStep, int16_t threshold);  // 85
  void (*ClipWarningS16)(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows, uint32_t cols, int32_t rowStep,
                         bool showShadows, bool showHighlights, int16_t lo, int16_t hi, const int16_t* lowColor,
                         const int16_t* highColor);  // 86
  // Slots 87 and 88: the 16-bit separable blur (wz_blur_kernels.h).
  void (*ConvolveRowsS16)(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps,
                          uint32_t radius);  // 87
  void (*ConvolveColumnsS16)(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                             uint32_t radius);  // 88
  wz_kernel_pending AttenuateDifferenceRowS16;  // 89
  // Slots 90, 154, 182 and 183: the vignette and warp stages (wz_warp_kernels.h).
  void (*VignetteThreePlanesS16)(int16_t* p0, int16_t* p1, int16_t* p2, int32_t rowStep, const uint16_t* mask,
                                 int32_t maskRowStep, uint32_t rows, uint32_t cols, uint32_t shift);  // 90
  // Slots 91 to 94: local minimum and maximum (wz_blur_kernels.h).
  void (*FilterMinRowsS16)(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius);  // 91
  void (*FilterMaxRowsS16)(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius);  // 92
  void (*FilterMinColumnsS16)(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count,
                              uint32_t radius);  // 93
  void (*FilterMaxColumnsS16)(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count,
                              uint32_t radius);  // 94
  wz_kernel_pending MinAreaS16;                  // 95
  wz_kernel_pending MaxAreaS16;                  // 96
  // Slots 97 to 101 and 104: per-hue colour work (wz_hue_kernels.h).
  void (*ConvertRGBToHueRange32)(const float* r, const float* g, const float* b, float* mn, float* mx, float* hue,
                                 float* range, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                 int32_t dstRowStep);  // 97
  void (*ConvertHueRangeToRGB32)(const float* mn, const float* mx, const float* hue, float* r, float* g, float* b,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep);  // 98
  void (*AdjustHueSatLum32)(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                            int32_t rowStep, const float* tableA, const float* tableB, const float* tableC,
                            uint32_t size);  // 99
  void (*IncreaseSaturation32)(float* mn, float* mx, const float* hue, uint32_t rows, uint32_t cols, int32_t rowStep,
                               float amount);  // 100
  void (*DecreaseSaturation32)(float* mn, float* mx, uint32_t rows, uint32_t cols, int32_t rowStep,
                               float amount);  // 101
  // The same kernel as slot 81; the split-tone stage passes its shadow slope,
  // highlight value and pivot for variants that compute the curve.
  void (*ApplySplitToneTableS16)(int16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const uint16_t* table,
                                 double shadow, double highlight, double pivot, double unused);  // 102
  wz_kernel_pending BlendThreePlanesS16;                                                         // 103
  void (*MixGray32)(const float* r, const float* g, const float* b, float* grey, uint32_t rows, uint32_t cols,
                    int32_t srcRowStep, int32_t dstRowStep, const float* table, uint32_t size);  // 104
  wz_kernel_pending MarkShadowClipS16;                                                           // 105
  wz_kernel_pending MarkHighlightClipS16;                                                        // 106
  // Slots 107 to 111: the bilateral grid (wz_render_kernels.h).
  void (*SplatBilateralGrid32)(const float* src, int32_t srcRowStep, uint32_t rows, uint32_t cols, int32_t top,
                               int32_t left, uint32_t level, float* grid, int32_t gridRowStep, int32_t gridPlaneStep,
                               int32_t gTop, int32_t gLeft);  // 107
  void (*SliceBilateralGrid32)(const float* grid, int32_t gridRowStep, int32_t gridPlaneStep, int32_t gTop,
                               int32_t gLeft, const float* guide, int32_t guideRowStep, float* dst, int32_t dstRowStep,
                               uint32_t rows, uint32_t cols, int32_t top, int32_t left,
                               uint32_t level);  // 108
  void (*FilterRowSymmetric32)(const float* src, float* dst, uint32_t count, const float* weights,
                               uint32_t radius);  // 109
  void (*FilterColumnSymmetric32)(const float* src, int32_t srcRowStep, float* dst, uint32_t count,
                                  const float* weights, uint32_t radius);  // 110
  void (*FilterColumnTaps32)(const float* src, int32_t srcPlaneStep, float* dst, int32_t dstPlaneStep, uint32_t count,
                             uint32_t planes, const float* weights, uint32_t radius);  // 111
  // Unsigned samples, planes in the stage's order: every plane but the last
  // scaled (12-bit factors, pinned to 0xFFFF), then weighted (12-bit) into
  // dst, pinned to 0..0xFFFF.
  void (*ConvertCameraToGray16)(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint16_t* dst,
                                uint32_t rows, uint32_t cols, int32_t rowStep, const int32_t* scales,
                                const int32_t* weights);  // 112
  void (*ConvertCameraToGray4Plane16)(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                      const uint16_t* plane3, uint16_t* dst, uint32_t rows, uint32_t cols,
                                      int32_t rowStep, const int32_t* scales, const int32_t* weights);  // 113
  // Adds one to counts[v] for every unsigned sample v of the area.
  void (*HistogramAreaRows16)(const uint16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep,
                              uint32_t* counts);  // 114
  // Slots 115 to 119: spot healing (wz_heal_kernels.h).
  void (*CopyMaskedArea32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                           uint32_t cols, const uint8_t* mask, int32_t maskRowStep);  // 115
  void (*BlendHealRatio32)(const float* s, int32_t sRowStep, const float* t, int32_t tRowStep, float* r,
                           int32_t rRowStep, uint32_t rows, uint32_t cols);  // 116
  void (*RelaxBiharmonic32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                            uint32_t cols);  // 117
  void (*RelaxHarmonicMasked32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols);  // 118
  void (*RelaxBiharmonicMasked32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                  const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols);  // 119
  // Slots 120 to 123, 131 and 132: 3 x 3 and three-tap smoothing (wz_smooth_kernels.h).
  void (*SmoothEdgeAware32)(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                            float amount);  // 120
  void (*SmoothEdgeAwareJoint32)(const float* guide, const float* p, const float* q, float* outP, float* outQ,
                                 uint32_t count, int32_t rowStep, float guideScale, float pScale,
                                 float qScale);  // 121
  void (*SmoothEdgeAwareDiagonal32)(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                    float amount);  // 122
  void (*SmoothEdgeAwareChecker32)(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                   float amount, uint32_t phase);  // 123
  // Slots 124 to 129: lifting wavelet and 3 x 3 rank clamp (wz_rank_kernels.h).
  void (*ForwardWaveletRows32)(float* plane, float* low, float* high, uint32_t rows, uint32_t cols,
                               int32_t rowStep);  // 124
  void (*ForwardWaveletColumns32)(float* plane, float* low, float* high, uint32_t rows, uint32_t cols,
                                  int32_t rowStep);  // 125
  void (*InverseWaveletColumns32)(float* plane, float* low, float* high, uint32_t rows, uint32_t cols,
                                  int32_t rowStep);  // 126
  void (*InverseWaveletRows32)(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep,
                               uint32_t clip);  // 127
  void (*FilterRankClamp3x3S16)(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out,
                                uint32_t count, uint32_t mode);  // 128
  void (*RankFilterRows32)(const float* above, const float* row, const float* below, float* out, uint32_t count,
                           uint32_t mode);                                               // 129
  wz_kernel_pending SmoothRowPairs32;                                                    // 130
  void (*SmoothRows3Tap32)(const float* src, float* dst, uint32_t count, float weight);  // 131
  void (*SmoothColumns3Tap32)(const float* src, float* dst, uint32_t count, int32_t rowStep,
                              float weight);  // 132
  // Slots 133 and 134: luminance and clarity (wz_clarity_kernels.h).
  void (*LumaS16)(const int16_t* r, const int16_t* g, const int16_t* b, int16_t* y, uint32_t count);  // 133
  void (*ApplyLocalContrastS16)(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count,
                                float amount);  // 134
  void (*SharpenLightnessS16)(const int16_t* y, const int16_t* small, const int16_t* large, const int16_t* mn,
                              const int16_t* mx, const int16_t* mask, int16_t* out, uint32_t count,
                              const wz_sharpen_luma_params& params, uint32_t mode);           // 135
  void (*ApplyContrastCurveS16)(const int16_t* mn, int16_t* mx, uint32_t count, float gain);  // 136
  // Hue/saturation(/value) tables on float RGB pixels in place. The table
  // holds, per value slice, hues + 1 rows (hue 0 repeated last) of sats
  // entries of four floats: hue shift in sixths, saturation scale, value
  // scale, unused. Hue and saturation divisions at least 1 and 2; value
  // divisions at least 2 for slot 138; encode and decode may be null.
  void (*ApplyHueSatMap32)(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                           uint32_t sats);  // 137
  void (*ApplyHueSatMap3D32)(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                             uint32_t sats, uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode,
                             float value);  // 138
  // The tuner's pass with local corrections (wz_hue_kernels.h).
  void (*AdjustLuminanceByHue32)(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                                 int32_t rowStep, const float* hueTable, const float* luminanceTable,
                                 const float* saturationTable, uint32_t size, const float* brightness,
                                 const float* contrast, int32_t localRowStep, const float* saturation,
                                 int32_t saturationRowStep, float pivot);  // 139
  // The local brightness and contrast curve about a pivot (wz_hue_kernels.h).
  void (*AdjustContrastByHue32)(float* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const float* brightness,
                                const float* contrast, int32_t maskRowStep, float pivot);  // 140
  // Slots 141 to 144, 147, 148, 151, 152, 155, 156, 158 and 161: mask dabs and
  // mask-plane arithmetic (wz_mask_kernels.h).
  void (*RenderEllipseMask32)(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                              float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                              uint32_t cols);  // 141
  void (*RenderEllipseRangeMask32)(float target, float amount, float* plane, int32_t rowStep,
                                   const wz_range_mask_params* range, const float* range0, const float* range1,
                                   const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                   float feather, float rowOrigin, float colOrigin, uint32_t rows,
                                   uint32_t cols);  // 142
  void (*RenderEllipseMaskMax32)(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                                 float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                                 uint32_t cols);  // 143
  void (*RenderEllipseRangeMaskMax32)(float target, float amount, float* plane, int32_t rowStep,
                                      const wz_range_mask_params* range, const float* range0, const float* range1,
                                      const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                      float feather, float rowOrigin, float colOrigin, uint32_t rows,
                                      uint32_t cols);  // 144
  wz_kernel_pending WeightByDistance32;                // 145
  wz_kernel_pending BlendScreenSigned32;               // 146
  void (*CombineMask32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float amount,
                        uint32_t rows, uint32_t cols);  // 147
  void (*BlendTowardValue32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float target,
                             float amount, uint32_t rows, uint32_t cols);  // 148
  wz_kernel_pending RaiseTowardLevel32;                                    // 149
  wz_kernel_pending LowerTowardLevel32;                                    // 150
  void (*RenderGradientMask32)(float* plane, int32_t rowStep, uint32_t rows, uint32_t cols, double base,
                               double colSlope, double rowSlope, double low, double high);  // 151
  void (*AddPlanes32)(const float* srcA, int32_t srcARowStep, const float* srcB, int32_t srcBRowStep, float* dst,
                      int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp);  // 152
  wz_kernel_pending AddConstantArea32;                                                // 153
  void (*MultiplyArea32)(const float* a, int32_t aRowStep, float* b, int32_t bRowStep, uint32_t rows, uint32_t cols,
                         bool pin);  // 154
  void (*ScalePlane32)(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                       uint32_t rows, uint32_t cols, bool clamp);  // 155
  void (*AccumulateScaledPlane32)(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                  uint32_t rows, uint32_t cols);  // 156
  void (*FillLightLocal32)(const int16_t* fill, const float* local, float* gain, uint32_t count,
                           const float* table);  // 157
  void (*MultiplyPlanesByGain32)(float* planeA, float* planeB, float* planeC, int32_t planeRowStep, const float* gain,
                                 int32_t gainRowStep, uint32_t rows, uint32_t cols);  // 158
  void (*ColorToneChroma32)(float* r, float* g, float* b, int32_t rowStep, const float* blueYellow, int32_t byStep,
                            const float* magentaGreen, int32_t mgStep, uint32_t rows, uint32_t cols);  // 159
  void (*LocalizedDetailS16)(int16_t* r, int16_t* g, int16_t* b, const int16_t* y, const int16_t* blur,
                             const float* clarityMask, const int16_t* fine, const int16_t* coarse,
                             const float* sharpnessMask, uint32_t count,
                             const wz_localized_detail_params& params);  // 160
  void (*MixPlanes32)(const float* srcA, int32_t srcARowStep, float weightA, const float* srcB, int32_t srcBRowStep,
                      float weightB, float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols,
                      bool clamp);  // 161
  // Slots 162 and 163: the radial warp (wz_radial_warp_kernels.h).
  void (*WarpRadialS16)(const int16_t* src, int16_t* dst, const float* const* tables, const int16_t* weights,
                        int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes,
                        int32_t srcRowStep, int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep,
                        int32_t srcOffset, int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps,
                        int32_t maxIndex, float indexScale, float rowOrigin, float colOrigin, int32_t srcTop,
                        int32_t srcLeft, float phases, float aspect);  // 162
  void (*WarpRadial32)(const float* src, float* dst, const float* const* tables, const float* weights, int32_t rowBegin,
                       int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes, int32_t srcRowStep,
                       int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep, int32_t srcOffset,
                       int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex, float indexScale,
                       float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases,
                       float aspect);  // 163
  void (*SharpenRGBS16)(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* br, const int16_t* bg,
                        const int16_t* bb, int16_t* o0, int16_t* o1, int16_t* o2, uint32_t count, float amount,
                        float threshold, float blend);  // 164
  void (*SharpenHaloLimitedS16)(const int16_t* source, const int16_t* blurred, int16_t* plane, uint32_t count,
                                float amount);                                                                 // 165
  void (*AddScaledDifferenceS16)(const int16_t* y0, int16_t* y1, const int16_t* y3, uint32_t count, float k);  // 166
  void (*SharpenDetailS16)(int16_t* r, int16_t* g, int16_t* b, const int16_t* l, const int16_t* yi, const int16_t* yd,
                           const int16_t* mn, const int16_t* mx, const int16_t* m, uint32_t count,
                           const wz_sharpen_combine_params& params);  // 167
  void (*BlendOverlayDetailS16)(int16_t* x, const int16_t* y, const int16_t* z, uint32_t count,
                                const wz_output_sharpen_final_params& params);  // 168
  // Slots 169 to 172: edge-aware smoothing of two planes, a weight per plane
  // or one joint weight (wz_edge_aware_kernels.h).
  void (*SmoothEdgeAwareRows32)(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                                uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                                float wG, float wA, float wB);  // 169
  void (*SmoothEdgeAwareColumns32)(const float* guide, const float* planeA, const float* planeB, float* outA,
                                   float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                                   int32_t radius, float wG, float wA, float wB);  // 170
  void (*SmoothEdgeAwareRowsSpatial32)(const float* guide, const float* planeA, const float* planeB, float* outA,
                                       float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                       int32_t dstRowStep, int32_t radius, float wG, float wA, float wB, float spatial,
                                       float spatialMix);  // 171
  void (*SmoothEdgeAwareColumnsSpatial32)(const float* guide, const float* planeA, const float* planeB, float* outA,
                                          float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                          int32_t dstRowStep, int32_t radius, float wG, float wA, float wB,
                                          float spatial, float spatialMix);  // 172
  // Slots 173 to 175: two-plane arithmetic (wz_plane_pair_kernels.h).
  void (*AddScaledPairS16)(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                           int32_t dstStep, uint32_t rows, uint32_t cols);  // 173
  void (*SubtractScaledPairS16)(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                                int32_t dstStep, uint32_t rows, uint32_t cols);  // 174
  void (*BlendPlanesS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                         int32_t dstStep, float weight);  // 175
  // Slots 176 to 181: the noise-reduction label map (wz_label_kernels.h).
  void (*ClassifyNeighborContrastS16)(const int16_t* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                      int32_t mapStep, int32_t high, int32_t low);  // 176
  void (*CleanLabelMapS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                           int32_t dstStep);  // 177
  void (*MeasureLabelRadiusS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                                int32_t dstStep);  // 178
  void (*ClearNearLabelsS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                             int32_t dstStep);  // 179
  void (*GrowLabelS16)(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                       int32_t key);  // 180
  void (*ChooseDirectionS16)(const int16_t* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                             int32_t imageStep, int32_t mapStep, int32_t dstStep);  // 181
  void (*FillCoordinates32)(float* v, float* h, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t top,
                            int32_t left);  // 182
  void (*ResampleAtCoordinatesS16)(const wz_warp_resample_args& args, const int16_t* src, int16_t* dst,
                                   const int16_t* weights);  // 183
  // Slots 184 to 186: coordinate planes transformed in place
  // (wz_coordinate_kernels.h).
  void (*ProjectCoordinates32)(const wz_coordinate_planes& planes, const float* matrix, float denMin,
                               float denMax);  // 184
  void (*DistortCoordinatesRadial32)(const wz_coordinate_planes& planes, float k0, float k2, float centreH,
                                     float centreV, float centreOutH, float centreOutV, float aspectH,
                                     float r2Max);  // 185
  void (*ScaleCoordinates32)(const wz_coordinate_planes& planes, float scale, float centreH, float centreV,
                             float centreOutH, float centreOutV);  // 186
  // Slot 187: the lens-profile warp's grids (wz_warp_table_kernels.h).
  void (*WarpCoordinatesByTable32)(const wz_warp_table_args& args);  // 187
  void (*MeasureColorSpread32)(const float* buffer, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t planeStep,
                               float radiusV, float radiusH, float offsetV, float offsetH, const float* means,
                               float* spreads);  // 188
  // Slots 189 and 190: three-tap float filters (wz_blur_kernels.h).
  void (*FilterRow3Tap32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                          uint32_t cols, const float* kernel);  // 189
  void (*FilterColumn3Tap32)(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                             uint32_t cols, const float* kernel);  // 190
  // Slots 191 and 192: the lateral chromatic-aberration study's row sums
  // for three and four planes (wz_lateral_ca_kernels.h).
  void (*AccumulateLateralCAFit32)(const float* A, const float* B, const float* C, const float* colGradA,
                                   const float* gCol, const float* colGradC, const float* rowGradA, const float* gRow,
                                   const float* rowGradC, uint32_t count, float offA, float offB, float offC, float hi,
                                   float lo, float k0, float k1, float k2, float k3, float dCol, float dRow, float incA,
                                   float incB, float incC, float incK0, float incK1, float incK2, float incK3,
                                   float maxDisp2, float minGrad, float* sums);  // 191
  void (*AccumulateLateralCASums32)(const float* A, const float* B, const float* C, const float* D,
                                    const float* colGradA, const float* gCol, const float* colGradC,
                                    const float* colGradD, const float* rowGradA, const float* gRow,
                                    const float* rowGradC, const float* rowGradD, uint32_t count, float offA,
                                    float offB, float offC, float offD, float hi, float lo, float k0, float k1,
                                    float k2, float k3, float dCol, float dRow, float incA, float incB, float incC,
                                    float incD, float incK0, float incK1, float incK2, float incK3, float maxDisp2,
                                    float minGrad, float* sums);  // 192
  // The exposure of three float planes in place (slots 193 to 195): gain,
  // then hue-preserving white expansion (whiteClip < 1), clip at 1, roll-off
  // table (rolloff > 1) and soft gain (softGain > 1), then the white and lift
  // tables on luminance and the channels' black tables. Slot 193 does the
  // gain, clip, roll-off and soft gain only; slot 195 also scales the gain
  // by 2^(4 m) with m the mask sample.
  void (*ToneMapRGB32)(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                       const wz_exposure_kernel_args& args);  // 193
  void (*ToneMapRGBCurves32)(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const wz_exposure_kernel_args& args);  // 194
  void (*ToneMapRGBMasked32)(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const wz_exposure_kernel_args& args, const float* mask,
                             int32_t maskRowStep);  // 195
  // Slots 196, 197 and 202: the local tone map (wz_tone_map_kernels.h).
  void (*MapLogTone32)(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                       uint32_t rows, uint32_t cols, const wz_tone_map_kernel_args& args);  // 196
  void (*MapLogToneMasked32)(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                             const float* localShadows, int32_t shadowsStep, const float* localHighlights,
                             int32_t highlightsStep, const float* localClarity, int32_t clarityStep, uint32_t rows,
                             uint32_t cols, const wz_tone_map_kernel_args& args);  // 197
  // Slots 198 and 199: float box means over several planes (wz_blur_kernels.h).
  void (*BoxFilterRows32)(const float* src, int32_t srcRowStep, int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                          int32_t dstPlaneStep, uint32_t rows, uint32_t cols, uint32_t planes,
                          uint32_t radius);  // 198
  void (*BoxFilterColumns32)(const float* src, int32_t srcRowStep, int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                             int32_t dstPlaneStep, uint32_t rows, uint32_t cols, uint32_t planes,
                             uint32_t radius);  // 199
  wz_kernel_pending InvertMaskArea16;           // 200
  wz_kernel_pending AnyOverlapS16;              // 201
  void (*UpsampleEdgeAware32)(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                              int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                              const float* rowMap, const float* colMap, const float* weights, float floor);  // 202
};

inline constexpr uint32_t kRawKernelCount = 203;
static_assert(sizeof(wz_raw_kernel_table) == kRawKernelCount * sizeof(wz_kernel_pending));

// The working table; it holds the reference kernels before any code runs.
extern constinit wz_raw_kernel_table gWZRawKernelTable;

// The reference kernels, as the table starts out (a constant, so that no
// initialisation order between files can show another state).
const wz_raw_kernel_table& wz_raw_kernel_table_saved();

// Slot i of a table as an untyped entry, for the installer and tests.
wz_kernel_pending wz_raw_kernel_slot(const wz_raw_kernel_table& table, uint32_t slot);
void wz_set_raw_kernel_slot(wz_raw_kernel_table& table, uint32_t slot, wz_kernel_pending kernel);

// The slot's kernel name, as the variants' names extend it.
const char* wz_raw_kernel_name(uint32_t slot);
// True for a slot whose reference table entry only stops the program (no
// kernel yet); false for a filled slot or one past the table.
bool wz_raw_kernel_is_missing(uint32_t slot);

// The raw slots that have SSE2 variants and the variant each receives; the
// kernel is null until that variant exists, and nothing is installed then.
struct wz_sse2_replacement {
  uint16_t slot;
  const char* name;
  wz_kernel_pending kernel;
};
inline constexpr uint32_t kSSE2ReplacementCount = 126;
const wz_sse2_replacement* wz_sse2_replacements();

// Raw-engine start-up: both tables back to their reference kernels, the DNG
// fast copies into DNG slots 7 to 9, and the SSE2 raw variants only when
// allowSSE2 is true and the processor has SSE2. Calling it again with another
// argument gives that argument's tables.
void wz_install_raw_kernels(bool allowSSE2);
