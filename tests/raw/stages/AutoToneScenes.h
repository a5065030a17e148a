// Negatives the automatic-tone and grey-mix tests measure: a camera whose
// neutral renders white, over a scene of the given light.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace auto_tone_test {

// Linear light of plane p at (row, col) of a rows x cols scene.
using Scene = std::function<double(int32 row, int32 col, uint32 plane)>;

inline std::unique_ptr<wz_negative> SceneNegative(wz_host& host, int32 rows, int32 cols, uint32 planes,
                                                  const Scene& scene) {
  std::unique_ptr<wz_negative> n;
  if (planes == 1) {
    n = std::make_unique<wz_negative>(host);
    n->SetColorChannels(1);
  } else {
    n = raw_stages_test::Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  }
  std::vector<uint16> samples(size_t(rows) * cols * planes);
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = 0; r < rows; ++r)
      for (int32 c = 0; c < cols; ++c)
        samples[(size_t(p) * rows + r) * cols + c] = uint16(std::lround(std::clamp(scene(r, c, p), 0.0, 1.0) * 65535));
  n->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), planes, ttShort, samples));
  n->SetDefaultCropSize(dng_unsigned_rational(uint32(cols), 1), dng_unsigned_rational(uint32(rows), 1));
  return n;
}

// Eight stops of light rising across the columns of a scene that wide,
// times the scale, with a gentle wave down the rows.
inline Scene LogRamp(double scale, int32 cols) {
  return [scale, cols](int32 r, int32 c, uint32) {
    return scale * std::exp2(-8.0 + 8.0 * c / (cols - 1)) * (0.8 + 0.2 * std::sin(r * 0.05));
  };
}

inline Scene Constant(double v) {
  return [v](int32, int32, uint32) { return v; };
}

}  // namespace auto_tone_test
