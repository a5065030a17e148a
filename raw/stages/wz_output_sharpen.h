// Output sharpening parameters: what a device makes of an amount level and
// an output resolution.
#pragma once

#include <optional>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_types.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/stages/wz_sharpen_setup.h"

// The record the devices make is the one the settings store.
using wz_output_sharpen_recipe = wz_output_sharpen_params;

class wz_output_sharpening_device {
 public:
  struct entry {
    int32 fResolution = 0;  // pixels per inch
    wz_output_sharpen_recipe fParams;
  };

  virtual ~wz_output_sharpening_device() = default;

  // The parameters for an amount level (0, 1, 2) at a resolution in pixels
  // per inch, interpolated between the neighbouring entries. A device
  // without entries, or with resolutions that do not increase, is a
  // program error.
  wz_output_sharpen_recipe ComputeParams(int32 level, real64 resolution) const;

 protected:
  std::vector<entry> fEntries;
  dng_vector fLevelFactors = LevelFactors(0.6, 1.0, 1.7);

  static dng_vector LevelFactors(real64 low, real64 standard, real64 high);
};

// The one device there is: resolution-independent.
class wz_output_generic : public wz_output_sharpening_device {
 public:
  wz_output_generic();
};

// The generic device's parameters for the settings' amount level; the
// medium chooses nothing yet.
wz_output_sharpen_recipe OutputSharpenParamsFor(const wz_output_sharpen_settings& settings, real64 resolution);

// What the output sharpen computes before its first tile; nothing when the
// record is off.
struct wz_output_sharpen_plan {
  wz_kernel16 fKernel1, fKernel2;
  real32 fAmount1 = 0.0f;
  real32 fThreshold = 0.0f;  // 0..1
  real32 fBlend = 0.0f;      // 0..1
  wz_output_sharpen_final_params fFinal;
};
std::optional<wz_output_sharpen_plan> PlanOutputSharpen(const wz_output_sharpen_recipe& recipe);
