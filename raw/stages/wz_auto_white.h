// Automatic white balance: channel sums of the unclipped pixels of a 16-bit
// image (weighted toward neutral colours for rendered previews), turned into
// a white point through the camera profile, moved a little toward blue and
// limited to the range a real light has. And the colour spec that quantises
// whites like the settings of its source.
#pragma once

#include <memory>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_camera_profile_id;
class dng_host;
class dng_image;
class wz_negative;

// Samples at or above this count as clipped.
inline constexpr uint32 kWZAutoWhiteClip = 64511;

// Unsigned 16-bit, three or four planes (program error otherwise, when run).
// Each pipe thread adds into its own sums.
class wz_stage_AutoWhite : public wz_pipe_stage {
 public:
  wz_stage_AutoWhite(uint32 planes, bool weighted);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  // The threads' sums of a plane, added.
  uint64 Sum(uint32 plane) const;

 private:
  static constexpr uint32 kSlots = 8;
  bool fWeighted;
  uint64 fSums[kSlots][4] = {};
};

// Steps applied to the white found: 20 mired toward blue (4 and a tint
// pull toward neutral in weighted mode), then the range of the source.
// Worked in mired with at least 20 mired, so very blue whites stay at
// 50000 K instead of overflowing.
dng_xy_coordinate wz_auto_white_adjust(real64 temperature, real64 tint, bool weighted, bool rendered);

// The automatic white of the negative's stage-3 image, or of its preview
// level for 900 pixels. D50 for grey negatives and images without an
// unclipped pixel; program error without an image.
dng_xy_coordinate ComputeAutoWhite(dng_host& host, wz_negative& negative, const dng_camera_profile_id& profile,
                                   bool usePreview);

class wz_color_spec : public dng_color_spec {
 public:
  wz_color_spec(const wz_negative& negative, const dng_camera_profile* profile);
  // The white of a camera neutral as the settings can hold it.
  dng_xy_coordinate NeutralToWhiteXY(const dng_vector& neutral) const;

 private:
  bool fRendered;
};
