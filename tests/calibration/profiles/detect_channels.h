// Detection of a rendered chart with the grey corners and the green, red
// and blue refinements (lists 0, 1, 2), as the calibration runs use them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "calibration/profiles/CalibrationData.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"

namespace test_support {

struct DetectorDeleter {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};

// False when the pattern or one of its channel refinements was not found whole.
// A `gamma` of 1 reads the image as linear light (a raw mosaic's).
inline bool DetectWithChannels(const cv::Mat& image, int columns, int rows, CornerSet& set, double gamma = 0) {
  std::unique_ptr<grid_detector, DetectorDeleter> detector(grid_detector_create());
  if (!detector || (gamma > 0 && grid_detector_set_gamma(detector.get(), gamma) != 1) ||
      grid_detector_detect(detector.get(), image, columns, rows, 10, 21, 10, 11) != 1)
    return false;
  grid_detector_info info{};
  if (grid_detector_get_info(detector.get(), &info) != 1 || info.found != 1) return false;
  std::vector<grid_detector_point> grey(static_cast<size_t>(columns * rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (grid_detector_corner_at(detector.get(), r, c, &grey[static_cast<size_t>(r * columns + c)]) != 1) return false;
  set.SetCornerPoints(CornerSet::kGrey, grey.data(), grey.size());
  const int planes[3] = {1, 2, 0};  // image planes are B, G, R
  for (int list = 0; list < 3; ++list) {
    std::vector<grid_detector_point> refined(grey.size());
    if (grid_detector_refine_points(detector.get(), planes[list], 11, grey.data(), static_cast<uint32_t>(grey.size()),
                                    refined.data()) != 1)
      return false;
    set.SetCornerPoints(list, refined.data(), refined.size());
  }
  const size_t last = grey.size() - 1, cols = static_cast<size_t>(columns);
  set.outline = {set.corners[0], set.corners[cols - 1], set.corners[last - cols + 1], set.corners[last]};
  return true;
}

}  // namespace test_support
