// The raw engine's description of a negative's colour-filter mosaic: which
// of the engine's own demosaics fits the pattern, at which phase, and the
// image views that let those routines see every pattern as if it started
// with red (or its first cell position) at the origin.
#pragma once

#include <memory>

#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_matrix.h"

// Writes plane i of what it is given into plane map[i] of the destination.
class wz_image_map_planes : public dng_image {
 public:
  wz_image_map_planes(dng_image& dst, const uint32* map, uint32 planes);

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override;
  void DoPut(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fDst;
  uint32 fMap[4] = {0, 1, 2, 3};
};

// The source seen moved by an offset: pixel (r, c) of the view is (r -
// offset.v, c - offset.h) of the source, and what lies outside the source
// repeats it with the given period, so the pattern's phase holds.
class wz_image_src_offset : public dng_image {
 public:
  wz_image_src_offset(const dng_image& src, const dng_int_point& offset, const dng_int_point& period);
  dng_int_rect RepeatingTile() const override;

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override;

 private:
  const dng_image& fSrc;
  dng_int_point fOffset;
  dng_int_point fPeriod;
};

// The destination seen moved by an offset; what falls outside it is dropped.
class wz_image_dst_offset : public dng_image {
 public:
  wz_image_dst_offset(dng_image& dst, const dng_int_point& offset);

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override;
  void DoPut(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fDst;
  dng_int_point fOffset;
};

class dng_host;
class wz_negative;

// Per-plane means (0..1) of the pixels of the area whose samples all lie
// below the threshold; 1 for every plane when there are none. fraction, when
// given, receives the share of such pixels.
dng_vector wz_nonclip_means(dng_host& host, const dng_image& image, const dng_int_rect& area, real64 threshold,
                            real64* fraction = nullptr);

// The veiling flare estimate of a negative: the unclipped means of a small
// level of its pyramid and an amount.
class wz_image_flare {
 public:
  // Returns the pyramid level used; a negative without that level is a
  // program error.
  uint32 Build(dng_host& host, wz_negative& negative);
  // The means through a 3 x 3 matrix (three-plane means only).
  void Transform(const dng_matrix& matrix);

  real64 fAmount = 0.0;
  dng_vector fMeans;
};

// (ln(2^-14 + (1 - 2^-14) x) + 14 ln 2) / (14 ln 2): 0 to 0 and 1 to 1.
real64 wz_log_encode(real64 x);
// a + t (b - a) entry by entry; vectors of different sizes are a program error.
dng_vector wz_lerp_vectors(const dng_vector& a, real64 t, const dng_vector& b);

class wz_mosaic_info : public dng_mosaic_info {
 public:
  void PostParse(dng_host& host, dng_negative& negative) override;
  // Kind and phase from the pattern, the plane colours and the layout.
  void ClassifyPattern();
  dng_int_point PatternSize() const;
  // The staggered layouts: the orientation (and phase) under which the
  // pattern reads R G B G over B G R G. Only the unturned pattern at its own
  // phase has the engine's demosaics yet; the others go to the DNG library.
  void ClassifyStaggered();
  // The engine's own routines where they fit the kind and factor; any other
  // case goes to the DNG library's demosaic.
  void Interpolate(dng_host& host, dng_negative& negative, const dng_image& srcImage, dng_image& dstImage,
                   const dng_int_point& downScale, uint32 srcPlane) override;
  // The DNG library's demosaic; four-colour patterns of 2, 4 or 8 rows and
  // columns at full size are smoothed after it.
  void InterpolateGeneric(dng_host& host, dng_negative& negative, const dng_image& srcImage, dng_image& dstImage,
                          const dng_int_point& downScale, uint32 srcPlane);

  // 0 none of the engine's kinds, 1 three-colour 2 x 2, 2 four-colour 2 x 2,
  // 3 three-colour staggered 2 x 4, 4 three-colour 6 x 6.
  int32 fPatternKind = 0;
  int32 fPatternOrientation = 0;
  int32 fRowPhase = 0;
  int32 fColPhase = 0;
  uint32 fPlaneMap[4] = {0, 1, 2, 3};
  real64 fNoiseScale = 1.0;
  dng_vector fCameraWhite;
  // The demosaic's level (any positive real) and whether the two greens are
  // equalised.
  real64 fLevel = 1.0;
  bool fBalance = false;
};
