#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_stage_sharpen.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace sharpen_stage_test {

using namespace raw_stages_test;

namespace {

const int32 kRadius = wz_adjust_param_index_of("SharpenRadius");
const int32 kDetail = wz_adjust_param_index_of("SharpenDetail");
const int32 kMasking = wz_adjust_param_index_of("SharpenEdgeMasking");

wz_params Settings(int32 sharpness, int32 radius, int32 detail, int32 masking) {
  wz_params p;
  p.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  p.fAdjust.Set(wz_Sharpness, sharpness);
  p.fAdjust.Set(kRadius, radius);
  p.fAdjust.Set(kDetail, detail);
  p.fAdjust.Set(kMasking, masking);
  return p;
}

// Three-plane YCC samples: a checkerboard of 12-pixel squares in the
// luminance (with a little noise when asked) and neutral chroma.
std::vector<uint16> Chart(const dng_int_rect& area, uint32 noise) {
  const size_t n = size_t(area.Width()) * area.Height();
  std::vector<uint16> s(3 * n, 32768);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> jitter(-int(noise), int(noise));
  for (int32 r = 0; r < int32(area.Height()); ++r)
    for (int32 c = 0; c < int32(area.Width()); ++c) {
      const int base = ((r / 12 + c / 12) % 2) ? 50000 : 14000;
      s[size_t(r) * int32(area.Width()) + c] = uint16(base + (noise ? jitter(rng) : 0));
    }
  return s;
}

std::vector<uint16> Sharpen(const dng_image& image, const wz_params& params, uint32 tile = 32) {
  return ReadImage<uint16>(*RunPipe(
      image, 3, 1,
      [&](dng_host& host, wz_pipe& pipe) { ASSERT_TRUE(AppendStage_Sharpen2(host, pipe, 3, params, 1.0)); }, tile));
}

// Luminance PSNR over the area less a margin of 8 pixels.
real64 LumaPSNR(const std::vector<uint16>& a, const std::vector<uint16>& b, const dng_int_rect& area) {
  real64 sum = 0.0;
  uint32 count = 0;
  for (int32 r = 8; r < int32(area.Height()) - 8; ++r)
    for (int32 c = 8; c < int32(area.Width()) - 8; ++c) {
      const size_t i = size_t(r) * int32(area.Width()) + c;
      const real64 d = real64(a[i]) - real64(b[i]);
      sum += d * d;
      ++count;
    }
  return 10.0 * std::log10(65535.0 * 65535.0 / (sum / count));
}

}  // namespace

TEST(Sharpen2Stage, NoStageWithoutSharpness) {
  wz_host host;
  wz_pipe pipe;
  EXPECT_FALSE(AppendStage_Sharpen2(host, pipe, 3, Settings(0, 10, 25, 0), 1.0));
}

// Tile size and thread count change no sample, with and without the edge
// mask.
template <typename SharpenFn>
static void ExpectExactAcrossTilesAndThreads(const std::vector<uint16>& chart, SharpenFn sharpen) {
  const dng_int_rect area(0, 0, 70, 83);
  auto image = MakeImage(area, 3, ttShort, chart);
  for (int32 masking : {0, 40}) {
    const wz_params params = Settings(80, 15, 40, masking);
    std::vector<uint16> reference;
    {
      ThreadLimit limit(1);
      reference = sharpen(*image, params, 512);
    }
    EXPECT_NE(reference, ReadImage<uint16>(*image)) << masking;
    for (uint32 tile : {16u, 32u})
      for (uint32 threads : {1u, 8u}) {
        ThreadLimit limit(threads);
        EXPECT_EQ(sharpen(*image, params, tile), reference) << masking << " " << tile << " " << threads;
      }
  }
}

TEST(Sharpen2Stage, ExactAcrossTilesAndThreads) {
  ExpectExactAcrossTilesAndThreads(Chart(dng_int_rect(0, 0, 70, 83), 3000), Sharpen);
}

