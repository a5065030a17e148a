#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_denoise_params.h"
#include "raw/stages/wz_noise_profiles.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

std::unique_ptr<wz_negative> Negative(wz_host& host, uint32 iso, bool rendered = false) {
  std::unique_ptr<wz_negative> n = wz_negative::Make(host);
  auto exif = std::make_unique<dng_exif>();
  exif->fISOSpeedRatings[0] = iso;
  n->Metadata().SetExif(std::move(exif));
  n->SetBaselineNoise(0.8);
  n->SetColorChannels(3);
  n->SetRendered(rendered);
  n->SetSourceKind(rendered ? wz_source_tiff : wz_source_dng);
  return n;
}

wz_params Settings(int32 luminance, int32 color) {
  wz_params p;
  p.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  p.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), luminance);
  p.fAdjust.Set(wz_adjust_param_index_of("ColorNoiseReduction"), color);
  return p;
}

const dng_matrix kIdentity = dng_matrix_3by3(1.0, 1.0, 1.0);

uint32 Stages(const wz_negative& n, const wz_params& p, const wz_denoise_request& r = {}) {
  wz_host host;
  wz_pipe pipe;
  AppendDenoiseStages(host, pipe, n, p, r, 1.0, kIdentity);
  return pipe.StageCount();
}

}  // namespace

// Curve, luminance-chroma matrix, the filter, and back; nothing for older
// processes, mode 1 or nothing to reduce; the noise output stops after the
// filter.
TEST(DenoiseParams, WhatIsAppended) {
  wz_host host;
  const auto n = Negative(host, 400);
  EXPECT_EQ(Stages(*n, Settings(30, 20)), 5u);
  EXPECT_EQ(Stages(*n, Settings(0, 0)), 0u);
  wz_params old = Settings(30, 20);
  old.fAdjust.fProcessVersion = wz_process_version(0x05000000u);
  EXPECT_EQ(Stages(*n, old), 0u);
  wz_params unset = Settings(30, 20);
  unset.fAdjust.fProcessVersion = wz_process_version(wz_process_version::kUnset);
  EXPECT_EQ(Stages(*n, unset), 5u);
  wz_params mode1 = Settings(30, 20);
  mode1.fNoiseMode = 1;
  EXPECT_EQ(Stages(*n, mode1), 0u);
  wz_params bad = Settings(30, 20);
  bad.fNoiseMode = 6;
  EXPECT_THROW(Stages(*n, bad), dng_exception);
  wz_params output = Settings(0, 0);
  output.fNoiseOutput = 1;
  EXPECT_EQ(Stages(*n, output), 3u);
  wz_params bypass = Settings(30, 20);
  bypass.fBypass = 1;
  EXPECT_EQ(Stages(*n, bypass), 0u);
}

