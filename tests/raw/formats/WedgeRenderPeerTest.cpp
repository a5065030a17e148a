// A grey wedge in a written NEF, developed by us and by dcraw. Our default
// render is brighter on purpose: the body's baseline exposure lifts it and
// the profile's base tone curve bends it. With both taken out our linear
// render must give dcraw's linear one over the body's white level; a wrong
// white or black level, or a white balance scaled past the data, would
// show there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/NefWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;

// The body's frame: the default crop keeps 4288 x 2848 of it, dcraw the
// first 4320 columns.
constexpr uint32 kWidth = 4352, kHeight = 2868, kKept = 4320, kWhite = 4095;
constexpr uint32 kSide = 1072;  // the renders' longer side
constexpr double kSteps[] = {0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 0.9};
constexpr uint32 kStepCount = sizeof(kSteps) / sizeof(kSteps[0]), kStepWidth = kKept / kStepCount;

// Every colour of a step holds the same code, and the as-shot levels are
// 1, so each step is neutral to both developers.
std::string WedgeNef() {
  kestrin_test::NefRecipe r;
  r.model = "NIKON D300S";
  r.width = kWidth;
  r.height = kHeight;
  r.wbRed = r.wbBlue = 1.0;
  std::vector<uint16> mosaic(size_t(kWidth) * kHeight);
  for (uint32 row = 0; row < kHeight; ++row)
    for (uint32 col = 0; col < kWidth; ++col)
      mosaic[size_t(row) * kWidth + col] =
          uint16(std::lround(kSteps[std::min(col / kStepWidth, kStepCount - 1)] * kWhite));
  const uint16 vpred[4] = {0, 0, 0, 0};
  kestrin_test::NefEncoder encoder(2, 12, 0, vpred);
  r.data = encoder.Encode(mosaic, kWidth, kHeight);
  r.compressionData = kestrin_test::NefLosslessCompressionData(vpred);
  return kestrin_test::WriteNef(r);
}

// The mean of the middle half of each step, over the three colours, from
// interleaved samples; the crops differ by a few columns, far less than a
// quarter step.
std::vector<double> StepMeans(const std::vector<double>& rgb, uint32 width, uint32 height) {
  std::vector<double> out;
  const double step = double(width) / kStepCount;
  for (uint32 s = 0; s < kStepCount; ++s) {
    double sum = 0;
    size_t n = 0;
    for (uint32 row = height / 4; row < height * 3 / 4; ++row)
      for (uint32 col = uint32((s + 0.25) * step); col < uint32((s + 0.75) * step); ++col, n += 3)
        for (uint32 p = 0; p < 3; ++p) sum += rgb[(size_t(row) * width + col) * 3 + p];
    out.push_back(sum / double(n));
  }
  return out;
}

// One read, rendered under several settings; `change` alters the defaults.
class OurDevelop {
 public:
  explicit OurDevelop(const std::string& file) {
    dng_stream stream(file.data(), uint32(file.size()));
    EXPECT_EQ(DngErrorOf([&] { fNegative = ReadNegative(fHost, stream); }), 0);
  }
  double Baseline() const { return fNegative ? fNegative->BaselineExposure() : NAN; }

  template <typename Change>
  std::vector<double> Steps(int32 colorSpaceKind, int32 bits, Change change) {
    if (!fNegative) return {};
    wz_params settings;
    fNegative->DefaultAdjustParams(settings.fAdjust);
    settings.fColorSpaceKind = colorSpaceKind;
    settings.fOutput.fBitDepth = bits;
    change(settings);
    std::unique_ptr<dng_image> image;
    EXPECT_EQ(DngErrorOf([&] { image = wz_render_negative_at_size(fHost, *fNegative, settings, kSide, 1.0, true); }),
              0);
    if (!image) return {};
    const uint32 width = image->Width(), height = image->Height();
    EXPECT_EQ(width, kSide);
    std::vector<double> rgb(size_t(width) * height * 3);
    const size_t plane = size_t(width) * height;
    const auto interleave = [&](const auto& planar, double full) {
      for (size_t i = 0; i < plane; ++i)
        for (size_t p = 0; p < 3; ++p) rgb[i * 3 + p] = planar[p * plane + i] / full;
    };
    if (bits == 16)
      interleave(raw_stages_test::ReadImage<uint16>(*image), 65535.0);
    else
      interleave(raw_stages_test::ReadImage<uint8>(*image), 255.0);
    return StepMeans(rgb, width, height);
  }

 private:
  wz_host fHost;
  std::unique_ptr<wz_negative> fNegative;
};