// Every preview is grey: the chroma planes come out neutral.
TEST(Sharpen2Stage, PreviewsAreGrey) {
  const dng_int_rect area(0, 0, 48, 48);
  std::vector<uint16> s = Chart(area, 2000);
  const size_t n = size_t(area.Width()) * area.Height();
  for (size_t i = n; i < 3 * n; ++i) s[i] = uint16(9000 + 37 * (i % 1000));
  auto image = MakeImage(area, 3, ttShort, s);
  for (const char* name : {"SharpenRadius", "SharpenDetail", "Sharpness", "SharpenEdgeMasking"}) {
    wz_params params = Settings(40, 10, 25, 30);
    params.fParamPreview[wz_adjust_param_index_of(name)] = 1;
    const std::vector<uint16> out = Sharpen(*image, params);
    for (size_t i = n; i < 3 * n; ++i) ASSERT_EQ(out[i], 32768) << name << " " << i;
  }
}

namespace {

wz_output_sharpen_recipe OutputRecipe() {
  wz_output_sharpen_recipe r;
  r.fAmount1 = 1.0;
  r.fSigma1 = 1.0;
  r.fThreshold = 1;
  r.fBlend = 0.8;
  r.fSigma2 = 1.5;
  r.fRamp[1][0] = 0;
  r.fRamp[1][1] = 10;
  r.fRamp[1][2] = 240;
  r.fRamp[1][3] = 250;
  r.fAmount2 = 0.5;
  return r;
}

std::vector<uint16> OutputSharpen(const dng_image& image, uint32 tile = 32) {
  return ReadImage<uint16>(*RunPipe(
      image, 3, 1,
      [&](dng_host& host, wz_pipe& pipe) { ASSERT_TRUE(AppendStage_OutputSharpen(host, pipe, OutputRecipe())); },
      tile));
}

// An RGB chart: the luminance chart in every plane, scaled per channel.
std::vector<uint16> RGBChart(const dng_int_rect& area, uint32 noise) {
  std::vector<uint16> s = Chart(area, noise);
  const size_t n = size_t(area.Width()) * area.Height();
  for (size_t i = 0; i < n; ++i) {
    s[n + i] = uint16(s[i] * 0.8);
    s[2 * n + i] = uint16(s[i] * 0.6);
  }
  return s;
}

}  // namespace

TEST(OutputSharpenStage, NoStageWhenOff) {
  wz_host host;
  wz_pipe pipe;
  EXPECT_FALSE(AppendStage_OutputSharpen(host, pipe, wz_output_sharpen_recipe()));
}

TEST(OutputSharpenStage, ExactAcrossTilesAndThreads) {
  const dng_int_rect area(0, 0, 70, 83);
  auto image = MakeImage(area, 3, ttShort, RGBChart(area, 3000));
  std::vector<uint16> reference;
  {
    ThreadLimit limit(1);
    reference = OutputSharpen(*image, 512);
  }
  EXPECT_NE(reference, ReadImage<uint16>(*image));
  for (uint32 tile : {16u, 32u})
    for (uint32 threads : {1u, 8u}) {
      ThreadLimit limit(threads);
      EXPECT_EQ(OutputSharpen(*image, tile), reference) << tile << " " << threads;
    }
}

namespace {

std::vector<uint16> Sharpen3(const dng_image& image, const wz_params& params, uint32 tile = 32) {
  return ReadImage<uint16>(*RunPipe(
      image, 3, 1,
      [&](dng_host& host, wz_pipe& pipe) {
        ASSERT_TRUE(AppendStage_Sharpen3(host, pipe, params, 1.0, 1.0, true, 1.0));
      },
      tile));
}

}  // namespace

TEST(Sharpen3Stage, ExactAcrossTilesAndThreads) {
  ExpectExactAcrossTilesAndThreads(RGBChart(dng_int_rect(0, 0, 70, 83), 3000), Sharpen3);
}

namespace {

// The three sharpening stages over a three-plane image: the luminance
// sharpen of YCC samples (whose chroma planes pass as they are), the output
// sharpen and the RGB sharpen.
struct SharpenStageCase {
  const char* name;
  bool ycc;
  std::function<std::vector<uint16>(const dng_image&, const wz_params&)> sharpen;
  std::vector<wz_params> gaining;  // settings that bring a blurred chart closer to its original
};

std::vector<SharpenStageCase> SharpenStages() {
  return {
      {"luminance",
       true,
       [](const dng_image& image, const wz_params& params) { return Sharpen(image, params); },
       {Settings(60, 10, 25, 0), Settings(60, 10, 25, 30)}},
      {"output", false, [](const dng_image& image, const wz_params&) { return OutputSharpen(image); }, {wz_params()}},
      {"RGB",
       false,
       [](const dng_image& image, const wz_params& params) { return Sharpen3(image, params); },
       {Settings(60, 5, 25, 0), Settings(60, 5, 25, 30)}},
  };
}

}  // namespace

