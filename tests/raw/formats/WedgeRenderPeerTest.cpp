// A grey wedge in a written NEF, ORF, CR2, ARW (A700), SR2, SRW and Contax
// file, developed by us and by dcraw. Our default render is brighter on
// purpose: the body's baseline exposure moves it and the profile's base tone
// curve bends it. With both taken out our linear render must give dcraw's
// linear one over the ratio of the two white levels above the same black; a
// wrong white or black level, or a white balance scaled past the data, would
// show there. The wedges of the later four are written for the camera's
// as-shot levels, which must take them to grey as they take them in LibRaw's
// developer and dcraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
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
#include "tests/support/ContaxWriter.h"
#include "tests/support/Cr2Writer.h"
#include "tests/support/NefWriter.h"
#include "tests/support/OrfWriter.h"
#include "tests/support/PeerSamples.h"
#include "tests/support/Peers.h"
#include "tests/support/SonyArwWriter.h"
#include "tests/support/SonyRawWriter.h"
#include "tests/support/SrwWriter.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;

constexpr uint32 kSide = 360;  // the renders' longer side
constexpr double kSteps[] = {0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 0.9};
constexpr uint32 kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

// A body's frame and the window of it dcraw keeps, over which the steps
// are laid; the black the wedge stands on; the colours of the frame's first
// 2 x 2 cells and the gains the camera's as-shot levels give red, green and
// blue; the code of the full range the steps divide.
struct Body {
  const char* name;
  uint32 width, height;
  uint32 top, left, kept, keptHeight;
  uint32 black;
  std::string (*write)(std::vector<uint16> mosaic);
  double baseline;  // the body's default baseline exposure
  uint32 white;     // the white level we read
  const char* cells = "RGGB";
  double gain[3] = {1, 1, 1};
  uint32 full = 4095;
};

// Every colour of a step holds the step's part of the range above the black
// over its colour's gain, so that the camera's as-shot levels make each step
// neutral to both developers.
std::vector<uint16> Wedge(const Body& b) {
  std::vector<uint16> mosaic(size_t(b.width) * b.height, uint16(b.black));
  const uint32 stepWidth = b.kept / kStepCount;
  for (uint32 row = 0; row < b.height; ++row)
    for (uint32 col = b.left; col < b.left + b.kept; ++col) {
      const char cell = b.cells[(row & 1) * 2 + (col & 1)];
      const double gain = b.gain[cell == 'R' ? 0 : cell == 'G' ? 1 : 2];
      mosaic[size_t(row) * b.width + col] =
          uint16(b.black +
                 std::lround(kSteps[std::min((col - b.left) / stepWidth, kStepCount - 1)] * (b.full - b.black) / gain));
    }
  return mosaic;
}

// The as-shot levels the four later bodies record (red, green, green,
// blue): red gains 2, blue 1.5.
constexpr uint16 kLevels[4] = {2048, 1024, 1024, 1536};
constexpr double kGains[3] = {2.0, 1.0, 1.5};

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

// A DSLR-A700's packed 12 bits, the block's black levels in 0x7310 and
// its as-shot levels in 0x7313.
std::string WedgeA700(std::vector<uint16> mosaic) {
  kestrin_test::SonyArwRecipe r = kestrin_test::SonyA700Recipe(mosaic);
  // As the bodies write it: four times the 12-bit data's 128.
  r.blackTag = 0x7310;
  std::fill_n(r.black, 4, uint16(512));
  std::copy_n(kLevels, 4, r.rggb);
  return kestrin_test::WriteSonyArw(r);
}

// A DSC-R1's 14 bits, its as-shot levels in 0x7303 (green, red, blue,
// green).
std::string WedgeSr2(std::vector<uint16> mosaic) {
  kestrin_test::SonySr2Recipe r;
  r.mosaic = std::move(mosaic);
  r.cfa = std::string("\0\1\1\2", 4);
  std::fill_n(r.black, 4, uint16(512));
  const uint16 grbg[4] = {kLevels[1], kLevels[0], kLevels[3], kLevels[2]};
  std::copy_n(grbg, 4, r.grbg);
  return kestrin_test::WriteSonySr2(r);
}

// An EX1's padded 12 bits, the as-shot levels in 0xA021 (over blacks of 0
// in 0xA028: the peers do not count the levels from the blacks; see
// SamsungRawPeerTest).
std::string WedgeSrw(std::vector<uint16> mosaic) {
  kestrin_test::SrwRecipe r;
  r.model = "EX1";
  r.width = 3688, r.height = 64;
  r.compression = 32769;
  r.pictureSize[0] = 3648, r.pictureSize[1] = 40;
  r.sensorArea[0] = 0, r.sensorArea[1] = 2, r.sensorArea[2] = 3648, r.sensorArea[3] = 42;
  std::copy_n(kLevels, 4, r.wbLevels);
  r.data = kestrin_test::SrwPadded12(mosaic, r.width, r.height);
  return kestrin_test::WriteSrw(r);
}

