// Reference kernels that transform a pair of coordinate planes in place:
// for every destination sample, the source row (v) and column (h) it is
// taken from become those of a projective map, a quadratic radial
// distortion or a scaling about a centre. Every result is clamped to the
// source's limits. Other forms of the slots must give the same results.
#pragma once

#include <cstdint>

// The pair's planes share one row step; the limits are the source's
// bounds (top, bottom - 1, left, right - 1).
struct wz_coordinate_planes {
  float* v = nullptr;
  float* h = nullptr;
  uint32_t rows = 0, cols = 0;
  int32_t rowStep = 0;
  float minV = 0.0f, maxV = 0.0f, minH = 0.0f, maxH = 0.0f;
};

// Above hi gives hi, below lo (or NaN, from a degenerate map) gives lo.
inline float wz_clamp_coordinate(float x, float lo, float hi) {
  if (x > hi) return hi;
  return x >= lo ? x : lo;
}

// Slot 184: the 3 x 3 matrix m (row by row) applied to (h, v, 1), each sum
// in float from the left; the denominator d pinned to denMin..denMax (a NaN
// d to denMin); h becomes its numerator / d and v likewise.
void RefProjectCoordinates32(const wz_coordinate_planes& p, const float* m, float denMin, float denMax);

// Slot 185: dh = h - centreH, dv = v - centreV, s = dv^2 + (dh aspectH)^2
// limited to r2Max (a NaN s stays NaN, so that a NaN position takes the
// lower bounds), f = k0 + k2 s; h becomes centreOutH + dh f and v
// centreOutV + dv f.
void RefDistortCoordinatesRadial32(const wz_coordinate_planes& p, float k0, float k2, float centreH, float centreV,
                                   float centreOutH, float centreOutV, float aspectH, float r2Max);

// Slot 186: h becomes centreOutH + scale (h - centreH) and v likewise; at
// scale 1 exactly the positions are only clamped, whatever the centres.
void RefScaleCoordinates32(const wz_coordinate_planes& p, float scale, float centreH, float centreV, float centreOutH,
                           float centreOutV);
