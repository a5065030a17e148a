// A grey wedge in a written NEF, ORF and CR2, developed by us and by dcraw.
// Our default render is brighter on purpose: the body's baseline exposure
// moves it and the profile's base tone curve bends it. With both taken out
// our linear render must give dcraw's linear one over the ratio of the two
// white levels above the same black; a wrong white or black level, or a
// white balance scaled past the data, would show there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/Cr2Writer.h"
#include "tests/support/NefWriter.h"
#include "tests/support/OrfWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;

constexpr uint32 kSide = 360;  // the renders' longer side
constexpr double kSteps[] = {0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 0.9};
constexpr uint32 kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

// A body's frame and the window of it dcraw keeps, over which the steps
// are laid; the black the wedge stands on.
struct Body {
  const char* name;
  uint32 width, height;
  uint32 top, left, kept, keptHeight;
  uint32 black;
  std::string (*write)(std::vector<uint16> mosaic);
  double baseline;  // the body's default baseline exposure
  uint32 white;     // the white level we read
};

// Every colour of a step holds the same code (the black and the step's part
// of the 12-bit range above it), so with as-shot levels of 1 each step is
// neutral to both developers.
std::vector<uint16> Wedge(const Body& b) {
  std::vector<uint16> mosaic(size_t(b.width) * b.height, uint16(b.black));
  const uint32 stepWidth = b.kept / kStepCount;
  for (uint32 row = 0; row < b.height; ++row)
    for (uint32 col = b.left; col < b.left + b.kept; ++col)
      mosaic[size_t(row) * b.width + col] = uint16(
          b.black + std::lround(kSteps[std::min((col - b.left) / stepWidth, kStepCount - 1)] * (4095.0 - b.black)));
  return mosaic;
}

// A D300S: the default crop keeps 4288 x 2848 of it, dcraw the first 4320
// columns.
std::string WedgeNef(std::vector<uint16> mosaic) {
  kestrin_test::NefRecipe r;
  r.model = "NIKON D300S";
  r.width = 4352;
  r.height = 2868;
  r.wbRed = r.wbBlue = 1.0;
  const uint16 vpred[4] = {0, 0, 0, 0};
  kestrin_test::NefEncoder encoder(2, 12, 0, vpred);
  r.data = encoder.Encode(mosaic, r.width, r.height);
  r.compressionData = kestrin_test::NefLosslessCompressionData(vpred);
  return kestrin_test::WriteNef(r);
}

// An E-P3's coded frame, as-shot levels of 256/256.
std::string WedgeOrf(std::vector<uint16> mosaic) {
  kestrin_test::OrfRecipe r;
  r.rawKind = 0;
  r.asShot[0] = r.asShot[1] = 256;
  const kestrin_test::OrfCodec codec = kestrin_test::OrfCamerasCodec();
  r.codec = codec.Values();
  r.data = kestrin_test::OrfEncode(mosaic, r.width, r.height, codec);
  return kestrin_test::WriteOrf(r);
}

// A PowerShot G11, its covered border at the colour data's blacks.
std::string WedgeCr2(std::vector<uint16> mosaic) {
  kestrin_test::Cr2Recipe r = kestrin_test::Cr2PowerShotG11();
  r.mosaic = std::move(mosaic);
  std::fill(std::begin(r.asShot), std::end(r.asShot), uint16(1024));
  kestrin_test::DarkenCr2Border(r, 16, 8, 3692);
  return kestrin_test::WriteCr2(r);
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
    // The engine's read linearises the data: the levels come from the
    // reader's own negative.
    wz_host host;
    dng_stream again(file.data(), uint32(file.size()));
    const std::unique_ptr<wz_negative> raw = kestrin_test::ReadRawNegative(host, again);
    const dng_linearization_info* linear = raw ? raw->GetLinearizationInfo() : nullptr;
    if (!linear) return;
    fWhite = raw->WhiteLevel();
    // The mean of the four cells' blacks.
    fBlack = 0;
    for (uint32 r = 0; r < 2; ++r)
      for (uint32 c = 0; c < 2; ++c)
        fBlack += linear->fBlackLevel[r % linear->fBlackLevelRepeatRows][c % linear->fBlackLevelRepeatCols][0] / 4;
  }
  double Baseline() const { return fNegative ? fNegative->BaselineExposure() : NAN; }
  // The levels as read, before a render linearises the data.
  uint32 White() const { return fWhite; }
  double Black() const { return fBlack; }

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
  uint32 fWhite = 0;
  double fBlack = NAN;
};

// dcraw's render of the steps, and the darkness and saturation it scaled
// them with.
struct DcrawRender {
  std::vector<double> steps;
  double darkness = NAN, saturation = NAN;
};

DcrawRender Dcraw(const kestrin_test::TempFolder& dir, const Body& b, const std::string& path, bool linear) {
  DcrawRender out;
  const std::string tif = dir / (linear ? "dcraw-linear.tiff" : "dcraw.tiff");
  // Half size: the steps are flat, and it spares the demosaic.
  std::vector<std::string> args = {"dcraw", "-v", "-w", "-T", "-h"};
  if (linear) args.push_back("-4");
  args.push_back(path);
  EXPECT_EQ(RunProgram(args, dir / "dcraw.log"), 0);
  const std::string log = kestrin_test::Slurp(dir / "dcraw.log");
  std::smatch m;
  if (std::regex_search(log, m, std::regex("darkness (\\d+), saturation (\\d+)"))) {
    out.darkness = std::stod(m[1]);
    out.saturation = std::stod(m[2]);
  }
  std::rename((path.substr(0, path.rfind('.')) + ".tiff").c_str(), tif.c_str());
  const std::vector<uint16> words = kestrin_test::PeerSampleWords(tif);
  const uint32 height = b.keptHeight / 2, width = uint32(words.size() / 3 / height);
  EXPECT_EQ(width, b.kept / 2) << log;
  if (width != b.kept / 2) return out;
  std::vector<double> rgb(words.begin(), words.end());
  for (double& v : rgb) v /= linear ? 65535.0 : 255.0;
  out.steps = StepMeans(rgb, width, height);
  return out;
}

