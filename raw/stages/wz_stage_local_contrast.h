// Clarity: each pixel compared with a strongly blurred version of the
// image. The blur comes small from outside the pipe (the clarity image with
// the rectangle of the render it covers); two skew stages enlarge it to each
// tile, and the tile moves away from it (towards it for a negative amount).
#pragma once

#include <memory>

#include "dng/foundation/dng_image.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_stage_skew.h"

class dng_1d_function;
class dng_host;
class wz_pipe;

// On signed 16-bit RGB tiles in place. With three planes every channel moves
// away from its own blur: v + amount / 2 (v - b). With one (luminance) plane
// the luminance moves in the square-root encoding, weighted towards the
// midtones, and R, G, B follow by the ratio of new to old luminance.
class wz_stage_local_contrast : public wz_pipe_stage {
 public:
  // The image must be 16-bit with three planes (threePlanes) or at least
  // one, and the covered rectangle not empty (bad format otherwise).
  wz_stage_local_contrast(dng_host& host, real64 amount, std::unique_ptr<dng_image> clarity,
                          const dng_int_rect& covered, bool threePlanes);
  ~wz_stage_local_contrast() override;

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 BlurPlanes() const { return fThreePlanes ? 3 : 1; }

  real32 fAmount;
  std::unique_ptr<dng_image> fClarityImage;
  dng_int_rect fCoveredArea;
  std::unique_ptr<wz_stage_skew_h> fSkewH;
  std::unique_ptr<wz_stage_skew_v> fSkewV;
  bool fThreePlanes;
};

// The settings' clarity on luminance: appends a stage when the amount (the
// clarity value / 100) applies (for the later processes only a negative one,
// for the legacy process any but 0) and the covered rectangle is not empty;
// returns whether it did. Local clarity and sharpness corrections are not
// rendered yet.
bool AppendStage_LocalizedDetail(dng_host& host, wz_pipe& pipe, real64 amount, bool legacy,
                                 std::unique_ptr<dng_image> clarity, const dng_int_rect& covered);

// Output clarity (the value / 100) on all three channels, in the gamma-1.8
// encoding: the encoding, the stage and the decoding, or nothing when the
// amount is 0 or the covered rectangle empty; returns whether it appended.
bool AppendStage_LocalContrast(dng_host& host, wz_pipe& pipe, real64 amount, std::unique_ptr<dng_image> clarity,
                               const dng_int_rect& covered);

// 16-bit RGB to one luminance plane, (R + 2 G + B + 2) >> 2, in place; for
// the small pipe that makes the clarity image.
class wz_stage_LocalContrastY : public wz_pipe_stage {
 public:
  wz_stage_LocalContrastY();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

void AppendStage_LocalContrastY(wz_pipe& pipe);

// The encoding the clarity image is made in: gamma 1.8.
const dng_1d_function& ClarityImageCurve();
