#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/shell/VignetteSamples.h"
#include "calibration/profiles/CalibrationHost.h"

namespace {

TEST(VignetteSamplesTest, PlaneByIndexBilinearAndBounds) {
  // Blue 10, green 100, red 200 everywhere, except red 0 in column 5.
  cv::Mat image(6, 8, CV_8UC3, cv::Scalar(10, 100, 200));
  for (int y = 0; y < 6; ++y) image.at<cv::Vec3b>(y, 5)[2] = 0;
  const Vignetting::ImageRecord record{4, 8, 6};
  Vignetting::SampleGroups lists;
  // k = 0 red (halfway to the dark column), 1 green, 2 blue, 3 red, 4
  // green; then points whose neighbours leave the image.
  const std::vector<std::array<double, 2>> points = {{4.5, 2.0}, {1.25, 1.75}, {2, 2}, {0, 0}, {3, 3},  {6.5, 4.5},
                                                     {-0.2, 1},  {6.99, 1},    {7, 1}, {1, 5}, {NAN, 1}};
  kst::SampleVignetteValues(2, record, image, points, lists);
  ASSERT_EQ(lists.size(), points.size());
  const float expected[] = {100.f / 255, 100.f / 255, 10.f / 255, 200.f / 255, 100.f / 255};
  for (size_t k = 0; k < 5; ++k) {
    ASSERT_EQ(lists[k].size(), 1u) << k;
    EXPECT_NEAR(lists[k][0].value, expected[k], 1e-6) << k;
    EXPECT_EQ(lists[k][0].image, 2);
    EXPECT_EQ(lists[k][0].tag, 4);
    EXPECT_FLOAT_EQ(lists[k][0].x, float(points[k][0]));
  }
  EXPECT_EQ(lists[5].size(), 1u);  // (6, 4)..(7, 5): inside
  EXPECT_EQ(lists[7].size(), 1u);
  for (size_t k : {6u, 8u, 9u, 10u}) EXPECT_TRUE(lists[k].empty()) << k;
  // A second image appends to the same lists.
  kst::SampleVignetteValues(3, record, image, points, lists);
  EXPECT_EQ(lists[0].size(), 2u);
  EXPECT_EQ(lists[0][1].image, 3);
}

// Rows read on demand give the very samples of the whole image, for bands
// of any height, and only rows some point needs are read; a failed read
// leaves the lists as they were.
TEST(VignetteSamplesTest, RowsReadOnDemandGiveTheSameSamples) {
  cv::Mat image(40, 30, CV_8UC3);
  cv::randu(image, 0, 256);
  const Vignetting::ImageRecord record{1, 30, 40};
  std::vector<std::array<double, 2>> points;
  for (int k = 0; k < 60; ++k) points.push_back({(k * 7919 % 300) / 10.0, (k * 104729 % 400) / 10.0});
  points.push_back({3.5, 10.25});  // rows 10 and 11 alone among rows 8..13
  points.push_back({NAN, 2});
  Vignetting::SampleGroups whole;
  kst::SampleVignetteValues(0, record, image, points, whole);
  for (size_t bandBytes : {size_t(0), size_t(90 * 5), size_t(1) << 22}) {
    std::vector<char> read(40, 0);
    kst::ImageRows rows;
    rows.width = 30;
    rows.height = 40;
    rows.read = [&](int first, int count, uint8_t* out) {
      for (int y = first; y < first + count; ++y) {
        ++read[size_t(y)];
        std::memcpy(out + size_t(y - first) * 90, image.ptr(y), 90);
      }
      return true;
    };
    Vignetting::SampleGroups banded;
    ASSERT_TRUE(kst::SampleVignetteRows(0, record, rows, points, banded, bandBytes));
    ASSERT_EQ(banded.size(), whole.size());
    for (size_t k = 0; k < whole.size(); ++k) {
      ASSERT_EQ(banded[k].size(), whole[k].size()) << k << " " << bandBytes;
      if (!whole[k].empty()) {
        EXPECT_EQ(banded[k][0].value, whole[k][0].value) << k << " " << bandBytes;
      }
    }
    for (int y = 0; y < 40; ++y) {
      bool needed = false;
      for (const auto& p : points)
        needed = needed || (std::isfinite(p[1]) && (int(std::floor(p[1])) == y || int(std::floor(p[1])) + 1 == y));
      if (!needed) {
        EXPECT_EQ(read[size_t(y)], 0) << y;
      }
    }
    // One image's flat list: the same samples, in point order however the
    // points' rows run.
    kst::PointSamples flat;
    ASSERT_TRUE(kst::SampleVignetteRows(0, record, rows, points, points.size(), flat, bandBytes));
    EXPECT_EQ(flat.points, points.size());
    size_t n = 0;
    for (size_t k = 0; k < whole.size(); ++k) {
      if (whole[k].empty()) continue;
      ASSERT_LT(n, flat.samples.size());
      EXPECT_EQ(flat.samples[n].first, k);
      EXPECT_EQ(flat.samples[n].second.value, whole[k][0].value) << k;
      ++n;
    }
    EXPECT_EQ(n, flat.samples.size());
    rows.read = [](int, int, uint8_t*) { return false; };
    Vignetting::SampleGroups failed(2);
    EXPECT_FALSE(kst::SampleVignetteRows(0, record, rows, points, failed, bandBytes));
    EXPECT_TRUE(failed[0].empty() && failed[1].empty());
  }
}

// Rows of an image kept in part give the whole image's samples while
// every point's four neighbours were kept, and refuse the image (the
// caller then reads it whole) as soon as one point's were not.
TEST(VignetteSamplesTest, RowsKeptInPartSampleOnlyWhereTheyHoldEveryNeighbour) {
  cv::Mat image(12, 20, CV_8UC3);
  cv::randu(image, 0, 256);
  const Vignetting::ImageRecord record{1, 20, 12};
  kst::ImageRows rows;
  rows.width = 20;
  rows.height = 12;
  // Columns 4..15 of rows 2..9.
  rows.held.assign(12, {0, 0});
  for (int y = 2; y <= 9; ++y) rows.held[size_t(y)] = {4, 16};
  rows.read = [&](int first, int count, uint8_t* out) {
    for (int y = first; y < first + count; ++y) {
      const auto [from, end] = rows.held[size_t(y)];
      std::memset(out + size_t(y - first) * 60, 0, 60);
      std::memcpy(out + size_t(y - first) * 60 + 3 * size_t(from), image.ptr(y) + 3 * from, 3 * size_t(end - from));
    }
    return true;
  };
  // Corners at (4, 2) and (14, 8) have all four neighbours kept; points
  // whose neighbours leave the image give no sample either way.
  const std::vector<std::array<double, 2>> inside = {{4.0, 2.0}, {14.9, 8.9}, {9.3, 5.6}, {-1, 5}, {19.5, 3}};
  Vignetting::SampleGroups whole, kept;
  kst::SampleVignetteValues(0, record, image, inside, whole);
  ASSERT_TRUE(kst::SampleVignetteRows(0, record, rows, inside, kept));
  ASSERT_EQ(kept.size(), whole.size());
  for (size_t k = 0; k < whole.size(); ++k) {
    ASSERT_EQ(kept[k].size(), whole[k].size()) << k;
    if (!whole[k].empty()) {
      EXPECT_EQ(kept[k][0].value, whole[k][0].value) << k;
    }
  }
  for (const std::array<double, 2>& out : {std::array<double, 2>{3.9, 5}, {15.0, 5}, {8, 1.5}, {8, 9.0}}) {
    std::vector<std::array<double, 2>> points = inside;
    points.push_back(out);
    kst::PointSamples taken;
    EXPECT_FALSE(kst::SampleVignetteRows(0, record, rows, points, points.size(), taken)) << out[0] << "," << out[1];
    EXPECT_TRUE(taken.samples.empty());
  }
}

TEST(VignetteSamplesTest, NormalisedSoThatTheFarthestCornerIsAtRadiusOne) {
  const Vignetting::ImageRecords images = {{0, 400, 300}};
  Vignetting::SampleGroups lists(1);
  // Centre at (0.25 x 400, 0.5 x 300) = (100, 150); focal 0.5 x 400 = 200.
  lists[0] = {{0, 0, 400, 300, 0.5f}, {0, 0, 100, 150, 0.5f}, {0, 0, 300, 150, 0.5f}};
  kst::NormalizeVignetteSamples(images, 0.25, 0.5, 0.5, 0.5, lists);
  EXPECT_NEAR(std::hypot(lists[0][0].x, lists[0][0].y), 1.0, 1e-6);
  EXPECT_NEAR(lists[0][1].x, 0, 1e-7);
  EXPECT_NEAR(lists[0][2].y, 0, 1e-7);
  EXPECT_NEAR(lists[0][2].x, 1.0 / std::hypot(1.5, 0.75), 1e-6);
}

TEST(VignetteSamplesTest, SplitSendsWholeListsByTheGenerator) {
  Vignetting::SampleGroups lists(200);
  for (size_t k = 0; k < lists.size(); ++k) lists[k].push_back({0, int32_t(k), 0, 0, 0.5f});
  seed_random_unit_real64(7);
  Vignetting::SampleGroups a, b;
  kst::SplitVignetteSamples(lists, 0.5f, a, b);
  EXPECT_EQ(a.size() + b.size(), lists.size());
  EXPECT_GT(a.size(), 70u);
  EXPECT_GT(b.size(), 70u);
  seed_random_unit_real64(7);
  Vignetting::SampleGroups a2, b2;
  kst::SplitSamplesAtRandom(lists, 0.5f, a2, b2);
  ASSERT_EQ(a2.size(), a.size());
  for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k][0].tag, a2[k][0].tag);
  kst::SplitSamplesAtRandom(lists, 1.0f, a, b);  // u < 1 always
  EXPECT_TRUE(a.empty());
}

}  // namespace
