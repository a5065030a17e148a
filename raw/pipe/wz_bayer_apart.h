// A full-size demosaic of a three-colour 2 x 2 Bayer mosaic that fills each
// colour from that colour's own samples only (the mean of its two or four
// nearest samples), so that no colour takes another's edges. Measures of
// where each colour's light falls (lateral chromatic aberration) read it;
// a demosaic guided by green pulls red and blue edges towards green's. Red
// sits at (even, even), blue at (odd, odd), green where row + column is odd,
// in image coordinates; the pattern repeats beyond the image's edges.
#pragma once

#include <functional>
#include <memory>

#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_md5.h"

class dng_host;

class wz_bayer_apart_task : public dng_filter_task {
 public:
  // 16-bit images only (program error otherwise); dst takes three planes.
  wz_bayer_apart_task(const dng_image& src, dng_image& dst, uint32 plane);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

void InterpolateBayerApart(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);

class wz_negative;
class wz_params;

// How the engine's full-size demosaic made a stage-3 image from a
// three-colour 2 x 2 mosaic: where the pattern's red (even, even) cell
// falls, and which stage-3 image the record describes.
struct wz_bayer_origin {
  // Image pixel (r, c) is the demosaic's pixel (r + phase.v, c + phase.h).
  dng_int_point fPhase;
  // The camera's neutral (red, green, blue), which scales green's detail
  // for red and blue; none or not positive: alike.
  dng_vector fNeutral;
  uint64 fGeneration = 0;
  dng_int_rect fBounds;
};

// A one-plane view of a three-plane demosaicked image that gives each pixel
// the sample of its own colour in the mosaic: the engine's demosaic keeps
// every photosite's own value (to the rounding of its log coding), so this
// is the mosaic it was made from.
class wz_image_bayer_samples : public dng_image {
 public:
  // 16-bit images of three planes or more only (program error otherwise).
  wz_image_bayer_samples(const dng_image& rgb, const dng_int_point& phase);

 protected:
  void DoGet(dng_pixel_buffer& buffer) const override;

 private:
  const dng_image& fRGB;
  dng_int_point fPhase;
};

// The stage-3 image the record describes with red and blue filled from
// their own samples only (InterpolateBayerApart) and its green kept; null
// when the record does not describe that image. With a map (where red and
// blue light lies for green's points, as a lens profile's colour planes
// give it), red and blue take green's detail from where green's light of
// the same point lies, so they are as sharp as green without being drawn
// to green's edges.
std::unique_ptr<dng_image> wz_apart_bayer_image(
    dng_host& host, const wz_negative& negative, const dng_image& stage3, const wz_bayer_origin& origin,
    const std::function<void(int32, float*, float*, uint32)>* map = nullptr);

// The source of a render at a pyramid level of a negative the engine
// demosaicked from a Bayer mosaic, when its settings apply a lens profile's
// chromatic aberration: the profile moves red and blue by the optics'
// displacement, which a demosaic guided by green has already pulled part of
// the way towards green's edges, so the warp would overshoot. Red and blue
// from their own samples keep where the lens put them; a level above 0
// halves that image as the pyramid halves the stage-3 image. The negative
// keeps the images for its stage-3 image; key is their fingerprint. Null for
// any other render, which keeps its usual source. onGreen, for a level above
// 0: red and blue are first laid on green at full size by the profile's
// colour at the settings' amount, for a warp that moves the three planes
// alike: warped apart after the halving, each colour's edges sharper than
// the level's pixels would land off by where they fall on its grid.
std::shared_ptr<const dng_image> wz_apart_bayer_source(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                       uint32 level, dng_digest16& key, bool onGreen = false);
