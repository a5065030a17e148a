// Settings beyond the defaults that make a develop run the geometry
// (keystone, rotation, manual distortion), the exposure and the local tone
// map, for the checks and benchmarks that compare whole develops.
#pragma once

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_params.h"

namespace kestrin_test {

inline void SetBusyDevelopSettings(wz_params& settings) {
  const struct {
    const char* name;
    int32_t value;
  } values[] = {{"Exposure2012", 40},
                {"Highlights2012", -60},
                {"Shadows2012", 50},
                {"Clarity2012", 30},
                {"PerspectiveVertical", 20},
                {"PerspectiveRotate", 3},
                {"LensManualDistortionAmount", 15}};
  for (const auto& v : values) settings.fAdjust.Set(wz_adjust_param_index_of(v.name), v.value);
}

}  // namespace kestrin_test
