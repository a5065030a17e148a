/*
 * Builds one warp out of the corrections the settings ask for, each stage being optional. Settings
 * are read through a helper that falls back to the raw default, and each stage that applies is
 * appended to a chain. MakeUserWarpTransform takes over the chain last and returns the finished
 * transform.
 */
#include "raw/stages/wz_geometry_transform.h"

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_perspective_transform.h"
#include "raw/stages/wz_tone_params.h"
#include "raw/stages/wz_warp_transform.h"

std::unique_ptr<wz_warp_transform> MakeWarpTransform(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                     bool geometryOnly) {
  const auto setting = [&settings](const char* name) {
    return wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of(name));
  };
  std::unique_ptr<wz_warp_transform> chain;
  // A null stage leaves the chain as it is and the first real one becomes the chain itself; later
  // ones are joined behind it, so the order of these calls is the order of the corrections.
  auto append = [&chain](std::unique_ptr<wz_warp_transform> next) {
    if (!next) return;
    chain =
        chain ? std::make_unique<wz_concatenated_warp_transform>(std::move(chain), std::move(next)) : std::move(next);
  };
  if (!geometryOnly && !negative.IsPreview() && setting("AutoLateralCA") != 0) append(negative.AutoLateralCAWarp(host));
  // The manual amounts correct what the automatic measure leaves, so they
  // follow it on the uncorrected picture.
  if (!geometryOnly && negative.ColorChannels() == 3 &&
      (setting("ChromaticAberrationR") != 0 || setting("ChromaticAberrationB") != 0))
    append(std::make_unique<wz_manual_lateral_ca_transform>(settings, negative.AspectRatio()));
  if (setting("DiduRavaverEnable") != 0) append(LensProfileWarp(host, negative, settings, geometryOnly));
  // The chain is still null here when none of the stages above applied.
  return MakeUserWarpTransform(negative, settings, negative.AspectRatio(), std::move(chain));
}

std::unique_ptr<wz_warp_transform> MakeWarpTransform(wz_negative& negative, const wz_params& settings,
                                                     bool geometryOnly) {
  wz_host host;
  return MakeWarpTransform(host, negative, settings, geometryOnly);
}
