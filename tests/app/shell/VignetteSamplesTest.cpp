#include <gtest/gtest.h>

#include <cmath>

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
