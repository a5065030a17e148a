// Reference kernels of the warp stages and the vignette stages: coordinate
// grids, 2-D resampling at per-pixel source positions, and the per-pixel
// gains of the vignettes. Their table slots call them; other forms of a slot
// must give the same results.
#pragma once

#include <cstdint>

// Slot 182: plane v gets each pixel's row index and plane h its column
// index, for rows x cols pixels from (top, left); both planes step rowStep.
void RefCoordinateGrid32(float* v, float* h, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t top, int32_t left);

// One resampling call: a destination area of rows x cols pixels whose source
// positions are the coordinate planes, a source area [top, bottom) x
// [left, right) (the source pointer at its top left), and a weight table of
// phases x phases blocks of width x width taps placed at offset from the
// position's floor.
struct wz_warp_resample_args {
  const float* v = nullptr;
  const float* h = nullptr;
  int32_t coordRowStep = 0;
  uint32_t rows = 0, cols = 0, planes = 0;
  int32_t srcRowStep = 0, srcPlaneStep = 0, dstRowStep = 0, dstPlaneStep = 0;
  uint32_t width = 0;
  int32_t offset = 0;
  uint32_t weightRowStep = 0, weightColStep = 0, phases = 0;
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// Positions are pinned so that the window stays inside the source area (a
// NaN position to the area's first row or column); the window's weights are
// the block of the position's sub-pixel phases, summed in row order. The
// source area must be at least width on each side.
//
// Slot 183: signed 16-bit samples, 14-bit weights; (sum + 8192) >> 14
// pinned to the signed range.
void RefWarpResample16(const wz_warp_resample_args& args, const int16_t* src, int16_t* dst, const int16_t* weights);
// The float form, every product added into a float and nothing pinned.
void RefWarpResample32(const wz_warp_resample_args& args, const float* src, float* dst, const float* weights);

// Slot 90: three signed planes lightened by an unsigned mask of `shift`
// fraction bits: s becomes 32767 - min(((32767 - s) m + 2^(shift - 1)) >>
// shift, 65535), that is 1 - (1 - x) m.
void RefLightenByMask16(int16_t* p0, int16_t* p1, int16_t* p2, int32_t rowStep, const uint16_t* mask,
                        int32_t maskRowStep, uint32_t rows, uint32_t cols, uint32_t shift);

// Slot 154: each value of b is multiplied by the matching value of a, the
// product pinned to [-1, 1] when pin is set.
void RefMultiplyPlane32(const float* a, int32_t aRowStep, float* b, int32_t bRowStep, uint32_t rows, uint32_t cols,
                        bool pin);