std::string WedgeContax(std::vector<uint16> mosaic) {
  const uint32 levels[4] = {kLevels[0], kLevels[1], kLevels[2], kLevels[3]};
  return kestrin_test::WriteContax(mosaic, 0, levels);
}

using Rgb = std::array<double, 3>;

// The mean of the middle half of each step, colour by colour, from
// interleaved samples; the crops differ by a few columns, far less than a
// quarter step.
std::vector<Rgb> StepColours(const std::vector<double>& rgb, uint32 width, uint32 height) {
  std::vector<Rgb> out;
  const double step = double(width) / kStepCount;
  for (uint32 s = 0; s < kStepCount; ++s) {
    Rgb sum = {0, 0, 0};
    size_t n = 0;
    for (uint32 row = height / 4; row < height * 3 / 4; ++row)
      for (uint32 col = uint32((s + 0.25) * step); col < uint32((s + 0.75) * step); ++col, ++n)
        for (uint32 p = 0; p < 3; ++p) sum[p] += rgb[(size_t(row) * width + col) * 3 + p];
    for (double& v : sum) v /= double(n);
    out.push_back(sum);
  }
  return out;
}

// Each step's mean over the three colours.
std::vector<double> StepMeans(const std::vector<Rgb>& colours) {
  std::vector<double> out;
  for (const Rgb& c : colours) out.push_back((c[0] + c[1] + c[2]) / 3);
  return out;
}

