// Changing an image's size with a separable kernel: a vertical pass into a
// row buffer, then a horizontal pass into the destination. The kernels also
// give the 2-D weight tables the warp opcodes sample through.
#pragma once

#include <memory>

#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;

// The weight builders below take the kernel by const reference and ask it for its reach and its
// value at a distance, so a new kernel needs no change to them.
class dng_resample_function {
 public:
  virtual ~dng_resample_function() = default;
  // Half-width of the support, in source pixels.
  virtual real64 Extent() const = 0;
  virtual real64 Evaluate(real64 x) const = 0;
};

// Cubic convolution with a = -0.75.
class dng_resample_bicubic : public dng_resample_function {
 public:
  real64 Extent() const override { return 2.0; }
  real64 Evaluate(real64 x) const override;
  static const dng_resample_function& Get();
};

// Source positions of destination pixel centres along one axis, in 1/128
// pixel units.
class dng_resample_coords {
 public:
  virtual ~dng_resample_coords() = default;
  // Has to run before Coords, which reads through fCoords, null until then.
  void Initialize(int32 origin, dng_memory_allocator& allocator, int32 srcOrigin, uint32 srcCount, uint32 dstCount);
  int32 Origin() const { return fOrigin; }
  // The index is an absolute destination coordinate, not a zero-based one: with fOrigin 100, index
  // 103 gives the address of entry 3. Entries are in 1/128 pixels, so a value of 330 means source
  // pixel 2 plus 74/128. The index is not range-checked.
  const int32* Coords(int32 index) const { return fCoords->Buffer_T<int32>() + (index - fOrigin); }

 private:
  int32 fOrigin = 0;
  std::unique_ptr<dng_memory_block> fCoords;
};

// Per-phase taps (128 sub-pixel phases) along one axis.
class dng_resample_weights {
 public:
  virtual ~dng_resample_weights() = default;
  void Initialize(real64 scale, const dng_resample_function& kernel, dng_memory_allocator& allocator);
  uint32 Radius() const { return fRadius; }
  uint32 Width() const { return fRadius * 2; }
  // Distance in entries between the taps of neighbouring phases. Both tables are addressed with
  // it, so they must share one layout.
  uint32 Step() const { return fWeightStep; }
  // The phase runs from 0 to 127 and is not checked; with a step of 8, phase 3 starts at entry 24.
  const real32* Weights32(uint32 phase) const { return fWeights32->Buffer_T<real32>() + phase * fWeightStep; }
  const int16* Weights16(uint32 phase) const { return fWeights16->Buffer_T<int16>() + phase * fWeightStep; }

 private:
  uint32 fRadius = 0;
  uint32 fWeightStep = 0;
  std::unique_ptr<dng_memory_block> fWeights32;
  std::unique_ptr<dng_memory_block> fWeights16;
};

inline constexpr uint32 kResampleSubsampleBits2D = 5;
// 32 phases a side make 1,024 tap sets; the 128 of the one-axis tables would make 16,384.
inline constexpr uint32 kResampleSubsampleCount2D = 1u << kResampleSubsampleBits2D;

// Per-phase (32 x 32) taps of the kernel applied in both directions.
class dng_resample_weights_2d {
 public:
  virtual ~dng_resample_weights_2d() = default;
  void Initialize(const dng_resample_function& kernel, dng_memory_allocator& allocator);
  uint32 Radius() const { return fRadius; }
  uint32 Width() const { return fRadius * 2; }
  uint32 RowStep() const { return fRowStep; }
  uint32 ColStep() const { return fColStep; }
  // The column phase moves inside a row phase's block, so fRowStep has to cover 32 column steps or
  // the sets would overlap. With fColStep 16 and fRowStep 512, phases (2, 3) start at 2 * 512 + 3
  // * 16 = 1072.
  const real32* Weights32(uint32 rowPhase, uint32 colPhase) const {
    return fWeights32->Buffer_T<real32>() + rowPhase * fRowStep + colPhase * fColStep;
  }
  const int16* Weights16(uint32 rowPhase, uint32 colPhase) const {
    return fWeights16->Buffer_T<int16>() + rowPhase * fRowStep + colPhase * fColStep;
  }

 private:
  uint32 fRadius = 0;
  uint32 fRowStep = 0;
  uint32 fColStep = 0;
  std::unique_ptr<dng_memory_block> fWeights32;
  std::unique_ptr<dng_memory_block> fWeights16;
};

class dng_resample_task : public dng_filter_task {
 public:
  // The destination bounds come first here, whereas dng_resample_image takes the source bounds
  // first. Both are dng_int_rect, so swapped arguments still compile.
  dng_resample_task(const dng_int_rect& dstBounds, const dng_int_rect& srcBounds, const dng_image& srcImage,
                    dng_image& dstImage, const dng_resample_function& kernel);

  void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override;
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& dstTileSize) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;

 private:
  dng_int_rect fSrcBounds;
  dng_int_rect fDstBounds;
  // Held by reference: the kernel has to outlive the task.
  const dng_resample_function& fKernel;
  real64 fRowScale;
  real64 fColScale;
  dng_resample_coords fRowCoords;
  dng_resample_coords fColCoords;
  dng_resample_weights fRowWeights;
  dng_resample_weights fColWeights;
  dng_int_point fSrcTileSize;
  // One slot per possible thread, so that concurrent ProcessArea calls need not share a row
  // buffer.
  std::unique_ptr<dng_memory_block> fTempBuffer[kMaxMPThreads];
};

void dng_resample_image(const dng_image& srcImage, dng_image& dstImage, const dng_int_rect& srcBounds,
                        const dng_int_rect& dstBounds, dng_host& host, const dng_resample_function& kernel);
