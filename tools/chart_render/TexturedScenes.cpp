/*
 * Draws synthetic grey scenes with various textures, and can lay a faint repeating pattern over an
 * existing image. Each scene is painted in one channel and copied to three at the end. The random
 * scenes use fixed seeds, so repeated calls with the same scene and size give the same picture;
 * adding or reordering random draws changes everything drawn after them.
 */
#include "tools/chart_render/TexturedScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace chart_render {

namespace {

// Rounds first, then clamps: 255.6 becomes 256 and then 255.
uint8_t level(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The 8-pixel pattern of the raw fixtures' frame, 0 to 7.
int pattern(int x, int y) { return (x ^ y) & 7; }

// Gaussian noise of `sigma` levels added to `grey`, saturating.
void addNoise(cv::Mat& grey, cv::RNG& rng, double sigma) {
  // Signed 16-bit, so that negative noise survives until the sum is saturated to 8 bits: 250 + 9
  // gives 255.
  cv::Mat noise(grey.size(), CV_16SC1);
  rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
  cv::Mat sum;
  cv::add(grey, noise, sum, cv::noArray(), CV_8U);
  grey = sum;
}

}  // namespace

std::vector<SceneInfo> textured_scenes() {
  return {{Scene::kRawFrameGradient, "raw frame gradient"},
          {Scene::kFaintTexture, "faint texture"},
          {Scene::kFineWeave, "fine weave"},
          {Scene::kBusyTiles, "busy tiles"},
          {Scene::kBricks, "bricks"},
          {Scene::kRandomQuads, "random quadrangles"},
          {Scene::kFoliage, "foliage"}};
}

cv::Mat textured_scene(Scene scene, int width, int height) {
  cv::Mat grey(height, width, CV_8UC1);
  if (scene == Scene::kBricks) {
    // Bricks of 48 x 20 pixels and 4 of mortar, each course moved by half a brick.
    grey.setTo(cv::Scalar::all(200));
    cv::RNG rng(11);
    // Courses repeat every 20 + 4 rows and bricks every 48 + 4 columns. Even courses start at 2,
    // 54 and so on; odd ones at -24, 28, 80, where the first brick is cut by the image edge.
    for (int course = 0, y0 = 2; y0 < height; ++course, y0 += 24)
      for (int x0 = (course & 1) ? -24 : 2; x0 < width; x0 += 52)
        cv::rectangle(grey, cv::Rect(x0, y0, 48, 20), cv::Scalar::all(rng.uniform(40, 110)), cv::FILLED);
    addNoise(grey, rng, 4);
  } else if (scene == Scene::kRandomQuads) {
    // One quadrangle per 24 x 24 pixels, 10 to 50 pixels across.
    grey.setTo(cv::Scalar::all(128));
    cv::RNG rng(13);
    // A 640 x 480 image gets 533. Centres are random, so later shapes may cover earlier ones and
    // some background stays visible.
    const int64_t count = int64_t(width) * height / (24 * 24);
    for (int64_t k = 0; k < count; ++k) {
      const cv::Point2f centre(rng.uniform(0.f, float(width)), rng.uniform(0.f, float(height)));
      const float size = rng.uniform(5.f, 25.f), turn = rng.uniform(0.f, float(CV_2PI));
      cv::Point corners[4];
      for (int i = 0; i < 4; ++i) {
        // The jitter is at most 0.4 radians each way, so neighbouring corners stay at least 0.77
        // apart in angle and keep their order around the centre.
        const float angle = turn + float(CV_PI / 2) * float(i) + rng.uniform(-0.4f, 0.4f);
        const float reach = size * rng.uniform(0.7f, 1.3f);
        corners[i] =
            cv::Point(cvRound(centre.x + reach * std::cos(angle)), cvRound(centre.y + reach * std::sin(angle)));
      }
      // The upper bound of an integer draw is excluded, so the choice is 0 or 1: dark (10 to 79)
      // or bright (170 to 249), both well clear of the 128 background.
      cv::fillConvexPoly(grey, corners, 4,
                         cv::Scalar::all(rng.uniform(0, 2) ? rng.uniform(10, 80) : rng.uniform(170, 250)));
    }
    addNoise(grey, rng, 3);
  } else if (scene == Scene::kFoliage) {
    // Noise blurred at a leaf's scale and at a twig's, thresholded softly.
    cv::RNG rng(17);
    cv::Mat coarse(height, width, CV_32FC1), fine(height, width, CV_32FC1);
    rng.fill(coarse, cv::RNG::NORMAL, 0, 1);
    rng.fill(fine, cv::RNG::NORMAL, 0, 1);
    cv::GaussianBlur(coarse, coarse, cv::Size(), 6);
    cv::GaussianBlur(fine, fine, cv::Size(), 1.5);
    // Blurring shrinks the noise, the coarse layer far more than the fine one; these weights bring
    // the contrast back. The conversion below saturates where the mix goes below about -1.33 or
    // above 1.5.
    cv::Mat mix = coarse * 18 + fine * 2;
    mix.convertTo(grey, CV_8U, 90, 120);
    addNoise(grey, rng, 3);
  } else if (scene == Scene::kBusyTiles) {
    cv::RNG rng(7);
    for (int y0 = 0; y0 < height;) {
      // One height serves the whole row, while widths vary per tile. Both are at least 6, so the
      // loops always advance.
      const int th = rng.uniform(6, 20);
      for (int x0 = 0; x0 < width;) {
        const int tw = rng.uniform(6, 20);
        cv::rectangle(grey, cv::Rect(x0, y0, tw, th), cv::Scalar::all(rng.uniform(30, 220)), cv::FILLED);
        x0 += tw;
      }
      y0 += th;
    }
    addNoise(grey, rng, 4);
  } else {
    const double span = width + height;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = grey.ptr<uint8_t>(y);
      for (int x = 0; x < width; ++x) {
        switch (scene) {
          // The mask keeps 14 bits and the shift leaves 8, so the cast loses nothing. At (0, 0)
          // the sum is 1067, shown as 16; at (1, 0) it is 1110, shown as 17.
          case Scene::kRawFrameGradient:
            // 14-bit samples x * 3 + y * 5 + pattern * 40, wrapping, shown in 8 bits.
            row[x] = static_cast<uint8_t>(((x * 3 + y * 5 + pattern(x, y) * 40 + 11 * 97) & 16383) >> 6);
            break;
          case Scene::kFaintTexture: row[x] = level(40 + 160.0 * (x + y) / span + pattern(x, y) * 0.7); break;
          // A ramp from 40 towards 200 across the width, under a checkerboard of 8-pixel cells
          // only 3 levels high.
          default: row[x] = level(40 + 160.0 * x / width + (((x / 8) + (y / 8)) & 1) * 3); break;
        }
      }
    }
  }
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

// Needs an 8-bit image, since rows are read as bytes; the input itself is left unchanged.
// Subtracting 3.5 centres the pattern, so depth 2 shifts pixels by -7 to +7, equally in each
// channel, and the mean brightness holds except where values clamp or round.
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
