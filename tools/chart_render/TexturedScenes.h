// Photographs without a chart that are hard on a chart search: gradients
// under fine textures that binarise into thousands of small squares linked
// corner to corner, and a busy wall of tiles. Made in memory, 8-bit BGR.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace chart_render {

enum class Scene {
  kRawFrameGradient,  // the raw-file fixtures' test frame: a steep, wrapping gradient under an 8-pixel pattern
  kFaintTexture,      // a smooth gradient under an 8-pixel pattern a level or two deep
  kFineWeave,         // a gradient under an 8-pixel checker three levels deep
  kBusyTiles,         // tiles of random size and grey, as a cluttered wall, with noise
};

struct SceneInfo {
  Scene scene;
  std::string name;
};

std::vector<SceneInfo> textured_scenes();

cv::Mat textured_scene(Scene scene, int width, int height);

// `image` (8-bit) with the 8-pixel pattern of the textured scenes laid over
// it, `depth` levels a step of the pattern (7 steps from its lowest to its
// highest).
cv::Mat with_texture(const cv::Mat& image, double depth);

}  // namespace chart_render
