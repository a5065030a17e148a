// SSE2 forms of the area kernels that move samples between the stored sample
// types and the pipe's forms (raw slots 41 to 46, 49 to 52, 54 and 55) and of
// the area maximum (slot 33). Each takes its slot's arguments. A row runs in
// blocks of 16-byte vectors, aligned where a buffer allows it and unaligned
// at its ends, so no pointer needs a particular 16-byte phase and nothing
// outside the area is read or written: any buffer, not only a pipe buffer
// with slack, can be passed. Widening and narrowing may run in place in the layouts the image
// stages use: each block is read before it is written and blocks advance in
// address order.
#pragma once

#include <cstdint>

#define WZ_SSE2_AREA_ARGS(S, D)                                                                            \
  const S *src, D *dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep, \
      int32_t sPlaneStep, int32_t dPlaneStep

uint32_t FindAreaMax16_SSE2(const uint16_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                            int32_t colStep, int32_t planeStep);

void FlipSignArea16_SSE2(uint16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                         int32_t planeStep);
void PinArea32_SSE2(float* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep, int32_t planeStep);
void ConvertArea8ToS16_SSE2(WZ_SSE2_AREA_ARGS(uint8_t, int16_t));
void ConvertArea8To16_SSE2(WZ_SSE2_AREA_ARGS(uint8_t, uint16_t));
void ConvertAreaS16To8_SSE2(WZ_SSE2_AREA_ARGS(int16_t, uint8_t));
void ConvertArea16To8_SSE2(WZ_SSE2_AREA_ARGS(uint16_t, uint8_t));

// Widening is exact: the sample converts to float exactly and the product
// with float(1 / maximum) is rounded once, as in the references.
void ConvertArea8To32_SSE2(WZ_SSE2_AREA_ARGS(uint8_t, float), uint32_t maximum);
void ConvertAreaS16To32_SSE2(WZ_SSE2_AREA_ARGS(int16_t, float), uint32_t maximum);
void ConvertArea16To32_SSE2(WZ_SSE2_AREA_ARGS(uint16_t, float), uint32_t maximum);

// Narrowing equals the reference bit for bit: the product with
// float(maximum) is formed in double, 0.5 added and the sum truncated, two
// lanes per step, so a render with these forms keeps every code of one with
// the references (rounding the single-precision product to nearest instead
// moves codes at and next to exact halves, which later tone curves magnify
// in the shadows). NaN and values below 0 give 0, values above 1 the
// maximum. Flush-to-zero and denormals-are-zero are set for the call.
void ConvertArea32To8_SSE2(WZ_SSE2_AREA_ARGS(float, uint8_t), uint32_t maximum);
void ConvertArea32ToS16_SSE2(WZ_SSE2_AREA_ARGS(float, int16_t), uint32_t maximum);
void ConvertArea32To16_SSE2(WZ_SSE2_AREA_ARGS(float, uint16_t), uint32_t maximum);

#undef WZ_SSE2_AREA_ARGS
