// Grid detector on images built straight from bytes: a small header picks the
// image's shape, depth and the detection parameters, the rest fills pixels.
// The detector must never crash, hang or read outside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "calibration/profiles/cvcalibinit2/cvcalibinit2.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"

namespace {

constexpr size_t kHeader = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const int width = 1 + data[0] % 96;
  const int height = 1 + data[1] % 96;
  const int channels_choice[] = {1, 2, 3, 4};
  const int channels = channels_choice[data[2] % 4];
  const bool floating = (data[2] & 0x80) != 0;
  const int columns = static_cast<int8_t>(data[3]) % 12;  // negative and tiny counts too
  const int rows = static_cast<int8_t>(data[4]) % 12;
  const int block = static_cast<int8_t>(data[5]);
  const int offset = static_cast<int8_t>(data[6]);
  const int window = static_cast<int8_t>(data[7]) % 16;
  const int channel = static_cast<int8_t>(data[8]) % 6;
  const int options = data[9] & 7;

  cv::Mat image(height, width, CV_MAKETYPE(floating ? CV_32F : CV_8U, channels));
  const size_t bytes = image.total() * image.elemSize();
  std::vector<uint8_t> pixels(bytes, 0);
  const size_t payload = size - kHeader;
  for (size_t i = 0; i < bytes && payload > 0; ++i) pixels[i] = data[kHeader + i % payload];
  if (floating) {
    // Bytes as values in [0, 1], with a few non-finite ones where a byte says so.
    float* f = image.ptr<float>();
    for (size_t i = 0; i < image.total() * channels; ++i)
      f[i] = pixels[i] == 0xFF ? NAN : pixels[i] == 0xFE ? INFINITY : pixels[i] / 255.0f;
  } else {
    std::memcpy(image.data, pixels.data(), bytes);
  }

  grid_detector* d = grid_detector_create();
  if (!d) return 0;
  grid_detector_detect(d, image, columns, rows, 7, block, offset, window);
  grid_detector_info info;
  grid_detector_get_info(d, &info);
  uint32_t count = 0;
  grid_detector_corner_count(d, &count);
  std::vector<cv::Point2f> corners(count + 1);
  for (uint32_t i = 0; i <= count; ++i) grid_detector_corner_by_index(d, i, &corners[i]);
  cv::Point2f p;
  for (int r = -1; r <= rows; ++r)
    for (int c = -1; c <= columns; ++c) {
      grid_detector_corner_at(d, r, c, &p);
      grid_detector_ideal_point(d, r, c, &p);
    }
  if (count > 0) {
    std::vector<cv::Point2f> out(count);
    grid_detector_refine_points(d, channel, window, corners.data(), count, out.data());
  }
  // Arbitrary points, some far outside the image.
  cv::Point2f wild[3] = {{-1e30f, 5}, {static_cast<float>(width) / 2, static_cast<float>(height) / 2}, {3e9f, NAN}};
  grid_detector_refine_points(d, channel, window, wild, 3, wild);
  grid_detector_destroy(d);

  if (columns * rows > 0 && columns * rows < 200) {
    std::vector<cv::Point2f> guesses(static_cast<size_t>(columns) * rows);
    int32_t n = 0;
    cvFindChessBoardCornerGuesses2(image, columns, rows, guesses.data(), &n, options, block, offset);
  }
  return 0;
}
