#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "raw/stages/wz_stage_rank.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

// The rank stage at full strength is the 3 x 3 median: OpenCV's medianBlur
// on the same 16-bit image (both repeat the edges) gives every sample.
TEST(RankStagePeer, FullStrengthEqualsMedianBlur) {
  const dng_int_rect area(0, 0, 53, 71);
  std::mt19937 random(1024);
  std::uniform_int_distribution<int> value(0, 65535);
  std::vector<uint16> samples(size_t(area.Width()) * area.Height());
  for (uint16& s : samples) s = uint16(value(random));
  const real64 amount = 4.0;
  auto dst = RunPipe(*MakeImage(area, 1, ttShort, samples), 1, wz_buffer_16,
                     [&](dng_host&, wz_pipe& pipe) { AppendStage_Rank(pipe, 1, &amount); });
  const std::vector<uint16> ours = ReadImage<uint16>(*dst);

  const cv::Mat in(int(area.Height()), int(area.Width()), CV_16UC1, samples.data());
  cv::Mat peer;
  cv::medianBlur(in, peer, 3);
  for (int r = 0; r < peer.rows; ++r)
    for (int c = 0; c < peer.cols; ++c)
      ASSERT_EQ(ours[size_t(r) * area.Width() + c], peer.at<uint16_t>(r, c)) << r << " " << c;
}