// A raw negative with no noise profile and no known camera still gets a
// profile (the default row at its relative ISO), and the render goes
// through: a flat grey field with noise at that profile's level comes out
// with most of the noise gone and the level kept, on both tile kinds and
// alike whatever the thread count.
TEST(DenoiseParams, RawNegativeWithoutProfileLosesItsNoise) {
  wz_host host;
  const auto n = Negative(host, 800);
  const wz_denoise_params p(*n, Settings(40, 30), {}, 1.0, kIdentity);
  ASSERT_TRUE(p.fCurve);
  EXPECT_NEAR(p.fNoiseFunction.Scale(), 16.0 / 65535.0, 1e-15);  // 2 at ISO 100, x 8
  EXPECT_TRUE(p.fLumOn);
  EXPECT_TRUE(p.fColorOn);

  // The same noise on the three planes: grey, so all of it is luminance.
  constexpr uint32 kRows = 96, kCols = 80;
  constexpr real64 kLevel = 0.3;
  const real64 sigma = std::sqrt(p.fNoiseFunction.Scale() * kLevel + p.fNoiseFunction.Offset());
  const size_t count = size_t(kRows) * kCols;
  std::mt19937 random(135);
  std::normal_distribution<real64> noise(0.0, sigma);
  std::vector<uint16> samples(3 * count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = samples[count + i] = samples[2 * count + i] =
        uint16(std::lround(std::clamp(kLevel + noise(random), 0.0, 1.0) * 65535.0));
  const auto image = MakeImage(dng_int_rect(0, 0, kRows, kCols), 3, ttShort, samples);

  // Spread and mean of the first plane away from the edges.
  auto spread = [&](const std::vector<uint16>& v, real64& mean) {
    real64 sum = 0, squares = 0;
    uint32 m = 0;
    for (uint32 r = 8; r < kRows - 8; ++r)
      for (uint32 c = 8; c < kCols - 8; ++c) {
        const real64 x = v[size_t(r) * kCols + c] / 65535.0;
        sum += x, squares += x * x, ++m;
      }
    mean = sum / m;
    return std::sqrt(std::max(squares / m - mean * mean, 0.0));
  };
  real64 inMean = 0;
  const real64 in = spread(samples, inMean);
  ASSERT_GT(in, 0.5 * sigma);

  for (uint32 kind : {1u, 2u}) {
    std::vector<uint16> first;
    for (uint32 threads : {1u, 8u}) {
      ThreadLimit limit(threads);
      const std::vector<uint16> out = ReadImage<uint16>(*RunPipe(*image, 3, kind, [&](dng_host& h, wz_pipe& pipe) {
        AppendDenoiseStages(h, pipe, *n, Settings(100, 30), {}, 1.0, kIdentity);
      }));
      if (first.empty()) {
        first = out;
        real64 outMean = 0;
        const real64 left = spread(out, outMean);
        EXPECT_LT(left, 0.1 * in) << kind;
        EXPECT_NEAR(outMean, inMean, 0.05 * sigma) << kind;
      } else {
        EXPECT_EQ(out, first) << kind;
      }
    }
  }
}

// Rendered images take the default profile at ISO 100 and a chroma base of
// 12; a quiet raw negative at a reduced size switches reduction off.
TEST(DenoiseParams, RenderedAndQuietNegatives) {
  wz_host host;
  const auto rendered = Negative(host, 3200, true);
  const wz_denoise_params r(*rendered, Settings(40, 30), {}, 1.0, kIdentity);
  EXPECT_NEAR(r.fNoiseFunction.Scale(), 2.0 / 65535.0, 1e-15);
  EXPECT_NEAR(r.fChromaSigma, 6.0, 1e-12);
  EXPECT_TRUE(r.fLumOn);

  const auto quiet = Negative(host, 100);
  quiet->SetNoiseProfile(dng_noise_profile({dng_noise_function(1e-9, 1e-12)}));
  wz_params reduced = Settings(40, 30);
  reduced.fNoiseMode = 2;
  const wz_denoise_params q(*quiet, reduced, {}, 1.0, kIdentity);
  EXPECT_FALSE(q.fLumOn);
  EXPECT_FALSE(q.fColorOn);
  reduced.fParamPreview[wz_adjust_param_index_of("LuminanceSmoothing")] = 1;
  EXPECT_TRUE(wz_denoise_params(*quiet, reduced, {}, 1.0, kIdentity).fLumOn);
}

TEST(DenoiseParams, LuminanceLevelsAndFingerprint) {
  wz_host host;
  const auto n = Negative(host, 400);
  const wz_denoise_params full(*n, Settings(100, 0), {}, 1.0, kIdentity);
  ASSERT_EQ(full.fSmoothFactor.size(), 4u);
  for (real32 v : full.fSmoothFactor) EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_FLOAT_EQ(full.fEdgeHigh[0], full.fEdgeLow[0] * 1.414f);
  EXPECT_NEAR(full.fEdgeLow[1] / full.fEdgeLow[0], 0.43, 1e-6);
  EXPECT_FALSE(full.fColorOn);
  const wz_denoise_params half(*n, Settings(50, 0), {}, 1.0, kIdentity);
  EXPECT_NE(full.Fingerprint(), half.Fingerprint());
  const wz_denoise_params again(*n, Settings(100, 0), {}, 1.0, kIdentity);
  EXPECT_EQ(full.Fingerprint(), again.Fingerprint());
}

// The fixed weights at blend 1, chroma of grey 0, and the inverse; the
// offset stage takes float pixels there and back.
TEST(DenoiseParams, LuminanceChromaMatrices) {
  dng_matrix ycc, inverse;
  MakeFixedYCCMatrix(1.0, ycc, inverse);
  EXPECT_NEAR(ycc[0][0], 0.299, 1e-12);
  EXPECT_NEAR(ycc[0][1], 0.587, 1e-12);
  EXPECT_NEAR(ycc[0][2], 0.114, 1e-12);
  for (uint32 r = 1; r < 3; ++r) EXPECT_NEAR(ycc[r][0] + ycc[r][1] + ycc[r][2], 0.0, 1e-12);
  const dng_matrix product = dng_matrix_multiply(inverse, ycc);
  for (uint32 i = 0; i < 3; ++i)
    for (uint32 j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
  dng_matrix opt, optInverse;
  EXPECT_THROW(MakeOptimizedYCCMatrix(1, kIdentity, 1.0, opt, optInverse), dng_exception);
  MakeOptimizedYCCMatrix(3, kIdentity, 1.0, opt, optInverse);  // weights 0.25, 0.5, 0.25
  EXPECT_NEAR(opt[0][1], 0.5, 1e-12);

  const dng_int_rect area(0, 0, 1, 3);
  const std::vector<real32> in = {0.2f, 0.9f, 0.5f, 0.7f, 0.1f, 0.5f, 0.4f, 0.3f, 0.5f};
  const std::vector<real32> out =
      ReadImage<real32>(*RunPipe(*MakeImage(area, 3, ttFloat, in), 3, 2, [&](dng_host&, wz_pipe& pipe) {
        AppendStage_MatrixOffset(pipe, ycc, 1);
        AppendStage_MatrixOffset(pipe, inverse, 2);
      }));
  for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 1e-3f) << i;
}
