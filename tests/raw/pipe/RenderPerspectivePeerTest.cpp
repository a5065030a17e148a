// A keystone-corrected render of a ruled chart against OpenCV's line fit:
// every rule of the chart must come out straight (a perspective maps lines
// to lines), and lie where the correction's own mapping puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_warp_transform.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace render_perspective_peer_test {

namespace {

constexpr int32 kRows = 240, kCols = 320;
// Rules three pixels wide at these columns and rows (their centres half a
// pixel past them).
const int32 kRuleCols[] = {80, 160, 240};
const int32 kRuleRows[] = {60, 120, 180};

std::unique_ptr<wz_negative> RuledChart(wz_host& host) {
  auto n = raw_stages_test::Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  std::vector<uint16> s(size_t(kRows) * kCols * 3, uint16(0.5 * 65535));
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < kRows; ++r)
      for (int32 c = 0; c < kCols; ++c) {
        bool rule = false;
        for (int32 x : kRuleCols) rule = rule || std::abs(c - x) <= 1;
        for (int32 y : kRuleRows) rule = rule || std::abs(r - y) <= 1;
        if (rule) s[(size_t(p) * kRows + r) * kCols + c] = uint16(0.03 * 65535);
      }
  n->SetStage3Image(raw_stages_test::MakeImage<uint16>(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, s));
  n->SetDefaultCropSize(dng_unsigned_rational(kCols, 1), dng_unsigned_rational(kRows, 1));
  return n;
}

struct Fit {
  double worst = 0.0;   // largest distance of a measured centre from the fitted line
  double offset = 0.0;  // largest distance of the predicted points from it
};

// The darkness-weighted centres of one rule across the render (along its
// rows for a near-vertical rule), a line through them by OpenCV, and how
// far the correction's mapping of the source rule lies from that line.
Fit FitRule(const std::vector<uint16>& green, const wz_warp_transform& t, bool vertical, int32 at) {
  std::vector<cv::Point2f> centres, predicted;
  for (int32 i = 40; i <= (vertical ? kRows : kCols) - 40; i += 2) {
    // Clear of the crossing rules, whose darkness would pull the centre.
    bool crossing = false;
    for (int32 x : vertical ? kRuleRows : kRuleCols) crossing = crossing || std::abs(i - x) < 10;
    if (crossing) continue;
    // Where the correction sends the source rule's point at this height.
    const double along = (i + 0.5) / (vertical ? kRows : kCols);
    const double across = (at + 0.5) / (vertical ? kCols : kRows);
    const dng_point_real64 p0 =
        t.SrcToDst(vertical ? dng_point_real64(along, across) : dng_point_real64(across, along));
    predicted.emplace_back(float(p0.h * kCols - 0.5), float(p0.v * kRows - 0.5));
    const double guess = vertical ? p0.h * kCols - 0.5 : p0.v * kRows - 0.5;
    // The measured centre crosses the rule at the mapped point's height.
    const double fixed = vertical ? p0.v * kRows - 0.5 : p0.h * kCols - 0.5;
    const int32 line = int32(std::lround(fixed));
    // The rule's darkness against the ground beyond it, over a window wide
    // enough to hold its whole profile: the centre of that mass does not
    // depend on where the window's whole pixels fall.
    auto sample = [&](int32 k) {
      const int32 r = vertical ? line : k, c = vertical ? k : line;
      return r < 0 || r >= kRows || c < 0 || c >= kCols ? -1.0 : double(green[size_t(r) * kCols + c]);
    };
    const int32 mid = int32(std::lround(guess));
    const double left = sample(mid - 8), right = sample(mid + 8);
    if (left < 0.0 || right < 0.0) continue;
    const double ground = 0.5 * (left + right);
    double sum = 0.0, weight = 0.0;
    for (int32 k = mid - 7; k <= mid + 7; ++k) {
      const double w = ground - sample(k);
      sum += w * k;
      weight += w;
    }
    const double centre = sum / weight;
    if (weight <= 0.0) continue;
    centres.emplace_back(vertical ? float(centre) : float(line), vertical ? float(line) : float(centre));
  }
  EXPECT_GT(centres.size(), 30u);
  cv::Vec4f l;
  cv::fitLine(centres, l, cv::DIST_L2, 0, 0.01, 0.01);
  auto distance = [&](const cv::Point2f& q) { return double(std::fabs((q.x - l[2]) * l[1] - (q.y - l[3]) * l[0])); };
  Fit f;
  for (const cv::Point2f& q : centres) f.worst = std::max(f.worst, distance(q));
  for (const cv::Point2f& q : predicted) f.offset = std::max(f.offset, distance(q));
  return f;
}

}  // namespace

TEST(RenderPerspectivePeer, RulesStayStraightWhereTheCorrectionPutsThem) {
  wz_host host;
  auto negative = RuledChart(host);
  struct Case {
    int32 vertical, horizontal, rotate;
  };
  for (const Case& k : {Case{40, 0, 0}, Case{-30, 25, 0}, Case{0, 0, 60}}) {
    wz_params settings;
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveVertical"), k.vertical);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveHorizontal"), k.horizontal);
    settings.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), k.rotate);
    // Linear 16-bit samples, so that a rule's darkness weighs its centre,
    // and no sharpening halos about it.
    settings.fAdjust.Set(wz_adjust_param_index_of("Sharpness"), 0);
    settings.fColorSpaceKind = 8;
    settings.fOutput.fBitDepth = 16;
    std::unique_ptr<wz_warp_transform> t = MakeWarpTransform(host, *negative, settings, true);
    ASSERT_NE(t, nullptr);
    const std::unique_ptr<dng_image> image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
    ASSERT_EQ(image->Bounds(), dng_int_rect(0, 0, kRows, kCols));
    const std::vector<uint16> all = raw_stages_test::ReadImage<uint16>(*image);
    const std::vector<uint16> green(all.begin() + kRows * kCols, all.begin() + 2 * kRows * kCols);
    double worst = 0.0, offset = 0.0;
    for (bool vertical : {true, false})
      for (int32 at : vertical ? std::vector<int32>(std::begin(kRuleCols), std::end(kRuleCols))
                               : std::vector<int32>(std::begin(kRuleRows), std::end(kRuleRows))) {
        const Fit f = FitRule(green, *t, vertical, at);
        worst = std::max(worst, f.worst);
        offset = std::max(offset, f.offset);
      }
    std::printf("perspective %d/%d/%d: rule centres within %.3f px of OpenCV's lines, predictions within %.3f px\n",
                k.vertical, k.horizontal, k.rotate, worst, offset);
    EXPECT_LT(worst, 0.2);
    EXPECT_LT(offset, 0.2);
  }
}

}  // namespace render_perspective_peer_test
