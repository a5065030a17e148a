// Hold-out-like check of the whole calibration on rendered sets with known
// truth, run with a new group's default settings: focal length, principal
// point, the written fall-off (read from the ".lcp" by Python's XML parser,
// not by our code) and the distortion field against OpenCV's calibration of
// the same images on its own corners. Sets that reach the frame's corners
// and edges are judged on the written profile's distortion over the whole
// frame, also read by Python.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "holdout_run.h"
#include "xmp/XMP.hpp"

namespace hold_out_render_peer_test {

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
  const holdout::WrittenField writtenField = holdout::ReadWrittenField(o, camera, dir);
  ASSERT_TRUE(writtenField.ok) << writtenField.error;

  std::printf(
      "%s: model %s, focal %.3f (true %.3f), centre %.3f %.3f (true %.3f %.3f), fall-off error %.4f, "
      "field chart %.4f px (OpenCV %.4f), frame %.4f px (OpenCV %.4f), red scale %.7f (true %.7f), "
      "blue scale %.7f (true %.7f); written: frame %.4f px, focal %.3f, centre %.3f %.3f\n",
      set.name.c_str(), result.model.c_str(), focal, camera.focal, cx, cy, trueCx, trueCy, falloff, field.chart,
      reference.field.chart, field.frame, reference.field.frame, red, camera.channel_scale[2], blue,
      camera.channel_scale[0], writtenField.field, writtenField.focal, writtenField.cx, writtenField.cy);
  EXPECT_NEAR(focal, camera.focal, 0.001 * camera.focal);
  EXPECT_NEAR(writtenField.focal, camera.focal, 0.001 * camera.focal);
  EXPECT_NEAR(writtenField.cx, trueCx, 1.0);
  EXPECT_NEAR(writtenField.cy, trueCy, 1.0);
  EXPECT_NEAR(cx, trueCx, 1.0);
  EXPECT_NEAR(cy, trueCy, 1.0);
  EXPECT_LE(falloff, 0.01);
  ASSERT_TRUE(reference.ok) << "OpenCV found " << reference.found << " boards";
  EXPECT_LE(field.chart, 0.5 * reference.field.chart);
  EXPECT_LE(field.frame, reference.field.frame);
  EXPECT_LE(writtenField.field, reference.field.frame);
  // The channel scales: a scale fitted straight to these five views'
  // per-channel corners scatters by about 5e-6, so 1e-5 is the target and
  // the bound allows that spread.
  EXPECT_NEAR(red, camera.channel_scale[2], 1.5e-5);
  EXPECT_NEAR(blue, camera.channel_scale[0], 1.5e-5);
}

std::string SetName(const ::testing::TestParamInfo<size_t>& info) {
  return holdout::TestName(chart_render::holdout_sets()[info.param].name);
}

std::vector<size_t> GammaSets() {
  std::vector<size_t> sets;
  for (size_t k = 0; k < chart_render::holdout_sets().size(); ++k)
    if (chart_render::holdout_sets()[k].camera.output == chart_render::Params::Output::kGamma8) sets.push_back(k);
  return sets;
}

INSTANTIATE_TEST_SUITE_P(Sets, HoldOutRenderPeerTest, ::testing::Range<size_t>(0, chart_render::holdout_sets().size()),
                         SetName);

// The gamma-encoded sets as most cameras give them: JPEG of quality 90 with
// the colour planes at half resolution (4:2:0). The written fall-off must
// still hold. The channel scales are printed, not judged: the encoder's
// chroma quantisation takes part of the red and blue fringes a few
// ten-thousandths of scale make (at quality 90 the corners found in red and
// blue sit about 1e-4 of scale nearer green's than the truth; 3-6e-5 at
// quality 100, 2-4e-4 at 75), whichever way the decoder fills in the
// colour planes.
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
  std::printf(
      "%s as JPEG: fall-off error %.4f, red scale %.7f, over the frame %.7f (true %.7f), blue scale %.7f, over the "
      "frame %.7f (true %.7f)\n",
      set.name.c_str(), written.falloff, written.red, written.redFrame, camera.channel_scale[2], written.blue,
      written.blueFrame, camera.channel_scale[0]);
  EXPECT_LE(written.falloff, 0.02);
}