// A chart blurred by a Gaussian of sigma 0.8 comes closer to its sharp
// original, with and without the edge mask.
TEST(SharpenStages, BlurredChartGainsPSNR) {
  const dng_int_rect area(0, 0, 96, 96);
  for (const SharpenStageCase& stage : SharpenStages()) {
    SCOPED_TRACE(stage.name);
    const std::vector<uint16> sharp = stage.ycc ? Chart(area, 0) : RGBChart(area, 0);
    auto sharpImage = MakeImage(area, 3, ttShort, sharp);
    const real64 width = 0.8 * std::sqrt(2.0);
    const real64 widths[] = {width, stage.ycc ? 0.0 : width, stage.ycc ? 0.0 : width};
    auto blurred = RunPipe(*sharpImage, 3, 1, [&](dng_host&, wz_pipe& pipe) { AppendStage_Blur(pipe, 3, widths); });
    const real64 before = LumaPSNR(ReadImage<uint16>(*blurred), sharp, area);
    for (size_t k = 0; k < stage.gaining.size(); ++k) {
      const real64 after = LumaPSNR(stage.sharpen(*blurred, stage.gaining[k]), sharp, area);
      EXPECT_GT(after, before + 1.0) << "settings " << k << ": " << before << " -> " << after;
    }
  }
}

// Flat areas stay flat, black exactly black; the luminance sharpen leaves
// the chroma planes untouched.
TEST(SharpenStages, FlatStaysFlatAndBlackStaysBlack) {
  const dng_int_rect area(0, 0, 40, 40);
  const size_t n = size_t(area.Width()) * area.Height();
  for (const SharpenStageCase& stage : SharpenStages()) {
    SCOPED_TRACE(stage.name);
    const size_t planes = stage.ycc ? 1 : 3;
    const int32 tolerance = stage.ycc ? 1 : 2;
    for (uint16 level : {uint16(0), uint16(1000), uint16(30000), uint16(65535)}) {
      std::vector<uint16> s(3 * n, level);
      for (size_t i = n; i < 3 * n; ++i) {
        if (stage.ycc)
          s[i] = uint16(20000 + i % 7);
        else if (i < 2 * n)
          s[i] = uint16(level / 2);
      }
      auto image = MakeImage(area, 3, ttShort, s);
      const std::vector<uint16> out = stage.sharpen(*image, Settings(150, 30, 100, 0));
      for (size_t i = 0; i < planes * n; ++i) {
        if (s[i] == 0) {
          ASSERT_EQ(out[i], 0) << level << " " << i;
        } else {
          ASSERT_NEAR(out[i], s[i], tolerance) << level << " " << i;
        }
        ASSERT_EQ(out[i], out[i / n * n]) << level << " " << i;
      }
      if (stage.ycc) {
        EXPECT_EQ(std::vector<uint16>(out.begin() + n, out.end()), std::vector<uint16>(s.begin() + n, s.end()))
            << level;
      }
    }
  }
}

TEST(Sharpen3Stage, PreviewsAreGrey) {
  const dng_int_rect area(0, 0, 48, 48);
  auto image = MakeImage(area, 3, ttShort, RGBChart(area, 2000));
  const size_t n = size_t(area.Width()) * area.Height();
  for (const char* name : {"SharpenRadius", "SharpenDetail", "Sharpness", "SharpenEdgeMasking"}) {
    wz_params params = Settings(40, 10, 25, 30);
    params.fParamPreview[wz_adjust_param_index_of(name)] = 1;
    const std::vector<uint16> out = Sharpen3(*image, params);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(out[i], out[n + i]) << name << " " << i;
      ASSERT_EQ(out[i], out[2 * n + i]) << name << " " << i;
    }
  }
}

