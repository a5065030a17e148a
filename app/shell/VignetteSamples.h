#pragma once

// Vignetting samples of calibration images: image values at points the
// calibration mapped into each image, their positions normalised about the
// vignette centre, and the random split the automatic model choice uses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "app/shell/cache/CalibrationImageCache.h"
#include "calibration/profiles/CalibrationData.h"
#include "calibration/profiles/VignettingRecords.h"

namespace kst {

// One image's samples, each with the index of the point it came from, in
// point order, and how many points were looked at (0 when none could be).
struct PointSamples {
  size_t points = 0;
  std::vector<std::pair<size_t, Vignetting::VignetteSample>> samples;
};

// Appends one sample per point of an 8-bit, 3-channel (blue, green, red)
// image to list k (made, one per point, when `lists` is empty): the
// bilinear value of the red, green or blue plane for k mod 3 = 0, 1, 2,
// divided by 255. A point whose four neighbours are not all inside the
// image gives no sample, as does a list index past `lists`.
void SampleVignetteValues(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                          const std::vector<std::array<double, 2>>& points, Vignetting::SampleGroups& lists);

// The same on rows read on demand: only the rows the points need, read a
// band of at most `bandBytes` at a time, so that no more of the image is
// held. False, the lists unchanged, when a read fails or a point's
// neighbours lie outside the columns the rows hold.
bool SampleVignetteRows(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                        const std::vector<std::array<double, 2>>& points, Vignetting::SampleGroups& lists,
                        size_t bandBytes = size_t(1) << 22);

// The same into one image's flat list, for the first `count` points: no
// list per point to make and let go again.
void SampleVignetteValues(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                          const std::vector<std::array<double, 2>>& points, size_t count, PointSamples& out);
bool SampleVignetteRows(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                        const std::vector<std::array<double, 2>>& points, size_t count, PointSamples& out,
                        size_t bandBytes = size_t(1) << 22);

// The same for an image's vignette sample positions.
void CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                            const PointList& positions, Vignetting::SampleGroups& lists);
bool CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                            const PointList& positions, Vignetting::SampleGroups& lists);
void CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                            const PointList& positions, PointSamples& out);
bool CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                            const PointList& positions, PointSamples& out);

// Positions (pixels) -> offsets from the centre (cx, cy as fractions of
// width and height) in focal lengths (fx, fy as fractions of the first
// image's longer side), scaled so that each image's farthest corner lies at
// radius 1.
void NormalizeVignetteSamples(const Vignetting::ImageRecords& images, double cx, double cy, double fx, double fy,
                              Vignetting::SampleGroups& lists);

// Each list goes whole to `second` when fraction >= u for a fresh uniform
// u of random_unit_real64 (the run's own sequence inside a run), else to
// `first`.
void SplitSamplesAtRandom(const Vignetting::SampleGroups& lists, float fraction, Vignetting::SampleGroups& first,
                          Vignetting::SampleGroups& second);
inline void SplitVignetteSamples(const Vignetting::SampleGroups& lists, float fraction, Vignetting::SampleGroups& first,
                                 Vignetting::SampleGroups& second) {
  SplitSamplesAtRandom(lists, fraction, first, second);
}

}  // namespace kst
