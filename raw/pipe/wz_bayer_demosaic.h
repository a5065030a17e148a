// The full-size demosaic of a three-colour 2 x 2 Bayer mosaic: the mosaic
// reader that keeps the pattern's phase beyond the image's edges, the float
// stage that interpolates in six row passes, and the pipe that balances,
// cleans and demosaics a mosaic plane into three planes. Red sits at (even,
// even), blue at (odd, odd), green where row + column is odd, in image
// coordinates, wherever a tile starts.
#pragma once

#include <string>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rational.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_negative;

// One plane of a mosaic; outside the image the pattern repeats with the
// given period, so every sample keeps the colour of its position.
class wz_stage_cfa_get_image : public wz_pipe_stage {
 public:
  wz_stage_cfa_get_image(const dng_image& image, uint32 plane, uint32 rowRepeat, uint32 colRepeat);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const dng_image& fImage;
  uint32 fPlane;
  uint32 fRowRepeat;
  uint32 fColRepeat;
};

class wz_stage_bayer_core3 : public wz_pipe_stage {
 public:
  // level: the demosaic level, any positive real (1 by default).
  wz_stage_bayer_core3(real64 level, bool preview);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

  real32 DetailWeight() const { return fDetailWeight; }
  real32 GreenBias() const { return fGreenBias; }
  int32 Margin() const { return fMargin; }
  bool Preview() const { return fPreview; }
  real32 Level() const { return fLevel; }

 private:
  uint32 fScratchBytes = 0;
  bool fPreview;
  real32 fLevel;
  real32 fAngleThreshold = 22.5f;
  real32 fAngleSlope = 0.022222223f;
  real32 fDetailWeight;
  real32 fGreenBias;
  real32 fRefineBelow = 0.011444267f;
  real32 fRefineAbove = 0.022888534f;
  int32 fMargin;
};

// What the caller knows of the capture; a null negative has no noise profile
// and no focal length.
struct wz_bayer_capture {
  std::string fModel;
  uint32 fISO = 0;
  dng_unsigned_rational fNoiseReductionApplied{0, 0};
  const wz_negative* fNegative = nullptr;
};

// Demosaics plane srcPlane of the mosaic into the three planes of dst over
// dst's bounds.
void InterpolateBayer(dng_host& host, const dng_image& src, dng_image& dst, uint32 srcPlane, bool balance, real64 level,
                      const wz_bayer_capture& capture, const dng_vector& balanceVector);