INSTANTIATE_TEST_SUITE_P(GammaSets, JpegRenderPeerTest, ::testing::ValuesIn(GammaSets()), SetName);

// The sets that reach the frame's corners and edges, judged on the written
// profile alone: its distortion over the whole frame, focal length and
// centre against the truth, and a rectilinear profile's fall-off.
class ReachingRenderPeerTest : public HoldOutRenderPeerTest {};

TEST_P(ReachingRenderPeerTest, WrittenProfileMatchesTheTruthOverTheFrame) {
  const chart_render::HoldOutSet set = holdout::reaching_sets()[GetParam()];
  const chart_render::Params& camera = set.camera;
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / ("holdout-" + set.name);
  const holdout::Outcome o = holdout::Run(set, dir);
  ASSERT_EQ(o.result.status, kst::kChartCalibrationOk) << (o.result.messages.empty() ? "" : o.result.messages[0]);
  EXPECT_EQ(o.result.found, o.views.size());
  const holdout::WrittenField written = holdout::ReadWrittenField(o, camera, dir);
  ASSERT_TRUE(written.ok) << written.error;
  std::printf(
      "%s (%zu views, written): field over the frame %.4f px (in memory %.4f, OpenCV %.4f), focal %.3f (true "
      "%.3f, %+.4f %%), centre %.3f %.3f (true %.3f %.3f)\n",
      set.name.c_str(), o.views.size(), written.field, o.field.frame, o.reference.field.frame, written.focal,
      camera.focal, 100 * (written.focal / camera.focal - 1), written.cx, written.cy, o.trueCx, o.trueCy);
  // The fisheye field runs to nearly a quarter turn off axis in the frame's
  // corners, well past the boards, where corner errors are magnified most:
  // 0.021 px here (0.011-0.035 px with eight other noise seeds). Boards that
  // stay within 60 degrees leave nearly 30 more to extrapolate: 0.018 px
  // there (0.009-0.044 px with eight other seeds).
  EXPECT_LE(written.field, 0.05);
  // Over the whole frame (the fisheye's corners lie nearly 90 degrees off axis)
  // the written profile must do no worse than OpenCV's calibration.
  ASSERT_TRUE(o.reference.ok) << "OpenCV found " << o.reference.found << " boards";
  EXPECT_LE(written.field, o.reference.field.frame);
  EXPECT_NEAR(written.focal, camera.focal, 0.001 * camera.focal);
  EXPECT_NEAR(written.cx, o.trueCx, 1.0);
  EXPECT_NEAR(written.cy, o.trueCy, 1.0);
  // Within 80 degrees of the axis, where a fisheye profile is used, neither
  // the RMS nor the largest error exceeds OpenCV's. The main model is fitted
  // to the red, green and blue corners together, so its scale sits at the
  // channels' mean, a little off the green truth it is judged against here;
  // the green plane, which a converter correcting lateral CA maps green
  // and the geometry through, is fitted to green alone: at worst 0.022 px
  // here against OpenCV's 0.048 (0.019-0.067 px with nine other noise seeds,
  // OpenCV's 0.042-1.46), 0.16 px on the inner set against 1.29 (0.014-0.09,
  // OpenCV's 0.29-1.97).
  if (camera.fisheye) {
    std::printf(
        "%s: within 80 degrees main model %.4f px, at worst %.4f px; green plane %.4f px, at worst %.4f px "
        "(frame %.4f px); OpenCV %.4f px, at worst %.4f px\n",
        set.name.c_str(), written.cone, written.coneWorst, written.greenCone, written.greenConeWorst,
        written.greenField, o.reference.field.cone, o.reference.field.coneWorst);
    EXPECT_LE(written.cone, o.reference.field.cone);
    EXPECT_LE(written.coneWorst, o.reference.field.coneWorst);
    EXPECT_LE(written.greenCone, o.reference.field.cone);
    EXPECT_LE(written.greenConeWorst, o.reference.field.coneWorst);
  }
  // Boards reaching the frame's corners carry the fall-off there.
  if (!camera.fisheye) {
    const holdout::Written falloff = holdout::ReadWritten(o, camera, dir);
    ASSERT_TRUE(falloff.ok) << falloff.error;
    std::printf("%s: fall-off error %.4f\n", set.name.c_str(), falloff.falloff);
    EXPECT_LE(falloff.falloff, 0.01);
  }
}

