// Reference kernels of the render's local white balance, threshold and clip
// warnings, the bilateral grid and the colour-sample spread. Their table
// slots call them; other forms of a slot must give the same results.
#pragma once

#include <cstdint>

// Slot 77: three camera channels to RGB without a highlight scale: scaled by
// (1, w1 / w0, 1 / w0), each pulled softly towards the brighter ones from a
// quarter of the clip level up to its clip point, then the matrix (columns
// in channel order, row-major) with each result pinned to 0..1.
void RefConvertABCtoRGBBlend32(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                               uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                               float clip, const float* matrix);
// Slot 78: the same with per-pixel factors where the temperature or tint
// mask (either may be null; maskRowStep steps both) is not 0: bilinear in
// the three tables at (x, y) = (s(temperature) n, s(tint) n), s the signed
// half curve; a NaN position counts as the table's first row or column.
void RefConvertABCtoRGBLocal32(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                               uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                               float clip, const float* matrix, const float* temperature, const float* tint,
                               int32_t maskRowStep, const float* table0, const float* table1, const float* table2,
                               float scale, uint32_t stride);

// Slot 85: each signed sample becomes -32768 when at most the threshold,
// else 32767.
void RefThresholdAreaS16(int16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                         int32_t planeStep, int16_t threshold);
// Slot 86: three signed planes in place. With shadows shown, a pixel with
// every plane at most lo takes the low colour; with highlights shown (or
// shadows not shown), one with any plane above hi takes the high colour.
void RefClipWarningS16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows, uint32_t cols, int32_t rowStep,
                       bool showShadows, bool showHighlights, int16_t lo, int16_t hi, const int16_t* lowColor,
                       const int16_t* highColor);

// Slot 107: splats rows x cols samples (image position top, left) into a
// grid of 16 sum planes followed by 16 weight planes whose node (gTop, gLeft)
// is at grid[0]; node (i, j) stands for image position (i f, j f), f = 2^level.
void RefSplatBilateralGrid32(const float* src, int32_t srcRowStep, uint32_t rows, uint32_t cols, int32_t top,
                             int32_t left, uint32_t level, float* grid, int32_t gridRowStep, int32_t gridPlaneStep,
                             int32_t gTop, int32_t gLeft);
// Slot 108: each output sample is the trilinear interpolation of the sums
// divided by that of the weights at its guide value's grid position; where
// the weights vanish the guide value passes.
void RefSliceBilateralGrid32(const float* grid, int32_t gridRowStep, int32_t gridPlaneStep, int32_t gTop, int32_t gLeft,
                             const float* guide, int32_t guideRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                             uint32_t cols, int32_t top, int32_t left, uint32_t level);
// Slot 109: dst[i] = w[0] src[i] + sum over k = 1..r of w[k] (src[i - k] +
// src[i + k]) along a row; src must hold r samples on each side.
void RefFilterRowSymmetric32(const float* src, float* dst, uint32_t count, const float* weights, uint32_t radius);
// Slot 110: the same down columns, rowStep apart.
void RefFilterColumnSymmetric32(const float* src, int32_t srcRowStep, float* dst, uint32_t count, const float* weights,
                                uint32_t radius);
// Slot 111: the same across planes (bins); bins outside 0..planes - 1 count
// as 0.
void RefFilterColumnTaps32(const float* src, int32_t srcPlaneStep, float* dst, int32_t dstPlaneStep, uint32_t count,
                           uint32_t planes, const float* weights, uint32_t radius);

// Slot 188: narrows each channel's spread (a sharpness: the sample accepts
// colours within about 1 / spread of its mean) to half the reciprocal of the
// RMS deviation from the mean of the pixels inside the ellipse. planeStep 0
// means one channel.
void RefMeasureColorSpread32(const float* buffer, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t planeStep,
                             float radiusV, float radiusH, float offsetV, float offsetH, const float* means,
                             float* spreads);

// Slot 157: the fill-light gain per pixel: table[fill + 32768] (1 without a
// fill mask), times 2^(4 m) where the local exposure m is not 0 (either
// input may be null).
void RefFillLightGain32(const int16_t* fill, const float* local, float* gain, uint32_t count, const float* table);
