// Reference kernels of the lateral chromatic-aberration study: along one row
// of one grid cell, how far each colour plane lies from the reference plane
// along the direction towards the optical centre, with the corner-weighted
// sums the study turns into per-tile shifts. Other forms of a slot must give
// the same sums to within float rounding.
#pragma once

#include <cstdint>

// Slot 191, three planes A, B (the reference) and C. Per sample i < count:
// the levels a, b, c (sample plus offset) must all lie in [lo, hi] (NaN
// never does); the unit direction (dRow, dCol) / |(dRow, dCol)|; the
// gradients of A and C along it, pushed at least minGrad away from zero;
// the shifts (b - a) / gA and (b - c) / gC split into column and row parts,
// each kept only when its square is below maxDisp2, with weights gCol^2
// and gRow^2 of the reference. Groups of eight sums: A's column part, A's
// row part, C's column part, C's row part; in each, entries 0..3 add k_j x
// part x weight and entries 4..7 k_j x weight. Offsets and corner weights
// advance by their increments and dCol falls by 1 every sample. The call's
// sums start at 0 and are added once to `sums` (32 floats) at the end.
void RefAccumulateLateralCAFit32(const float* A, const float* B, const float* C, const float* colGradA,
                                 const float* gCol, const float* colGradC, const float* rowGradA, const float* gRow,
                                 const float* rowGradC, uint32_t count, float offA, float offB, float offC, float hi,
                                 float lo, float k0, float k1, float k2, float k3, float dCol, float dRow, float incA,
                                 float incB, float incC, float incK0, float incK1, float incK2, float incK3,
                                 float maxDisp2, float minGrad, float* sums);

// Slot 192: the same for four planes A, B (the reference), C and D; every
// level must lie in range, and A, C and D are measured, giving 48 sums in
// the groups A column, A row, C column, C row, D column, D row.
void RefAccumulateLateralCASums32(const float* A, const float* B, const float* C, const float* D, const float* colGradA,
                                  const float* gCol, const float* colGradC, const float* colGradD,
                                  const float* rowGradA, const float* gRow, const float* rowGradC,
                                  const float* rowGradD, uint32_t count, float offA, float offB, float offC, float offD,
                                  float hi, float lo, float k0, float k1, float k2, float k3, float dCol, float dRow,
                                  float incA, float incB, float incC, float incD, float incK0, float incK1, float incK2,
                                  float incK3, float maxDisp2, float minGrad, float* sums);
