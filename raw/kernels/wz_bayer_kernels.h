// The reference row kernels of the Bayer mosaic stages: defect repair, the
// six float passes of the full-size demosaic, the fixed-point gains and the
// four passes of the four-plane demosaic. Rows point at the first sample of
// the run; neighbours are reached through the row step (in samples).
#pragma once

#include <cstdint>

// Slot 3: five mosaic rows around the row being repaired; phase is true when
// the first sample is green.
void RefFixHotDeadPixelsRow16(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0, const uint16_t* rowP1,
                              const uint16_t* rowP2, uint16_t* dst, uint32_t count, bool phase);

// Whether a hot (sign +1) or dead (sign -1) candidate at row0[0] is a defect.
bool ConfirmDefectPixel16(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0, const uint16_t* rowP1,
                          const uint16_t* rowP2, bool phase, int32_t sign);
uint16_t median9_u16(const uint16_t* values);
// The exchanges (smaller to the first) of the sorting networks the check
// takes its median of nine by (left in the middle, index 4) and the two
// middle values of six (indices 2 and 3); the vector form runs the same.
inline constexpr int kMedianOfNinePairs[19][2] = {{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2},
                                                  {4, 5}, {7, 8}, {0, 3}, {5, 8}, {4, 7}, {3, 6}, {1, 4},
                                                  {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2}};
inline constexpr int kSortSixPairs[12][2] = {{1, 2}, {4, 5}, {0, 2}, {3, 5}, {0, 1}, {3, 4},
                                             {2, 5}, {0, 3}, {1, 4}, {2, 4}, {1, 3}, {2, 3}};

void RefMeasureBayerGradients32(const float* src, int32_t rowStep, float* out1, float* out2, float* out3, float* out4,
                                float* out5, float* out6, int32_t count, bool parity);
void RefMeasureGradientSpread32(const float* srcH, const float* srcV, int32_t rowStep, float* outH, float* outV,
                                int32_t count);
// Slot 12: green at red and blue sites from the mosaic, the green-site
// gradient planes (right difference, horizontal sum, down difference,
// vertical sum) and the two activity planes; writes the green row and the
// blend confidence (0 at green sites).
void RefFilterBayerDirectional32(const float* mosaic, const float* diffRight, const float* sumH, const float* diffDown,
                                 const float* sumV, const float* activityH, const float* activityV, int32_t mosaicStep,
                                 int32_t scratchStep, float* green, float* confidence, int32_t count, bool parity,
                                 float angleThreshold, float angleSlope, float detailWeight, float greenBias);
void RefInterpolateColorDifferences32(const float* color, const float* green, int32_t colorRowStep,
                                      int32_t greenRowStep, float* outA, float* outB, int32_t count, bool parity);
void RefRefineBayerColors32(const float* ref, const float* planeA, const float* planeB, const float* weight,
                            int32_t rowStep, float* outRef, float* outA, float* outB, int32_t count, bool parity,
                            float below, float above);
void RefRefineBayerColorsCross32(const float* planeA, const float* ref, const float* planeB, const float* weight,
                                 float* outA, float* outRef, float* outB, int32_t rowStep, int32_t count, bool parity,
                                 float below, float above);

void RefApplyBayerGains16(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift,
                          bool clip);
void RefApplyPlaneGains16(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                          uint32_t shift, bool clip);

// The four-plane demosaic on log-encoded 16-bit rows. Slots 27 and 28 read
// five rows centred on the third; slot 29 reads five rows of cleaned
// samples and five of diagonal estimates and writes the four cell
// positions of an even row (a caller on an odd row passes them as 2, 3, 0,
// 1); colParity is the column parity of the first sample. Slot 30 smooths
// four planes over three rows (rows[0..3] above, [4..7] centre, [8..11]
// below).
void RefDemosaicSquarePassA16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                              const uint16_t* r4, uint16_t* dst, uint32_t count);
void RefDemosaicSquarePassB16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                              const uint16_t* r4, uint16_t* dst, uint32_t count);
void RefDemosaicSquarePassC16(const uint16_t* const* mosaic, const uint16_t* const* diagonal, uint16_t* const* out,
                              uint32_t count, bool colParity);
void RefDemosaicSquarePassD16(const uint16_t* const* rows, uint16_t* const* out, uint32_t count, uint32_t threshold);
