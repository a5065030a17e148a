// Colour statistics gathered by pipe stages: sums and square sums of planes
// 0 to 2 over every pixel of the pipe's area, or only over the pixels inside
// (or outside) a mask, finalised into means and sample standard deviations.
// Threads sum their tiles apart and add them to the record under the
// writer's lock.
#pragma once

#include <mutex>

#include "dng/foundation/dng_image.h"
#include "raw/pipe/wz_pipe_stage.h"

struct wz_mean_stddev {
  // The sums, and after Finalize the means.
  double fSum[3] = {};
  // The square sums, and after Finalize the deviations (n - 1 in the divisor).
  double fSquares[3] = {};
  uint64 fCount = 0;

  void Clear() { *this = wz_mean_stddev(); }
  // Program error (100000) for a record without pixels; one pixel gives its
  // values with deviations 0.
  void Finalize();
  void Add(const wz_mean_stddev& other);
};

// Reads 16-bit tiles, planes 0 to 2 as unsigned samples; never changes them.
class wz_mean_stddev_writer : public wz_pipe_stage {
 public:
  explicit wz_mean_stddev_writer(wz_mean_stddev& record);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  std::mutex fMutex;
  wz_mean_stddev& fRecord;
};

// Counts a pixel when inside is set and its mask byte is not 0, or inside is
// clear and it is 0; pixels off the mask image count as 0.
class wz_mean_stddev_masked_writer : public wz_pipe_stage {
 public:
  wz_mean_stddev_masked_writer(wz_mean_stddev& record, bool inside, const dng_image& mask);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  std::mutex fMutex;
  wz_mean_stddev& fRecord;
  bool fInside;
  const dng_image& fMask;
};