std::string ReachingSetName(const ::testing::TestParamInfo<size_t>& info) {
  return holdout::TestName(holdout::reaching_sets()[info.param].name);
}

INSTANTIATE_TEST_SUITE_P(Sets, ReachingRenderPeerTest, ::testing::Range<size_t>(0, holdout::reaching_sets().size()),
                         ReachingSetName);

// The sets that score the fall-off, as TIFF files and, when gamma-encoded,
// as JPEG of quality 90 with 4:2:0 colour: the written fall-off against the
// truth over the whole frame. Of the JPEG sets, the one whose boards stop
// short of the frame's corners had the automatic count take three terms,
// whose third, fitted to the encoder's errors, sent the fall-off there
// 0.034 astray; two terms miss it by 0.0015.
struct FalloffCase {
  size_t set;
  bool jpeg;
};

class FalloffRenderPeerTest : public ::testing::TestWithParam<FalloffCase> {
 protected:
  static void SetUpTestSuite() { SXMPMeta::Initialize(); }
  static void TearDownTestSuite() {
    rendered_.second.clear();
    SXMPMeta::Terminate();
  }
  // A set's views, rendered once for its TIFF and its JPEG case, which
  // follow each other.
  static const std::vector<chart_render::Render>& Views(size_t index, const chart_render::HoldOutSet& set) {
    if (rendered_.second.empty() || rendered_.first != index) rendered_ = {index, chart_render::render_set(set)};
    return rendered_.second;
  }

 private:
  static inline std::pair<size_t, std::vector<chart_render::Render>> rendered_;
};

TEST_P(FalloffRenderPeerTest, WrittenFalloffMatchesTheTruthOverTheFrame) {
  const FalloffCase c = GetParam();
  const chart_render::HoldOutSet set = holdout::falloff_sets()[c.set];
  const chart_render::Params& camera = set.camera;
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / ((c.jpeg ? "jpeg-" : "tiff-") + set.name);
  const std::vector<chart_render::Render>& views = Views(c.set, set);
  const holdout::Outcome o =
      c.jpeg ? holdout::Run(set, views, dir, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 90}) : holdout::Run(set, views, dir);
  ASSERT_EQ(o.result.status, kst::kChartCalibrationOk) << (o.result.messages.empty() ? "" : o.result.messages[0]);
  ASSERT_TRUE(o.result.vignetting);
  const holdout::Written written = holdout::ReadWritten(o, camera, dir);
  ASSERT_TRUE(written.ok) << written.error;
  std::printf(
      "%s%s (%zu of %zu views found): fall-off error %.4f, written (%.4f, %.4f, %.4f), true (%.2f, %.2f, %.2f)\n",
      set.name.c_str(), c.jpeg ? " as JPEG" : "", o.result.found, o.views.size(), written.falloff,
      o.result.vignetteParams[0], o.result.vignetteParams[1], o.result.vignetteParams[2], camera.falloff[0],
      camera.falloff[1], camera.falloff[2]);
  EXPECT_LE(written.falloff, c.jpeg ? 0.02 : 0.01);
}

std::vector<FalloffCase> FalloffCases() {
  std::vector<FalloffCase> cases;
  const std::vector<chart_render::HoldOutSet> sets = holdout::falloff_sets();
  for (size_t k = 0; k < sets.size(); ++k) {
    cases.push_back({k, false});
    if (sets[k].camera.output == chart_render::Params::Output::kGamma8) cases.push_back({k, true});
  }
  return cases;
}

std::string FalloffCaseName(const ::testing::TestParamInfo<FalloffCase>& info) {
  return holdout::TestName(holdout::falloff_sets()[info.param.set].name) + (info.param.jpeg ? "_jpeg" : "_tiff");
}

INSTANTIATE_TEST_SUITE_P(Sets, FalloffRenderPeerTest, ::testing::ValuesIn(FalloffCases()), FalloffCaseName);

}  // namespace

}  // namespace hold_out_render_peer_test
