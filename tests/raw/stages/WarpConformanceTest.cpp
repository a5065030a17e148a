// Every geometric correction of the raw engine through the one warp
// interface: the user's perspective, manual distortion and manual lateral
// chromatic aberration, the automatic one, and chains of them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "raw/stages/wz_perspective_transform.h"
#include "tests/raw/stages/WarpConformance.h"

using namespace raw_stages_test;

namespace {

constexpr real64 kFrameAspect = 1.5;  // kConformanceFrame is 450 × 300

// The values go in unscaled, and callers that want no perspective change pass 0, 0, 0 and a scale
// of 100.
wz_params UserParams(int32 vertical, int32 horizontal, int32 rotate, int32 scale, int32 distortion) {
  wz_params p;
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), vertical);
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveHorizontal"), horizontal);
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), rotate);
  p.fAdjust.Set(wz_adjust_param_index_of("PerspectiveScale"), scale);
  p.fAdjust.Set(wz_adjust_param_index_of("LensManualDistortionAmount"), distortion);
  return p;
}

// Red moves right and down across the frame, blue the other way.
std::unique_ptr<wz_auto_lateral_ca_warp> CAWarp(real32 amount) {
  // One list for each plane, with one value for each cell of the 2 by 2 grid in the order of the
  // rectangles below: top left, top right, bottom left, bottom right. The fourth list stays empty
  // because the warp is told of three planes.
  std::vector<real32> h[4], v[4];
  h[0] = {amount, 2 * amount, 3 * amount, 4 * amount};
  v[0] = {0.0f, amount, 0.0f, amount};
  // Green doesn't move, so red and blue shift against a fixed plane.
  h[1] = v[1] = std::vector<real32>(4, 0.0f);
  h[2] = {-amount, -amount, -2 * amount, -2 * amount};
  v[2] = {-amount, 0.0f, -amount, 0.0f};
  return std::make_unique<wz_auto_lateral_ca_warp>(
      kFrameAspect, 2, 2, 3,
      std::vector<dng_real_rect>{{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}}, h, v);
}

// Takes over both warps. Their order is part of the result, since two corrections applied the
// other way round generally give a different map.
std::unique_ptr<wz_warp_transform> Chain(std::unique_ptr<wz_warp_transform> a, std::unique_ptr<wz_warp_transform> b) {
  return std::make_unique<wz_concatenated_warp_transform>(std::move(a), std::move(b));
}

}  // namespace

// Pairs each warp with a near twin, often only one step away in one setting, so that a comparison
// or fingerprint that ignores that setting fails.
TEST(WarpConformance, EveryWarpKeepsTheInterfacesContract) {
  wz_host host;
  wz_negative negative(host);
  auto exif = dng_make_exif(host);
  exif->fFocalLengthIn35mmFilm = 28;
  // The focal length has to be on the negative before the lambdas below build transforms from it.
  negative.Metadata().SetExif(std::move(exif));

  // A horizontal correction of 5 is present in each of these warps, on top of the values passed
  // in.
  const auto perspective = [&](int32 vertical, int32 rotate, int32 scale) {
    return std::make_unique<wz_perspective_transform>(negative, UserParams(vertical, 5, rotate, scale, 0),
                                                      kFrameAspect);
  };
  // The perspective settings are neutral here, so the amount is the only thing that differs
  // between two of these warps.
  const auto distortion = [&](int32 amount) {
    return std::make_unique<wz_manual_distortion_transform>(negative, UserParams(0, 0, 0, 100, amount), kFrameAspect,
                                                            nullptr);
  };

  const auto manualCA = [&](int32 red, int32 blue) {
    wz_params p;
    p.fAdjust.Set(wz_adjust_param_index_of("ChromaticAberrationR"), red);
    p.fAdjust.Set(wz_adjust_param_index_of("ChromaticAberrationB"), blue);
    return std::make_unique<wz_manual_lateral_ca_transform>(p, kFrameAspect);
  };

  // Owns the warps while the cases hold plain pointers to them. Growing the vector moves the
  // owning pointers but not the warps, so addresses handed out earlier stay valid; the vector must
  // outlive the loop over the cases.
  std::vector<std::unique_ptr<wz_warp_transform>> keep;
  const auto held = [&](std::unique_ptr<wz_warp_transform> w) {
    keep.push_back(std::move(w));
    return keep.back().get();
  };
  // The plane count is left at its default of 3, which matches the three planes given to the
  // automatic lateral correction.
  const WarpConformanceCase cases[] = {
      {"perspective", held(perspective(12, 4, 95)), held(perspective(12, 4, 96))},
      {"perspective, rotation only", held(perspective(0, -7, 100)), held(perspective(0, 7, 100))},
      {"barrel distortion", held(distortion(40)), held(distortion(41))},
      {"pincushion distortion", held(distortion(-35)), held(distortion(35))},
      {"automatic lateral CA", held(CAWarp(0.004f)), held(CAWarp(0.005f))},
      {"manual lateral CA", held(manualCA(60, -40)), held(manualCA(60, -41))},
      {"manual lateral CA, red only", held(manualCA(-100, 0)), held(manualCA(0, -100))},
      {"user chain", held(Chain(distortion(20), perspective(10, 3, 100))),
       held(Chain(distortion(20), perspective(10, 3, 101)))},
      {"chain with lateral CA", held(Chain(CAWarp(0.004f), distortion(-20))),
       held(Chain(CAWarp(0.004f), distortion(-21)))},
  };
  // A fatal assertion in the helper returns only from the helper, so the remaining warps are still
  // checked.
  for (const WarpConformanceCase& c : cases) ExpectWarpConforms(c);
}
