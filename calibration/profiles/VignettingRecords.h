#pragma once
// Input records of the vignetting solver: one record per image and, per
// chart sample point, the samples of that point in the images. The solver
// copies what it is given; it reads the number of image records and the
// size of the first (for its aspect ratio), and of every sample the image
// index, position and value.

#include <cstdint>
#include <vector>

namespace Vignetting {

struct ImageRecord {
  std::int32_t position = 0;  // image position
  float width = 0.0f;         // of the sampled image
  float height = 0.0f;
};

struct VignetteSample {
  std::int32_t image = 0;  // index into the image records
  std::int32_t tag = 0;    // carried along; the fit does not read it
  float x = 0.0f;          // offset from the optical centre, normalised
  float y = 0.0f;
  float value = 0.0f;  // measured brightness, normally in [0, 1]
};

// The samples of one chart point, sharing one unknown radiance.
using SampleGroup = std::vector<VignetteSample>;
using ImageRecords = std::vector<ImageRecord>;
using SampleGroups = std::vector<SampleGroup>;

}  // namespace Vignetting
