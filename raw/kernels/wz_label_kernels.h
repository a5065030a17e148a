// Reference kernels of the noise-reduction label map (slots 176 to 181):
// signed 16-bit planes addressed by a pointer to the area's first sample and
// a row step; neighbours (dx, dy) are dx columns right and dy rows down. The
// caller keeps margins readable: 3 (classify), 1 (clean, grow), 4 (measure),
// 3 (clear near) and 4 in the image (direction).
#pragma once

#include <cstdint>

// Slot 176: 4 where the 16-bit magnitude of the saturated difference to any
// of the 8 samples at (0, +-3), (+-3, 0), (+-2, +-2) exceeds high, else 3
// where one exceeds low, else 0; high and low are read as signed 16-bit.
void RefClassifyNeighborContrast16(const int16_t* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                   int32_t mapStep, int32_t high, int32_t low);
// Slot 177: an empty sample with 4 or more marked (positive) neighbours
// becomes 3, a mark with at most one becomes 0; others are copied.
void RefCleanLabelMap16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                        int32_t dstStep);
// Slot 178: the first r of 2, 3, 4 whose square ring at Chebyshev distance r
// holds no mark; 1 when all three hold one.
void RefMeasureLabelRadius16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                             int32_t dstStep);
// Slot 179: dst becomes 0 where for some r in 1..3 the square of half-width r
// holds a label of at least r + 1; elsewhere it is left alone.
void RefClearNearLabels16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                          int32_t dstStep);
// Slot 180: src copied, except that an empty sample beside the key (8
// neighbours) takes key - 1.
void RefGrowLabel16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                    int32_t key);
// Slot 181: 0 where the map is 0; elsewhere the 1-based line pattern (of 16,
// 8 samples each) whose samples differ least from the centre, each
// difference's magnitude capped at 32767 and divided by 8; ties go to the
// lower number.
void RefChooseDirection16(const int16_t* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                          int32_t imageStep, int32_t mapStep, int32_t dstStep);

// The 16 line patterns of the direction kernel as (dx, dy) pairs.
extern const int32_t kWZLinePatterns[16][8][2];

// The float twins and the filter's remaining passes. Float samples lie in
// [0, 1]; thresholds and range coefficients are the caller's, already scaled
// to the samples' units. Maps stay 16-bit in both kinds.
void RefClassifyNeighborContrast32(const float* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                   int32_t mapStep, float high, float low);
// Each difference's magnitude divided by 8 before summing.
void RefChooseDirection32(const float* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                          int32_t imageStep, int32_t mapStep, int32_t dstStep);
// A non-zero direction becomes the most frequent non-zero direction of its
// 3 x 3 neighbourhood (itself included; ties to the lower number) when that
// one occurs strictly more often than its own; 0 stays 0.
void RefDirectionMode16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                        int32_t dstStep);
// Where the direction is non-zero, the mean of the sample and its pattern's
// 8 samples weighted by clamp((1 + 0.2 c d^2)^3, 0, 1), d the difference to
// the sample (the sample itself weighs 1); elsewhere the sample. c < 0.
void RefDirectionalSmooth16(const int16_t* src, const int16_t* direction, int16_t* dst, uint32_t rows, uint32_t cols,
                            int32_t srcStep, int32_t directionStep, int32_t dstStep, float c);
void RefDirectionalSmooth32(const float* src, const int16_t* direction, float* dst, uint32_t rows, uint32_t cols,
                            int32_t srcStep, int32_t directionStep, int32_t dstStep, float c);
// Where the scale is below 4, dst (the directional result o) is mixed with
// the 9 x 9 mean m of src weighted as above: scale 3 gives 0.75 o + 0.25 m,
// 2 half and half, 1 0.25 o + 0.75 m, 0 the mean alone.
void RefWindowSmooth16(const int16_t* src, const int16_t* scale, int16_t* dst, uint32_t rows, uint32_t cols,
                       int32_t srcStep, int32_t scaleStep, int32_t dstStep, float c);
void RefWindowSmooth32(const float* src, const int16_t* scale, float* dst, uint32_t rows, uint32_t cols,
                       int32_t srcStep, int32_t scaleStep, int32_t dstStep, float c);
// dst (the directional result o) mixed with the coarser level's value k by
// scale: 0 gives k, 1 (7k + o)/8, 2 (3k + o)/4, 3 (k + o)/2, 4 (7o + k)/8;
// the 16-bit form rounds halves up.
void RefScaleBlend16(const int16_t* coarser, const int16_t* scale, int16_t* dst, uint32_t rows, uint32_t cols,
                     int32_t coarserStep, int32_t scaleStep, int32_t dstStep);
void RefScaleBlend32(const float* coarser, const int16_t* scale, float* dst, uint32_t rows, uint32_t cols,
                     int32_t coarserStep, int32_t scaleStep, int32_t dstStep);