namespace {

const dng_int_rect kLocalBox(16, 24, 48, 72);

// The RGB sharpen with one local sharpness correction of the value inside
// kLocalBox (none when masked is false).
std::vector<uint16> Sharpen3Local(const dng_image& image, int32 sharpness, real32 value, bool masked, uint32 tile = 32,
                                  uint32 threads = 0) {
  wz_params params = Settings(sharpness, 10, 25, 0);
  wz_local_correction c;
  c.fValues[wz_local_sharpness] = value;
  c.fKinds |= 1u << wz_local_sharpness;
  params.fAdjust.fLocal.fList[0].push_back(c);
  const wz_local_correction_masks masks(params.fAdjust.fLocal,
                                        std::make_shared<raw_pipe_test::BoxMask>(wz_local_sharpness, kLocalBox, value));
  ThreadLimit limit(threads);
  return ReadImage<uint16>(*RunPipe(
      image, 3, 1,
      [&](dng_host& host, wz_pipe& pipe) {
        ASSERT_TRUE(AppendStage_Sharpen3(host, pipe, params, 1.0, 1.0, true, 1.0, masked ? &masks : nullptr));
      },
      tile));
}

// Sum of absolute differences between horizontal neighbours of the green
// plane inside the box.
real64 Variation(const std::vector<uint16>& s, const dng_int_rect& area) {
  real64 sum = 0;
  const size_t n = size_t(area.Width()) * area.Height();
  for (int32 r = kLocalBox.t; r < kLocalBox.b; ++r)
    for (int32 c = kLocalBox.l; c + 1 < kLocalBox.r; ++c) {
      const size_t i = n + size_t(r) * area.Width() + c;
      sum += std::fabs(real64(s[i + 1]) - real64(s[i]));
    }
  return sum;
}

}  // namespace

TEST(Sharpen3Stage, LocalSharpnessActsInsideItsCorrection) {
  const dng_int_rect area(0, 0, 64, 96);
  const std::vector<uint16> chart = RGBChart(area, 2500);
  auto image = MakeImage(area, 3, ttShort, chart);
  // Within the margin of the box: the deblur passes carry a changed
  // luminance a few kernel radii out.
  const auto near = [&](size_t i, int32 margin) {
    const int32 r = int32((i % (size_t(area.Width()) * area.Height())) / area.Width());
    const int32 c = int32(i % area.Width());
    return r >= kLocalBox.t - margin && r < kLocalBox.b + margin && c >= kLocalBox.l - margin &&
           c < kLocalBox.r + margin;
  };
  const struct {
    int32 sharpness;
    real32 value;
    real64 variation;  // inside, relative to the same sharpness without the correction
  } cases[] = {{0, 1.0f, 1.05}, {40, 1.0f, 1.05}, {40, -0.25f, 0.0}, {40, -1.0f, 0.0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sharpness << " " << k.value);
    const std::vector<uint16> plain = Sharpen3Local(*image, k.sharpness, k.value, false);
    const std::vector<uint16> local = Sharpen3Local(*image, k.sharpness, k.value, true);
    // Away from the correction the render is the one without it: tiles that
    // meet the correction take the per-pixel real path, which agrees with
    // the fixed-point kernels within the rounding of the four deblur passes;
    // without sharpness the plain render leaves tiles alone, while tiles
    // that meet the correction pass through the gamma-1.8 encoding and back,
    // which moves shadows by a few codes.
    const int32 tolerance = k.sharpness ? 3 : 16;
    for (size_t i = 0; i < local.size(); ++i) {
      if (!near(i, 12)) {
        ASSERT_NEAR(local[i], plain[i], tolerance) << i;
      }
    }
    if (k.variation > 0) {
      EXPECT_GT(Variation(local, area), k.variation * Variation(plain, area));
    } else {
      // Fading out or blurring: smoother than the sharpened render and, once
      // blurred, than the chart itself.
      EXPECT_LT(Variation(local, area), 0.9 * Variation(plain, area));
      if (k.value <= -0.5f) {
        EXPECT_LT(Variation(local, area), 0.9 * Variation(chart, area));
      }
    }
    EXPECT_EQ(Sharpen3Local(*image, k.sharpness, k.value, true, 512, 8), local);
  }
  // A correction of 0 renders as no correction, within that rounding.
  const std::vector<uint16> zero = Sharpen3Local(*image, 40, 0.0f, true);
  const std::vector<uint16> none = Sharpen3Local(*image, 40, 0.0f, false);
  for (size_t i = 0; i < zero.size(); ++i) ASSERT_NEAR(zero[i], none[i], 3) << i;
}

}  // namespace sharpen_stage_test