void Print(const char* name, const std::vector<double>& steps) {
  std::printf("%-34s", name);
  for (const double v : steps) std::printf(" %.3f", v);
  std::printf("\n");
}

double SrgbEncoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST(WedgeRenderPeer, DefaultRenderIsBrighterByTheBaselineAndTheCurveOnly) {
  const Body bodies[] = {
      // The D300S's white level is 93% of the 12-bit range.
      {"NEF, D300S", 4352, 2868, 0, 0, 4320, 2868, 0, WedgeNef, 0.5, 3808},
      // The E-P3's is 3700 where the maker note's level is no higher.
      {"ORF, E-P3", 4080, 3040, 0, 0, 4056, 3040, 0, WedgeOrf, -0.5, 3700},
      {"CR2, PowerShot G11", 3744, 2784, 16, 8, 3684, 2760, 128, WedgeCr2, -0.5, 4095},
  };
  kestrin_test::TempFolder dir("kestrin-wedge");
  for (const Body& b : bodies) {
    SCOPED_TRACE(b.name);
    std::printf("%s\n", b.name);
    const std::string file = b.write(Wedge(b)), path = dir / "wedge.raw";
    std::ofstream(path, std::ios::binary) << file;
    const DcrawRender peerShown = Dcraw(dir, b, path, false), peerLinear = Dcraw(dir, b, path, true);

    OurDevelop ours(file);
    const double baseline = ours.Baseline();
    EXPECT_DOUBLE_EQ(baseline, b.baseline);  // the body's default
    const auto noBaseline = [&](wz_params& s) { s.fAdjust.Set(wz_Exposure2012, int32(std::lround(-baseline * 100))); };
    const auto noCurve = [](wz_params& s) { s.fSkipBaseCurve = 1; };
    const auto noFlare = [](wz_params& s) { s.fNoBlackHandling = 1; };
    const std::vector<double> shown = ours.Steps(5, 8, [](wz_params&) {});
    const std::vector<double> linear = ours.Steps(7, 16, [](wz_params&) {});
    const std::vector<double> curveOnly = ours.Steps(7, 16, noBaseline);
    const std::vector<double> baselineOnly = ours.Steps(7, 16, [&](wz_params& s) { noCurve(s), noFlare(s); });
    const std::vector<double> flareOnly = ours.Steps(7, 16, [&](wz_params& s) { noBaseline(s), noCurve(s); });
    const std::vector<double> neutral = ours.Steps(7, 16, [&](wz_params& s) { noBaseline(s), noCurve(s), noFlare(s); });
    for (const std::vector<double>* v :
         {&shown, &linear, &curveOnly, &baselineOnly, &flareOnly, &neutral, &peerLinear.steps, &peerShown.steps})
      ASSERT_EQ(v->size(), kStepCount);

    std::printf("levels: ours black %.1f white %u, dcraw darkness %.0f saturation %.0f\n", ours.Black(), ours.White(),
                peerLinear.darkness, peerLinear.saturation);
    Print("the written steps", std::vector<double>(std::begin(kSteps), std::end(kSteps)));
    Print("dcraw, linear", peerLinear.steps);
    Print("ours, neutral, linear", neutral);
    Print("ours, default black handling", flareOnly);
    Print("ours, baseline exposure", baselineOnly);
    Print("ours, base tone curve", curveOnly);
    Print("ours, default, linear", linear);
    Print("ours, default, sRGB", shown);
    Print("dcraw, its default", peerShown.steps);

    // The same black as dcraw's, within the colour data's cells; the white
    // the body's. With the baseline, the curve and the develop's flare
    // floor set aside, ours is dcraw's linear render over the ratio of the
    // two ranges above the black, and the top step (below the white level)
    // stays clear of clipping.
    EXPECT_NEAR(ours.Black(), peerLinear.darkness, 2.0);
    EXPECT_EQ(ours.White(), b.white);
    const double overWhite = (peerLinear.saturation - peerLinear.darkness) / (ours.White() - ours.Black());
    for (uint32 s = 0; s < kStepCount; ++s) {
      SCOPED_TRACE(testing::Message() << "step " << kSteps[s]);
      EXPECT_NEAR(neutral[s] / (peerLinear.steps[s] * overWhite), 1.0, 0.02);
      // The default black handling takes a flare floor of half a percent.
      EXPECT_NEAR(flareOnly[s], (neutral[s] - 0.005) / 0.995, 0.002);
      // The output space adds only its encoding.
      EXPECT_NEAR(shown[s], SrgbEncoded(linear[s]), 0.01);
    }
    EXPECT_LT(neutral.back(), 0.999);
    // The baseline exposure moves the shadows and mid-tones by its stops
    // (the exposure's shoulder bends the top); the curve lifts the
    // mid-tones, all but the deepest shadow, which its toe lowers.
    for (uint32 s = 0; s < 4; ++s) EXPECT_NEAR(baselineOnly[s] / neutral[s], std::exp2(baseline), 0.04) << kSteps[s];
    for (uint32 s = 1; s < 6; ++s) EXPECT_GT(curveOnly[s], neutral[s] * 1.2) << kSteps[s];
  }
}

}  // namespace
