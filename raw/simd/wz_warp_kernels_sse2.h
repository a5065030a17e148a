// SSE2 forms of the warp stage's coordinate grid (raw slot 182) and of its
// 16-bit resampling at coordinate planes (slot 183). Both equal their
// references bit for bit and write only the destination's area: the grid
// fills whole blocks of four and the rest of a row as the reference does;
// the resampling does four destination samples at a time for the four-tap
// window with one or three planes, and hands every other case, and the last
// cols mod 4 columns, to the reference. Each window is read as the
// reference reads it, never beyond its last column.
#pragma once

#include <cstdint>

struct wz_warp_resample_args;

void FillCoordinates32_SSE2(float* v, float* h, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t top,
                            int32_t left);
void ResampleAtCoordinatesS16_SSE2(const wz_warp_resample_args& args, const int16_t* src, int16_t* dst,
                                   const int16_t* weights);
