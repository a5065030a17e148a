// SSE2 forms of the camera-to-RGB kernels (raw slots 75, 76, 79 and 80).
//
// The 16-bit forms (75, 79): the
// vector path takes the plain case the stages hand these slots once the
// float forms take the highlights: highlight scale 0x8000, white level
// 0xFFFF, every plane scale below 0x8000 and matrix sums that fit 32 bits.
// It equals the reference bit for bit; every other call goes to the
// reference. A row runs through the reference up to the first destination
// plane's 16-byte boundary and after its last whole block of eight, so
// nothing outside the area is touched; planes of another 16-byte phase send
// the call to the reference whole.
#pragma once

#include <cstdint>

void ConvertABCtoRGBS16_SSE2(const int16_t* c0, const int16_t* c1, const int16_t* c2, int16_t* o0, int16_t* o1,
                             int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                             uint32_t w0, uint32_t w1, uint32_t clip, uint32_t highlight, const int32_t* coefficients,
                             uint32_t shift);
void ConvertABCDtoRGBS16_SSE2(const int16_t* c0, const int16_t* c1, const int16_t* c2, const int16_t* c3, int16_t* o0,
                              int16_t* o1, int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                              int32_t dstRowStep, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t clip,
                              uint32_t highlight, const int32_t* coefficients, uint32_t shift);

// The float forms (76, 80) vectorise both cases four pixels per step. The
// plain case (white level and highlight scale exactly 1) runs the
// reference's operations in its order. The highlight case forms each plane's
// excess without branches from clamped levels, added in the order the
// reference adds its pieces, and corrects a group of four when any of its
// pixels clipped (unclipped lanes keep their value); it too rounds as the
// reference does, negative excess where the level cap lies below white
// included. So both equal the reference but where flush-to-zero and
// denormals-are-zero, set for the call, take a denormal. Plane maxima out of
// order (3 planes: A1 below 1; 4 planes: not 1 <= A2 <= A1) send a highlight
// call to the reference, as do the last cols mod 4 pixels of a row. Inputs
// are read before outputs are written, so planes may coincide.
void ConvertABCtoRGB32_SSE2(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                            uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                            float clip, float highlight, const float* matrix);
void ConvertABCDtoRGB32_SSE2(const float* c0, const float* c1, const float* c2, const float* c3, float* o0, float* o1,
                             float* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                             float w1, float w2, float clip, float highlight, const float* matrix);

// Slots 77 and 78: the soft highlight blend and the matrix, four pixels per
// step with the reference's operations in its order (results as for slot
// 76). Slot 78 takes a block of four through the vector path where its
// temperature and tint masks are all 0 there, and through the reference
// elsewhere.
void ConvertABCtoRGBBlend32_SSE2(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                                 float w1, float clip, const float* matrix);
void ConvertABCtoRGBLocal32_SSE2(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                                 float w1, float clip, const float* matrix, const float* temperature, const float* tint,
                                 int32_t maskRowStep, const float* table0, const float* table1, const float* table2,
                                 float scale, uint32_t stride);