std::vector<double> Dcraw(const kestrin_test::TempFolder& dir, const std::string& path, bool linear) {
  const std::string tif = dir / (linear ? "dcraw-linear.tiff" : "dcraw.tiff");
  // Half size: the steps are flat, and it spares the demosaic.
  std::vector<std::string> args = {"dcraw", "-c", "-w", "-T", "-h"};
  if (linear) args.push_back("-4");
  args.push_back(path);
  EXPECT_EQ(RunProgram(args, tif), 0);
  const std::vector<uint16> words = kestrin_test::PeerSampleWords(tif);
  const uint32 height = kHeight / 2, width = uint32(words.size() / 3 / height);
  EXPECT_EQ(width, kKept / 2);
  if (width != kKept / 2) return {};
  std::vector<double> rgb(words.begin(), words.end());
  for (double& v : rgb) v /= linear ? 65535.0 : 255.0;
  return StepMeans(rgb, width, height);
}

void Print(const char* name, const std::vector<double>& steps) {
  std::printf("%-34s", name);
  for (const double v : steps) std::printf(" %.3f", v);
  std::printf("\n");
}

double SrgbEncoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST(WedgeRenderPeer, DefaultRenderIsBrighterByTheBaselineAndTheCurveOnly) {
  kestrin_test::TempFolder dir("kestrin-wedge");
  const std::string file = WedgeNef(), path = dir / "wedge.nef";
  std::ofstream(path, std::ios::binary) << file;
  const std::vector<double> peerShown = Dcraw(dir, path, false), peerLinear = Dcraw(dir, path, true);

  OurDevelop ours(file);
  const double baseline = ours.Baseline();
  EXPECT_DOUBLE_EQ(baseline, 0.5);  // the body's default
  const auto noBaseline = [&](wz_params& s) { s.fAdjust.Set(wz_Exposure2012, int32(std::lround(-baseline * 100))); };
  const auto noCurve = [](wz_params& s) { s.fSkipBaseCurve = 1; };
  const auto noFlare = [](wz_params& s) { s.fNoBlackHandling = 1; };
  const std::vector<double> shown = ours.Steps(5, 8, [](wz_params&) {});
  const std::vector<double> linear = ours.Steps(7, 16, [](wz_params&) {});
  const std::vector<double> curveOnly = ours.Steps(7, 16, noBaseline);
  const std::vector<double> baselineOnly = ours.Steps(7, 16, [&](wz_params& s) { noCurve(s), noFlare(s); });
  const std::vector<double> flareOnly = ours.Steps(7, 16, [&](wz_params& s) { noBaseline(s), noCurve(s); });
  const std::vector<double> neutral = ours.Steps(7, 16, [&](wz_params& s) { noBaseline(s), noCurve(s), noFlare(s); });
  for (const std::vector<double>* v : {&shown, &linear, &curveOnly, &baselineOnly, &flareOnly, &neutral, &peerLinear})
    ASSERT_EQ(v->size(), kStepCount);

  Print("the written steps", std::vector<double>(std::begin(kSteps), std::end(kSteps)));
  Print("dcraw, linear", peerLinear);
  Print("ours, neutral, linear", neutral);
  Print("ours, default black handling", flareOnly);
  Print("ours, baseline exposure", baselineOnly);
  Print("ours, base tone curve", curveOnly);
  Print("ours, default, linear", linear);
  Print("ours, default, sRGB", shown);
  Print("dcraw, its default", peerShown);

  // This body's white level is 93% of the 12-bit range, dcraw's the full
  // range: with the baseline and the curve set aside, and the develop's
  // flare floor, ours is dcraw's linear render over that, and the top step
  // (below the white level) stays clear of clipping.
  const double overWhite = 4095.0 / 3808;
  for (uint32 s = 0; s < kStepCount; ++s) {
    SCOPED_TRACE(testing::Message() << "step " << kSteps[s]);
    EXPECT_NEAR(neutral[s] / (peerLinear[s] * overWhite), 1.0, 0.02);
    // The default black handling takes a flare floor of half a percent.
    EXPECT_NEAR(flareOnly[s], (neutral[s] - 0.005) / 0.995, 0.002);
    // The output space adds only its encoding.
    EXPECT_NEAR(shown[s], SrgbEncoded(linear[s]), 0.01);
  }
  EXPECT_LT(neutral.back(), 0.98);
  // The baseline exposure lifts the shadows and mid-tones by its stops (the
  // exposure's shoulder bends the top); the curve lifts the mid-tones
  // again, all but the deepest shadow, which its toe lowers.
  for (uint32 s = 0; s < 4; ++s) EXPECT_NEAR(baselineOnly[s] / neutral[s], std::exp2(baseline), 0.04) << kSteps[s];
  for (uint32 s = 1; s < 6; ++s) EXPECT_GT(curveOnly[s], neutral[s] * 1.2) << kSteps[s];
  EXPECT_GT(linear.back(), 0.99);  // both together clip the top step
}

}  // namespace
