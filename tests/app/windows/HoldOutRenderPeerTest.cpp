// Hold-out-like check of the whole calibration on rendered sets with known
// truth, run with a new group's default settings: focal length, principal
// point, the written fall-off (read from the ".lcp" by Python's XML parser,
// not by our code) and the distortion field against OpenCV's calibration of
// the same images on its own corners.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "holdout_run.h"
#include "xmp/XMP.hpp"

namespace {

namespace fs = std::filesystem;

class HoldOutRenderPeerTest : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() { SXMPMeta::Initialize(); }
  static void TearDownTestSuite() { SXMPMeta::Terminate(); }
};

TEST_P(HoldOutRenderPeerTest, DefaultSettingsMatchTheTruthAndBeatOpenCv) {
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[GetParam()];
  const chart_render::Params& camera = set.camera;
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / ("holdout-" + set.name);
  const holdout::Outcome o = holdout::Run(set, dir);
  const kst::ChartCalibrationResult& result = o.result;
  ASSERT_EQ(result.status, kst::kChartCalibrationOk) << (result.messages.empty() ? "" : result.messages[0]);
  ASSERT_EQ(result.found, o.views.size());
  ASSERT_TRUE(result.vignetting);
  const double focal = o.focal, cx = o.cx, cy = o.cy, red = o.red, blue = o.blue;
  const double trueCx = o.trueCx, trueCy = o.trueCy;
  const chart_render::FieldError& field = o.field;
  const chart_render::Reference& reference = o.reference;

  const holdout::Written written = holdout::ReadWritten(o, camera, dir);
  ASSERT_TRUE(written.ok) << written.error;
  const double falloff = written.falloff;

  std::printf(
      "%s: model %s, focal %.3f (true %.3f), centre %.3f %.3f (true %.3f %.3f), fall-off error %.4f, "
      "field chart %.4f px (OpenCV %.4f), frame %.4f px (OpenCV %.4f), red scale %.7f (true %.7f), "
      "blue scale %.7f (true %.7f)\n",
      set.name.c_str(), result.model.c_str(), focal, camera.focal, cx, cy, trueCx, trueCy, falloff, field.chart,
      reference.field.chart, field.frame, reference.field.frame, red, camera.channel_scale[2], blue,
      camera.channel_scale[0]);
  EXPECT_NEAR(focal, camera.focal, 0.001 * camera.focal);
  EXPECT_NEAR(cx, trueCx, 1.0);
  EXPECT_NEAR(cy, trueCy, 1.0);
  EXPECT_LE(falloff, 0.01);
  ASSERT_TRUE(reference.ok) << "OpenCV found " << reference.found << " boards";
  EXPECT_LE(field.chart, 0.5 * reference.field.chart);
  EXPECT_LE(field.frame, reference.field.frame);
  // The channel scales: a scale fitted straight to these five views'
  // per-channel corners scatters by about 5e-6, so 1e-5 is the target and
  // the bound allows that spread.
  EXPECT_NEAR(red, camera.channel_scale[2], 1.5e-5);
  EXPECT_NEAR(blue, camera.channel_scale[0], 1.5e-5);
}

std::string SetName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = chart_render::holdout_sets()[info.param].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sets, HoldOutRenderPeerTest, ::testing::Range<size_t>(0, 4), SetName);

// The gamma-encoded sets as most cameras give them: JPEG of quality 90 with
// the colour planes at half resolution (4:2:0). The written fall-off must
// still hold. The channel scales are printed, not judged: the encoder's
// chroma quantisation and subsampling take most of the red and blue
// fringes a few ten-thousandths of scale make.
using JpegRenderPeerTest = HoldOutRenderPeerTest;

TEST_P(JpegRenderPeerTest, WrittenFalloffHolds) {
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[GetParam()];
  const chart_render::Params& camera = set.camera;
  ASSERT_EQ(camera.output, chart_render::Params::Output::kGamma8);
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / ("jpeg-" + set.name);
  // OpenCV's encoder keeps the JPEG library's default 4:2:0 sampling.
  const holdout::Outcome o = holdout::Run(set, dir, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 90});
  ASSERT_EQ(o.result.status, kst::kChartCalibrationOk) << (o.result.messages.empty() ? "" : o.result.messages[0]);
  ASSERT_EQ(o.result.found, o.views.size());
  ASSERT_TRUE(o.result.vignetting);
  const holdout::Written written = holdout::ReadWritten(o, camera, dir);
  ASSERT_TRUE(written.ok) << written.error;
  std::printf("%s as JPEG: fall-off error %.4f, red scale %.7f (true %.7f), blue scale %.7f (true %.7f)\n",
              set.name.c_str(), written.falloff, written.red, camera.channel_scale[2], written.blue,
              camera.channel_scale[0]);
  EXPECT_LE(written.falloff, 0.02);
}

INSTANTIATE_TEST_SUITE_P(GammaSets, JpegRenderPeerTest, ::testing::Values<size_t>(0, 2, 3), SetName);

}  // namespace
