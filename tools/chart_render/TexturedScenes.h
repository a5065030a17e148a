// Photographs without a chart that are hard on a chart search: gradients
// under fine textures that binarise into thousands of small squares linked
// corner to corner, a busy wall of tiles, a brick wall, scattered
// quadrangles and foliage-like noise. Made in memory, 8-bit BGR; the walls,
// quadrangles and leaves keep their size in pixels at every image size.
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
  kBricks,            // a wall of dark bricks in staggered courses, light mortar, with noise
  kRandomQuads,       // convex quadrangles of random shape and grey, strewn over each other
  kFoliage,           // blurred noise at two scales, as leaves against light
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
