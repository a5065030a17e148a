// The colour data of a render: the camera-to-RGB matrix, the shadow offsets
// of the shadow tint and the exposure set-up that decides how much headroom
// the camera stage keeps for highlights; with the builders that append the
// camera stages from them and carry single colours through those stages.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "raw/stages/wz_tone_params.h"

class dng_host;
class wz_adjust_params;
class wz_color_stage_builder;
class wz_local_mask_source;
class wz_negative;
class wz_pipe;

class wz_render_color_data {
 public:
  // The tone parameters are split by the exposure set-up; a render set-up
  // hands in the ones it filled, analysis makes them from the settings.
  explicit wz_render_color_data(const wz_tone_params& tone);
  wz_render_color_data(const wz_adjust_params& settings, const wz_negative& negative);

  // Splits the exposure (headroom and offset in stops). In the 2012 process
  // the camera stage scales by 2^-offset and the offset is given back as an
  // exposure afterwards; in older ones the highlight keeps the scale the
  // split moved out of the exposure.
  void SetupExposure(real64 headroom, real64 offset);

  uint32 fChannels = 3;
  dng_matrix fCameraMatrix;  // camera to linear ProPhoto, three channels only
  real64 fShadowOffset[3] = {};
  real64 fHighlight = 1.0;       // scale of the camera stage's result
  real64 fExposureOffset = 0.0;  // stops to give back after the camera stage
  real64 fExposure = 0.0;        // stops the highlight scale took away
  wz_tone_params fTone;
};

// The calibration the six hue and saturation settings make (RedHue to
// BlueSaturation, unset ones as 0), in linear ProPhoto RGB, for a colour
// negative; the identity when the flag is clear.
void wz_camera_white_matrix(dng_matrix& result, const wz_adjust_params& settings, bool color);

// Hands the exposure set-up the stops of the largest white-balance factor:
// as headroom and offset for three-channel negatives in the 2012 process,
// else as headroom of at most a stop.
void wz_highlight_exposure_setup(wz_render_color_data& data, const wz_adjust_params& settings,
                                 const wz_negative& negative, real64 largestFactor);

// The offsets the shadow tint gives each RGB channel: the camera matrix
// applied to the tint spread over the channels by their analog balance,
// lifted so that the smallest is 0. They become the tone parameters' channel
// blacks, which the exposure stage (or the older ramp) subtracts.
void wz_shadow_tint_offsets(wz_render_color_data& data, const wz_adjust_params& settings, const wz_negative& negative,
                            const dng_matrix& cameraToRGB);

// The three- and four-channel camera stages from the negative's colour spec
// for the settings' profile and white balance. Program error for another
// channel count, bad format for a neutral with a zero entry.
void AppendStage_ABCtoRGB(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                          wz_render_color_data& data);
void AppendStage_ABCDtoRGB(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                           wz_render_color_data& data);

// Their local forms for a render, which read the settings' local
// temperature and tint through the render's local corrections (none: 0
// everywhere); they return the stops the result lacks against the plain
// stage, for the caller to give back.
real64 AppendStage_ABCtoRGB_local(wz_color_stage_builder& builder, wz_render_color_data& data);
real64 AppendStage_ABCDtoRGB_local(wz_color_stage_builder& builder, wz_render_color_data& data);

// Camera colours of a 3- or 4-channel negative to linear ProPhoto RGB at the
// level of the plain camera stages: the local white balance form for three
// channels (with the settings' local temperature and tint read through the
// mask source; none reads them as 0 everywhere), the plain four-channel
// stage, then the colour data's exposure offset given back. Program error
// for other channel counts.
void AppendStage_CameraToRIMM(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                              std::shared_ptr<const wz_local_mask_source> masks = nullptr);
// The local form for three or four channels, luminance grey and the offset
// given back over that plane.
void AppendStage_CameraToGray(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                              std::shared_ptr<const wz_local_mask_source> masks = nullptr);

// A rendered negative (a TIFF or JPEG file) into linear ProPhoto RGB, three
// planes: through the engine's own space when the file embeds the profile
// of one (or none: sRGB, or grey gamma 2.2 for one plane), else through the
// colour engine from the embedded profile (relative colorimetric); a
// profile that does not fit the pixels or does not parse counts as none.
// The 16-bit linear JPEG import is linear ProPhoto as it stands.
void AppendStage_RenderedToRIMM(dng_host& host, wz_pipe& pipe, const wz_negative& negative);

// The camera profile of a rendered three-plane negative whose camera space
// is linear ProPhoto RGB, so that the camera stages carry its converted
// pixels unchanged under its as-shot white (D50, a neutral of ones). Added
// once; a negative with a profile, or not rendered, is left alone.
void wz_add_rendered_camera_profile(wz_negative& negative);

// Luminance grey, then the colour data's exposure offset over that plane.
void AppendStage_RGBToGrayExposure(dng_host& host, wz_pipe& pipe, const wz_render_color_data& data);

// One linear camera colour (3 or 4 values) in linear ProPhoto RGB through
// AppendStage_CameraToRIMM without local corrections; program error for
// other sizes.
dng_vector RawLinearToRIMM(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                           const dng_vector& rawLinearColor);

// The exposure that brings the brightest channel of a colour given as log2
// camera values to 1: minus its log2. One value is its own negation, none
// gives 0. grey receives the log2 luminance after that exposure.
real64 wz_linear_exposure_offsets(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                                  const std::vector<real64>& samples, real64& grey);