// Red and blue over green stay within 2 % of 1 on every step but the
// darkest, where the developers' flare handling and rounding dominate.
void ExpectGrey(const char* who, const std::vector<Rgb>& steps) {
  ASSERT_EQ(steps.size(), kStepCount) << who;
  for (uint32 s = 1; s < kStepCount; ++s) {
    const Rgb& c = steps[s];
    EXPECT_NEAR(c[0] / c[1], 1.0, 0.02) << who << ", red over green, step " << kSteps[s];
    EXPECT_NEAR(c[2] / c[1], 1.0, 0.02) << who << ", blue over green, step " << kSteps[s];
  }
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

  // The camera neutral as read; empty without one.
  const dng_vector& Neutral() const {
    static const dng_vector none;
    return fNegative ? fNegative->CameraNeutral() : none;
  }

  template <typename Change>
  std::vector<double> Steps(int32 colorSpaceKind, int32 bits, Change change) {
    return StepMeans(Colours(colorSpaceKind, bits, change));
  }

  template <typename Change>
  std::vector<Rgb> Colours(int32 colorSpaceKind, int32 bits, Change change) {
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
    return StepColours(rgb, width, height);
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
  std::vector<Rgb> colours;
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
  out.colours = StepColours(rgb, width, height);
  out.steps = StepMeans(out.colours);
  return out;
}

void Print(const char* name, const std::vector<double>& steps) {
  std::printf("%-34s", name);
  for (const double v : steps) std::printf(" %.3f", v);
  std::printf("\n");
}

double SrgbEncoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// The bodies; the first three record as-shot levels of 1.
std::vector<Body> Bodies() {
  Body nef = {"NEF, D300S", 4352, 2868, 0, 0, 4320, 2868, 0, WedgeNef, 0.5, 3808};
  Body orf = {"ORF, E-P3", 4080, 3040, 0, 0, 4056, 3040, 0, WedgeOrf, -0.5, 3700};
  Body cr2 = {"CR2, PowerShot G11", 3744, 2784, 16, 8, 3684, 2760, 128, WedgeCr2, -0.5, 4095};
  Body a700 = {"ARW, DSLR-A700", 4288, 2856, 0, 0, 4256, 2856, 128, WedgeA700, 0.75, 4095};
  Body sr2 = {"SR2, DSC-R1", 3984, 2608, 0, 0, 3926, 2608, 512, WedgeSr2, -0.25, 16383};
  Body srw = {"SRW, EX1", 3688, 64, 2, 0, 3682, 44, 0, WedgeSrw, 0, 4095};
  // The Contax's white is its brightest sample, at least 3800.
  Body contax = {"Contax N Digital", 3072, 2048, 0, 0, 3072, 2048, 0, WedgeContax, 0, 3800};
  sr2.full = 16383;
  srw.cells = "BGGR";
  contax.cells = "BGGR";  // the picture, green and red, starts on the second row
  std::vector<Body> bodies = {nef, orf, cr2};
  for (Body* b : {&a700, &sr2, &srw, &contax}) {
    std::copy_n(kGains, 3, b->gain);
    bodies.push_back(*b);
  }
  return bodies;
}

TEST(WedgeRenderPeer, DefaultRenderIsBrighterByTheBaselineAndTheCurveOnly) {
  const std::vector<Body> bodies = Bodies();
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
      // The default black handling takes a flare floor of half a percent,
      // per camera colour: under as-shot gains the mean of the three moves
      // a little off it.
      EXPECT_NEAR(flareOnly[s], (neutral[s] - 0.005) / 0.995, b.gain[0] == 1 ? 0.002 : 0.004);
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

// The camera multipliers LibRaw reads (red, green, blue, green), and its
// developer's linear render of the steps with them.
struct LibRawRender {
  std::vector<double> multipliers;
  std::vector<Rgb> colours;
  std::string identified;
};

LibRawRender LibRaw(const kestrin_test::TempFolder& dir, const Body& b, const std::string& path) {
  LibRawRender out;
  EXPECT_EQ(RunProgram({"raw-identify", "-v", path}, dir / "identify.txt"), 0);
  out.identified = kestrin_test::Slurp(dir / "identify.txt");
  std::smatch m;
  // As it names them: the maker note's as-shot coefficients, or the
  // camera multipliers where it has no such table.
  if (std::regex_search(out.identified, m, std::regex("As shot +([0-9]+ [0-9]+ [0-9]+ [0-9]+)")) ||
      std::regex_search(out.identified, m, std::regex("Camera multipliers: ([0-9. ]+)"))) {
    std::istringstream in(m[1].str());
    for (double v; in >> v;) out.multipliers.push_back(v);
  }
  // Half size, linear, in the camera's own colours, the maximum as read.
  EXPECT_EQ(RunProgram({"dcraw_emu", "-w", "-h", "-4", "-T", "-o", "0", "-c", "0", path}, dir / "dcraw_emu.log"), 0)
      << kestrin_test::Slurp(dir / "dcraw_emu.log");
  const std::vector<uint16> words = kestrin_test::PeerSampleWords(path + ".tiff");
  const uint32 height = b.keptHeight / 2, width = height ? uint32(words.size() / 3 / height) : 0;
  if (width == 0) return out;
  std::vector<double> rgb(words.begin(), words.end());
  out.colours = StepColours(rgb, width, height);
  return out;
}

// dcraw's linear render in the camera's own colours with its camera white
// balance.
std::vector<Rgb> DcrawBalanced(const kestrin_test::TempFolder& dir, const Body& b, const std::string& path) {
  EXPECT_EQ(RunProgram({"dcraw", "-w", "-h", "-4", "-T", "-o", "0", path}, dir / "dcraw.log"), 0)
      << kestrin_test::Slurp(dir / "dcraw.log");
  const std::vector<uint16> words = kestrin_test::PeerSampleWords(path.substr(0, path.rfind('.')) + ".tiff");
  const uint32 height = b.keptHeight / 2, width = height ? uint32(words.size() / 3 / height) : 0;
  if (width == 0) return {};
  return StepColours(std::vector<double>(words.begin(), words.end()), width, height);
}

TEST(WedgeRenderPeer, AsShotLevelsRenderGrey) {
  KESTRIN_NEED_PEERS("raw-identify", "dcraw_emu", "dcraw");
  kestrin_test::TempFolder dir("kestrin-wedge-balance");
  for (const Body& b : Bodies()) {
    SCOPED_TRACE(b.name);
    const std::string file = b.write(Wedge(b)), path = dir / "wedge.raw";
    std::ofstream(path, std::ios::binary) << file;
    const LibRawRender peer = LibRaw(dir, b, path);
    OurDevelop ours(file);
    // Linear, without the baseline, the curve and the flare floor.
    const double baseline = ours.Baseline();
    const std::vector<Rgb> colours = ours.Colours(7, 16, [&](wz_params& s) {
      s.fAdjust.Set(wz_Exposure2012, int32(std::lround(-baseline * 100)));
      s.fSkipBaseCurve = 1;
      s.fNoBlackHandling = 1;
    });
    std::printf("%s\n", b.name);
    for (const auto& [who, steps] : {std::pair{"ours", &colours}, std::pair{"LibRaw", &peer.colours}}) {
      std::printf("  %-7s R/G", who);
      for (const Rgb& c : *steps) std::printf(" %.3f", c[0] / c[1]);
      std::printf("\n  %-7s B/G", who);
      for (const Rgb& c : *steps) std::printf(" %.3f", c[2] / c[1]);
      std::printf("\n");
    }
    if (ours.Neutral().Count() == 3)
      std::printf("  neutral %.4f %.4f %.4f, LibRaw's levels %s\n", ours.Neutral()[0], ours.Neutral()[1],
                  ours.Neutral()[2], testing::PrintToString(peer.multipliers).c_str());
    ExpectGrey("LibRaw", peer.colours);
    ExpectGrey("dcraw", DcrawBalanced(dir, b, path));
    ExpectGrey("ours", colours);
    // The neutral is LibRaw's green multiplier over red's and blue's (it
    // names none for the D300S's levels of 1).
    const dng_vector& neutral = ours.Neutral();
    if (b.gain[0] == 1 && peer.multipliers.empty()) continue;
    ASSERT_EQ(peer.multipliers.size(), 4u) << peer.identified;
    ASSERT_EQ(neutral.Count(), 3u);
    EXPECT_NEAR(neutral[0], peer.multipliers[1] / peer.multipliers[0], 1e-6);
    EXPECT_NEAR(neutral[1], 1.0, 1e-9);
    EXPECT_NEAR(neutral[2], peer.multipliers[1] / peer.multipliers[2], 1e-6);
  }
}

}  // namespace
