// Grid detector on images built from bytes: a small header picks the
// image's shape, depth and the detection parameters. The rest either fills
// pixels, or (header bit 0x08 of byte 9) draws a chart: a checkerboard of
// the asked corner counts, turned, foreshortened, with its own contrast and
// noise, so that detection gets past its first stages. The detector must
// never crash, hang or read outside the image.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "calibration/profiles/cvcalibinit2/cvcalibinit2.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"

namespace grid_detector_fuzz {

namespace {

constexpr size_t kHeader = 10;
constexpr size_t kChartHeader = 8;

// A chart of `columns` × `rows` inner corners drawn into an 8-bit image by
// parameters from `p` (kChartHeader bytes); `noise` bytes then disturb it.
cv::Mat Chart(int columns, int rows, const uint8_t* p, const uint8_t* noise, size_t noiseSize) {
  const double square = 4 + p[0] % 10;
  const double angle = static_cast<int8_t>(p[1]) * (M_PI / 512);
  const double tilt = static_cast<int8_t>(p[2]) / 2048.0;  // perspective per pixel
  const int margin = 2 + p[3] % 12;
  const int lo = p[4] % 128, hi = 128 + p[5] % 128;
  const int amplitude = p[6] % 48;
  const int channels = 1 + 2 * (p[7] & 1);
  const double boardW = square * (columns + 1), boardH = square * (rows + 1);
  // The turned board's bounding box plus margins, kept small.
  const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
  const int width = std::min(160, int(boardW * c + boardH * s) + 2 * margin);
  const int height = std::min(160, int(boardW * s + boardH * c) + 2 * margin);
  cv::Mat image(height, width, CV_MAKETYPE(CV_8U, channels));
  size_t k = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = x - width / 2.0, dy = y - height / 2.0;
      const double w = 1 + tilt * dx;
      const double u = (std::cos(angle) * dx + std::sin(angle) * dy) / w + boardW / 2;
      const double v = (-std::sin(angle) * dx + std::cos(angle) * dy) / w + boardH / 2;
      int value = hi;
      if (w > 0.1 && u >= 0 && v >= 0 && u < boardW && v < boardH)
        value = ((int(u / square) + int(v / square)) & 1) ? hi : lo;
      if (noiseSize) value += (int(noise[k++ % noiseSize]) - 128) * amplitude / 128;
      uint8_t* px = image.ptr<uint8_t>(y) + x * channels;
      for (int ch = 0; ch < channels; ++ch) px[ch] = uint8_t(std::clamp(value, 0, 255));
    }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  int width = 1 + data[0] % 96;
  int height = 1 + data[1] % 96;
  const int channels_choice[] = {1, 2, 3, 4};
  const int channels = channels_choice[data[2] % 4];
  const bool floating = (data[2] & 0x80) != 0;
  int columns = static_cast<int8_t>(data[3]) % 12;  // negative and tiny counts too
  int rows = static_cast<int8_t>(data[4]) % 12;
  const int block = static_cast<int8_t>(data[5]);
  const int offset = static_cast<int8_t>(data[6]);
  const int window = static_cast<int8_t>(data[7]) % 16;
  const int channel = static_cast<int8_t>(data[8]) % 6;
  const int options = data[9] & 7;

  cv::Mat image;
  if ((data[9] & 0x08) && size >= kHeader + kChartHeader) {
    // Counts the chart can show: 2 to 9 inner corners each way.
    columns = std::clamp(std::abs(columns), 2, 9);
    rows = std::clamp(std::abs(rows), 2, 9);
    image = Chart(columns, rows, data + kHeader, data + kHeader + kChartHeader, size - kHeader - kChartHeader);
  } else {
    image.create(height, width, CV_MAKETYPE(floating ? CV_32F : CV_8U, channels));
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
  }
  width = image.cols;
  height = image.rows;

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

}  // namespace grid_detector_fuzz
