// SSE2 forms of the noise reduction's label-map kernels (raw slots 176 to
// 181) on signed 16-bit planes. Each row runs in unaligned blocks of eight
// from its first sample, reading the neighbours within the margins the
// reference reads; the last cols mod 8 samples of a row go to the reference,
// so nothing beside the area is written. Results equal the reference's bit
// for bit for every input, negative labels included: marks are counted as
// positive samples, and the ring and square maxima are taken with 0.
#pragma once

#include <cstdint>

void ClassifyNeighborContrastS16_SSE2(const int16_t* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                      int32_t mapStep, int32_t high, int32_t low);
void CleanLabelMapS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                           int32_t dstStep);
void MeasureLabelRadiusS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                                int32_t dstStep);
void ClearNearLabelsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                             int32_t dstStep);
void GrowLabelS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                       int32_t key);
// A block of eight unmarked samples is written as zeros without measuring.
void ChooseDirectionS16_SSE2(const int16_t* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                             int32_t imageStep, int32_t mapStep, int32_t dstStep);
