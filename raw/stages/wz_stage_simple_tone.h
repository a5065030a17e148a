// Small tone stages: per-channel black subtraction and gain through the DNG
// exposure ramp, camera channels to one grey plane in fixed point, and a
// histogram of a grey plane gathered across tiles; with the auto-levelled
// grey image the legacy fill light reads, and the negative's own curve.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_mutex.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;
class wz_negative;

// Signed 16-bit, three planes.
class wz_stage_ramp : public wz_pipe_stage {
 public:
  wz_stage_ramp();
  void SetParams(dng_host& host, const real64 black[3], const real64 white[3]);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  bool AllPlanesEqual() const { return fEqual; }

 private:
  bool fEqual = false;
  real64 fSlope[3] = {}, fBlack[3] = {}, fRadius[3] = {}, fQScale[3] = {};
  std::unique_ptr<dng_memory_block> fTables[3];
};

// Nothing for blacks 0 and whites 1.
void AppendStage_Ramp(dng_host& host, wz_pipe& pipe, const real64 black[3], const real64 white[3]);

// Unsigned 16-bit camera channels (3 or 4) to one white-balanced grey plane.
class wz_stage_CameraToGray : public wz_pipe_stage {
 public:
  wz_stage_CameraToGray();
  // From the negative's default colour spec at D50; program error for
  // other than 3 or 4 channels.
  void SetupFromNegative(const wz_negative& negative);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  uint32 Planes() const { return fPlanes; }
  const uint32* Order() const { return fOrder; }
  const int32* Scales() const { return fScales; }
  const int32* Weights() const { return fWeights; }

 private:
  uint32 fPlanes = 3;
  uint32 fOrder[4] = {0, 1, 2, 3};
  int32 fScales[4] = {};   // in stored order
  int32 fWeights[4] = {};  // in stored order
};

// Counts the samples of an unsigned 16-bit grey plane into 65,536 counters
// the caller owns (zeroed here); tiles add under the stage's lock.
class wz_stage_gray_histogram : public wz_pipe_stage {
 public:
  explicit wz_stage_gray_histogram(uint32* counts);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32* fCounts;
  dng_mutex fMutex{"wz_stage_gray_histogram"};
};

// The tone curve baked into the negative's pixels: the default
// raw-conversion curve for rendered sources, else the identity.
const dng_1d_function& wz_negative_tone_curve(const wz_negative& negative);

// The negative's stage-3 image as grey, its 0.01 % (1 % before process 5.7)
// darkest and brightest levels stretched to black and white in sRGB
// encoding. A constant image becomes a step at its one level.
std::unique_ptr<dng_image> MakeAutoLevelGrayImage(dng_host& host, wz_negative& negative, uint32 processVersion);
// Whether a grey image made for one process version must be made again for
// the other: exactly one of them is at least 5.7 (its clipping fraction).
bool ProcessVersionChangesGrayImage(uint32 oldVersion, uint32 newVersion);
