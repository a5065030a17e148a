// Separable resampling of planar pixel areas: area averaging along an axis
// that shrinks, linear interpolation along one that grows. Weight tables
// hold one record per destination column (or row); row kernels and drivers
// exist for 8-bit, 16-bit and 32-bit float samples.
#pragma once

#include <cstdint>

#include "framework/core/data/CBlock.h"
#include "framework/core/drawing/CPixelBuffer.h"

namespace Tarvo {

struct PixWeight {
  float firstWeight;
  float lastWeight;
  std::int32_t firstIndex;  // absolute source coordinates
  std::int32_t lastIndex;
};
static_assert(sizeof(PixWeight) == 16);

enum PixAxisMode : std::int32_t { kPixAxisSame = 0, kPixAxisDown = 1, kPixAxisUp = 2 };

// N outputs from M inputs (N < M) starting at source coordinate `origin`;
// answers the scale N / M that normalises the sums.
float PixBuildDownWeights(CMemoryBlock& block, std::int32_t count, std::int32_t sourceSize, std::int32_t origin);
// N > M; the end points are aligned.
void PixBuildUpWeights(CMemoryBlock& block, std::int32_t count, std::int32_t sourceSize, std::int32_t origin);

void PixResampleRowDown8(std::uint8_t* dst, const std::uint8_t* src, const PixWeight* records, float scale,
                         std::int32_t count);
void PixResampleRowDown16(std::uint16_t* dst, const std::uint16_t* src, const PixWeight* records, float scale,
                          std::int32_t count);
void PixResampleRowDownFloat(float* dst, const float* src, const PixWeight* records, float scale, std::int32_t count);
void PixResampleRowUp8(std::uint8_t* dst, const std::uint8_t* src, const PixWeight* records, std::int32_t count);
void PixResampleRowUp16(std::uint16_t* dst, const std::uint16_t* src, const PixWeight* records, std::int32_t count);
void PixResampleRowUpFloat(float* dst, const float* src, const PixWeight* records, std::int32_t count);
void PixAccumulateRow8(std::uint8_t* dst, const std::uint8_t* src, double* sums, double weight, double scale,
                       std::int32_t count, bool clear, bool final);
void PixAccumulateRow16(std::uint16_t* dst, const std::uint16_t* src, double* sums, double weight, double scale,
                        std::int32_t count, bool clear, bool final);
void PixAccumulateRowFloat(float* dst, const float* src, double* sums, double weight, double scale, std::int32_t count,
                           bool clear, bool final);
void PixBlendRows8(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, float weightA, float weightB,
                   std::int32_t count);
void PixBlendRows16(std::uint16_t* dst, const std::uint16_t* a, const std::uint16_t* b, float weightA, float weightB,
                    std::int32_t count);
void PixBlendRowsFloat(float* dst, const float* a, const float* b, float weightA, float weightB, std::int32_t count);

// One driver per sample type and (horizontal, vertical) mode pair. The
// source descriptor addresses the source area the records name for the
// destination; records are those of the destination's first column and row.
// The work block is allocated by the call.
void PixScale8(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t hMode, std::int32_t vMode,
               const PixWeight* hRecords, const PixWeight* vRecords, float hScale, float vScale);
void PixScale16(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t hMode, std::int32_t vMode,
                const PixWeight* hRecords, const PixWeight* vRecords, float hScale, float vScale);
void PixScaleFloat(const CPixelBuffer& dst, const CPixelBuffer& src, std::int32_t hMode, std::int32_t vMode,
                   const PixWeight* hRecords, const PixWeight* vRecords, float hScale, float vScale);

}  // namespace Tarvo
