// Reference kernels of the radial warp (slots 162 and 163): every
// destination pixel, at (y, x) from the optical centre, reads its plane's
// table of radial factors at the squared radius x^2 + aspect y^2 times
// indexScale (rounded, at most maxIndex) and takes the taps x taps window
// of source samples that starts at (rowOrigin + y s, colOrigin + x s),
// weighted by the block of the position's sub-pixel phase pair (block of row
// phase fr and column phase fc at fr rowPhaseStride + fc colPhaseStride,
// tap row j and column i at j taps + i).
//
// src is the source at (srcTop, srcLeft) of plane 0, and srcOffset
// (-srcLeft - srcTop srcRowStep) lets absolute coordinates index it; dst is
// the destination at (rowBegin, colBegin) of plane 0. The caller sizes the
// source so that every window lies inside it: the kernels do not test it.
#pragma once

#include <cstdint>

// Slot 162, on signed 16-bit samples: 14-bit weights, the sum rounded
// (+8192, >> 14) and saturated to -32768..32767.
void RefWarpRadialS16(const int16_t* src, int16_t* dst, const float* const* tables, const int16_t* weights,
                      int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes,
                      int32_t srcRowStep, int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep,
                      int32_t srcOffset, int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex,
                      float indexScale, float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases,
                      float aspect);

// Slot 163, on float samples: the plain weighted sum.
void RefWarpRadial32(const float* src, float* dst, const float* const* tables, const float* weights, int32_t rowBegin,
                     int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes, int32_t srcRowStep,
                     int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep, int32_t srcOffset,
                     int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex, float indexScale,
                     float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases, float aspect);
