#include "tools/chart_render/TexturedScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace chart_render {

namespace {

uint8_t level(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The 8-pixel pattern of the raw fixtures' frame, 0 to 7.
int pattern(int x, int y) { return (x ^ y) & 7; }

}  // namespace

std::vector<SceneInfo> textured_scenes() {
  return {{Scene::kRawFrameGradient, "raw frame gradient"},
          {Scene::kFaintTexture, "faint texture"},
          {Scene::kFineWeave, "fine weave"},
          {Scene::kBusyTiles, "busy tiles"}};
}

cv::Mat textured_scene(Scene scene, int width, int height) {
  cv::Mat grey(height, width, CV_8UC1);
  if (scene == Scene::kBusyTiles) {
    cv::RNG rng(7);
    for (int y0 = 0; y0 < height;) {
      const int th = rng.uniform(6, 20);
      for (int x0 = 0; x0 < width;) {
        const int tw = rng.uniform(6, 20);
        cv::rectangle(grey, cv::Rect(x0, y0, tw, th), cv::Scalar::all(rng.uniform(30, 220)), cv::FILLED);
        x0 += tw;
      }
      y0 += th;
    }
    cv::Mat noise(grey.size(), CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat sum;
    cv::add(grey, noise, sum, cv::noArray(), CV_8U);
    grey = sum;
  } else {
    const double span = width + height;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = grey.ptr<uint8_t>(y);
      for (int x = 0; x < width; ++x) {
        switch (scene) {
          case Scene::kRawFrameGradient:
            // 14-bit samples x * 3 + y * 5 + pattern * 40, wrapping, shown in 8 bits.
            row[x] = static_cast<uint8_t>(((x * 3 + y * 5 + pattern(x, y) * 40 + 11 * 97) & 16383) >> 6);
            break;
          case Scene::kFaintTexture: row[x] = level(40 + 160.0 * (x + y) / span + pattern(x, y) * 0.7); break;
          default: row[x] = level(40 + 160.0 * x / width + (((x / 8) + (y / 8)) & 1) * 3); break;
        }
      }
    }
  }
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

cv::Mat with_texture(const cv::Mat& image, double depth) {
  cv::Mat out = image.clone();
  const int channels = out.channels();
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* row = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x)
      for (int c = 0; c < channels; ++c) {
        uint8_t& v = row[x * channels + c];
        v = level(v + depth * (pattern(x, y) - 3.5));
      }
  }
  return out;
}

}  // namespace chart_render
