// The statistics of six colour features of a pixel (r, g, b, min(r, g),
// min(g, b), min(b, r)) that the automatic grey mix needs: their means on
// 16-bit tiles, then their covariance on float tiles about those means.
#pragma once

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_pipe_stage.h"

inline constexpr uint32 kWZPCAFeatures = 6;
inline constexpr uint32 kWZPCAProducts = 21;  // the upper triangle, row by row

// Sums of the features of unsigned 16-bit RGB tiles; pixels pass unchanged.
class wz_stage_PCAMeans : public wz_pipe_stage {
 public:
  wz_stage_PCAMeans();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  uint64 Count() const { return fCount; }
  // Sum over count on the 0..1 scale; 0 without pixels.
  void Means(real64 means[kWZPCAFeatures]) const;

 private:
  uint64 fCount = 0;
  uint64 fSums[kWZPCAFeatures] = {};
  dng_mutex fMutex{"wz_stage_PCAMeans"};
};

// Sums of the centred feature products of float RGB tiles.
class wz_stage_PCA : public wz_pipe_stage {
 public:
  explicit wz_stage_PCA(const real64 means[kWZPCAFeatures]);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  uint64 Count() const { return fCount; }
  // The sums divided by count - 1 (by 1 for a single pixel).
  void Covariance(real64 covariance[kWZPCAProducts]) const;

 private:
  real64 fMeans[kWZPCAFeatures];
  uint64 fCount = 0;
  real64 fSums[kWZPCAProducts] = {};
  dng_mutex fMutex{"wz_stage_PCA"};
};
