// Reference kernels of the edge-preserving 3 x 3 means and three-tap
// smoothers on float rows. A neighbour x of a centre c weighs
// (1 - (k (x - c))^2)^3 where that is positive and takes no part otherwise;
// the centre weighs 1. Rows above and below are rowStep samples away, and
// one sample on each side of the row must be readable (two for slot 123).
#pragma once

#include <cstdint>

// Slot 120: dst = c + amount (mean - c), the mean over the centre and its
// eight neighbours by closeness.
void RefSmoothEdgeAware32(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale, float amount);
// Slot 121: two planes smoothed together, a neighbour taking part only
// where the guide plane is close too (weights multiply).
void RefSmoothEdgeAwareJoint32(const float* guide, const float* p, const float* q, float* outP, float* outQ,
                               uint32_t count, int32_t rowStep, float guideScale, float pScale, float qScale);
// Slot 122: the local slope (from the rows and columns on either side)
// taken out of the neighbours first, so that ramps come through unchanged;
// dst = c + amount (mean - c).
void RefSmoothEdgeAwareDiagonal32(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                  float amount);
// Slot 123: slot 122's slope-corrected mean over a neighbourhood that
// alternates from sample to sample, starting as the low byte of phase says:
// set, the four diagonal neighbours and the four samples two steps along the
// row and the column; clear, the eight samples two rows and/or two columns
// away. The result is pinned to 0..1; src needs two rows and two samples of
// context.
void RefSmoothEdgeAwareChecker32(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                 float amount, uint32_t phase);
// Slots 131 and 132: w (a + b) + (1 - 2 w) c along the row or the column.
void RefSmoothRows3Tap32(const float* src, float* dst, uint32_t count, float weight);
void RefSmoothColumns3Tap32(const float* src, float* dst, uint32_t count, int32_t rowStep, float weight);
