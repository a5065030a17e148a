#pragma once
// Synthetic inputs of the vignetting fit: a chart of sample points seen in
// several images, each sample rendered through a known imaging model.

#include <cmath>
#include <cstdint>
#include <vector>

#include "calibration/profiles/VignettingSolver.h"

namespace vignetting_scene {

// Small portable generator, so the scenes are the same everywhere.
class Random {
 public:
  explicit Random(uint32_t seed) : fState(seed ? seed : 1) {}
  // Uniform in [0, 1).
  float Next() {
    fState = uint32_t((uint64_t(fState) * 48271u) % 2147483647u);
    return float(fState - 1) / 2147483646.0f;
  }
  float Between(float lo, float hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t fState;
};

struct Scene {
  Vignetting::ImageRecords images;
  Vignetting::SampleGroups groups;
};

// `groups` chart points, each seen once in each of the images with the
// given exposures at a random position of the unit disc, rendered with
// `model` (whose exposures are replaced) and radiances in [0.3, 0.7].
inline Scene Render(Vignetting::ImagingModel model, const std::vector<float>& exposures, uint32_t groups, uint32_t seed,
                    float noise = 0.0f) {
  Scene scene;
  Random random(seed);
  model.Exposures() = exposures;
  for (size_t i = 0; i < exposures.size(); ++i) scene.images.push_back({int32_t(i), 3000.0f, 2000.0f});
  for (uint32_t g = 0; g < groups; ++g) {
    const float radiance = random.Between(0.15f, 0.5f);
    Vignetting::SampleGroup group;
    for (size_t i = 0; i < exposures.size(); ++i) {
      const float r = std::sqrt(random.Next());
      const float angle = random.Between(0.0f, 6.2831853f);
      Vignetting::VignetteSample s;
      s.image = int32_t(i);
      s.tag = int32_t(g);
      s.x = r * std::cos(angle);
      s.y = r * std::sin(angle);
      s.value = model.Predict(radiance, s.image, s.x, s.y) + noise * random.Between(-1.0f, 1.0f);
      group.push_back(s);
    }
    scene.groups.push_back(group);
  }
  return scene;
}

// A model with the given vignette coefficients c1.. and, when given, the
// response coefficients.
inline Vignetting::ImagingModel TrueModel(const std::vector<float>& vignette, const std::vector<float>& response = {}) {
  Vignetting::ImagingModel model(!response.empty(), uint32_t(vignette.size()));
  model.Initialize(1);
  const float* v = vignette.data();
  model.Vignette().SetParams(v);
  if (!response.empty()) {
    const float* r = response.data();
    model.Response().SetParams(r);
  }
  return model;
}

}  // namespace vignetting_scene
