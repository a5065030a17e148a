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
#include "tests/support/RunProgram.h"
#include "xmp/XMP.hpp"

namespace {

namespace fs = std::filesystem;

// Largest difference between the profile's fall-off and the truth over a
// grid of the frame. The profile's model: 1 + P1 r^2 + P2 r^4 + P3 r^6, r
// the distance from its centre in its focal lengths (fractions of the
// longer side).
constexpr const char* kFalloffScript = R"(
import sys, xml.etree.ElementTree as ET
path, width, height, focal, cx, cy, f1, f2, f3 = sys.argv[1:]
width, height = int(width), int(height)
focal, cx, cy, f1, f2, f3 = map(float, (focal, cx, cy, f1, f2, f3))
local = lambda tag: tag.rsplit('}', 1)[-1]
models = [e for e in ET.parse(path).iter() if local(e.tag) == 'VignetteModel']
if not models:
    print('no vignette model'); sys.exit(1)
v = {local(c.tag): float(c.text) for c in models[-1]}
longer = max(width, height)
worst = 0.0
for y in range(0, height, 8):
    for x in range(0, width, 8):
        u = (x - v['ImageXCenter'] * width) / (v['FocalLengthX'] * longer)
        w = (y - v['ImageYCenter'] * height) / (v['FocalLengthY'] * longer)
        r2 = u * u + w * w
        fitted = 1 + r2 * (v['VignetteModelParam1'] + r2 * (v['VignetteModelParam2'] + r2 * v['VignetteModelParam3']))
        t2 = ((x - cx) ** 2 + (y - cy) ** 2) / focal ** 2
        truth = 1 + t2 * (f1 + t2 * (f2 + t2 * f3))
        worst = max(worst, abs(fitted - truth))
print('%.6f' % worst)
)";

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

  const std::string falloffOut = (dir / "falloff.txt").string();
  ASSERT_EQ(
      kestrin_test::RunProgram(
          {kestrin_test::kSystemPython, "-c", kFalloffScript, o.lcp, std::to_string(camera.width),
           std::to_string(camera.height), std::to_string(camera.focal), std::to_string(trueCx), std::to_string(trueCy),
           std::to_string(camera.falloff[0]), std::to_string(camera.falloff[1]), std::to_string(camera.falloff[2])},
          falloffOut),
      0)
      << kestrin_test::Slurp(falloffOut);
  const double falloff = std::stod(kestrin_test::Slurp(falloffOut));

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

INSTANTIATE_TEST_SUITE_P(Sets, HoldOutRenderPeerTest, ::testing::Range<size_t>(0, 4),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = chart_render::holdout_sets()[info.param].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
