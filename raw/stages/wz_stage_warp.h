// Resampling an image through a warp transform: every destination pixel
// asks the transform which source position it samples and interpolates the
// source there with the 4 x 4 bicubic of B 0, C 0.5 at 32 x 32 sub-pixel
// phases. Works on float tiles and on signed 16-bit tiles, optionally in the
// engine's nonlinear encoding.
#pragma once

#include <memory>

#include "dng/foundation/dng_resample.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_warp_transform.h"

class dng_host;
class dng_image;
class wz_pipe;

class wz_stage_warp final : public wz_pipe_stage {
 public:
  // Uses the transform, which must outlive the stage and be initialised
  // with the bounds as its clamp area. bounds: what the stage may read.
  // singleMap: one map (plane -1) for all planes even when the transform
  // is plane-dependent.
  wz_stage_warp(dng_host& host, const wz_warp_transform& transform, const dng_int_rect& bounds, uint32 planes,
                bool nonlinear, bool singleMap);
  // Takes the transform over.
  wz_stage_warp(dng_host& host, std::unique_ptr<wz_warp_transform> transform, const dng_int_rect& bounds, uint32 planes,
                bool nonlinear, bool singleMap);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

  uint32 Radius() const { return fWeights.Radius(); }

 private:
  bool PerPlane() const { return fTransform.IsPlaneDependent() && !fSingleMap; }
  template <typename T>
  void Resample(wz_pipe& pipe, uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst);

  std::unique_ptr<wz_warp_transform> fOwnedTransform;
  const wz_warp_transform& fTransform;
  dng_int_rect fBounds;
  bool fSingleMap;
  bool fNonlinear;
  dng_resample_weights_2d fWeights;
  uint32 fScratchBytes = 0;
};

// Appends a warp stage that owns the transform (null: nothing), after
// initialising it for the render: bounds is what the stage may read,
// reference the rectangle the transform's normalised coordinates span.
// When given, the transform's fingerprint and the bounds are stored.
void AppendStage_Warp(dng_host& host, wz_pipe& pipe, std::unique_ptr<wz_warp_transform> transform,
                      const dng_int_rect& bounds, const dng_int_rect& reference, uint32 planes, bool nonlinear,
                      bool geometryOnly, dng_digest16* digest = nullptr, dng_int_rect* boundsOut = nullptr);

// A new image of the image's bounds, planes and pixel type holding it warped
// through the transform; area is the reference rectangle.
std::unique_ptr<dng_image> WarpImage(wz_warp_transform& transform, dng_host& host, const dng_image& image,
                                     const dng_int_rect& area, bool nonlinear, bool singleMap);
