#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/stages/wz_denoise_params.h"
#include "raw/stages/wz_noise_profiles.h"
#include "raw/stages/wz_stage_denoise.h"
#include "tests/raw/pipe/BoxMaskSource.h"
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

uint32 Stages(wz_negative& n, const wz_params& p, const wz_denoise_request& r = {}) {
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

// With a key the whole pipe so far runs inside one cache stage: a second
// render of the same settings, level and area reuses the entry and computes
// nothing, gives what the uncached stages give, and alike on 1 and 8
// threads. A painted luminance-noise correction changes the result only
// inside its mask.
TEST(DenoiseParams, CachedStagesAndLocalMasks) {
  wz_stage_result_cache_start(0);
  wz_host host;
  auto n = Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  auto exif = std::make_unique<dng_exif>();
  exif->fISOSpeedRatings[0] = 800;
  n->Metadata().SetExif(std::move(exif));
  n->SetBaselineNoise(0.8);
  constexpr uint32 kRows = 96, kCols = 80;
  const dng_int_rect area(0, 0, kRows, kCols);
  std::mt19937 random(7);
  std::normal_distribution<real64> noise(0.0, 0.03);
  std::vector<uint16> samples(3 * size_t(kRows) * kCols);
  for (uint16& v : samples) v = uint16(std::lround(std::clamp(0.4 + noise(random), 0.0, 1.0) * 65535.0));
  const auto image = MakeImage(area, 3, ttShort, samples);
  n->SetStage3Image(MakeImage(area, 3, ttShort, samples));

  const wz_params plain = Settings(60, 30);
  wz_params local = plain;
  wz_local_correction painted;
  painted.fKinds = 1u << kWZLocalLuminanceNoise;
  local.fAdjust.fLocal.fList[0].push_back(painted);
  const dng_int_rect box(24, 16, 64, 56);
  wz_local_corrections lists;
  lists.fList[0].push_back(painted);
  const auto masks = std::make_shared<const wz_local_correction_masks>(
      lists, std::make_shared<raw_pipe_test::BoxMask>(kWZLocalLuminanceNoise, box, -1.0f));

  dng_digest16 key;
  key.data[0] = 1;
  auto render = [&](const wz_params& s, bool cached, uint32 threads) {
    ThreadLimit limit(threads);
    uint32 stages = 0;
    const auto out = RunPipe(*image, 3, wz_buffer_16, [&](dng_host& h, wz_pipe& pipe) {
      wz_denoise_cache_request cache;
      cache.fMasks = &s == &local ? masks : nullptr;
      cache.fKey = cached ? &key : nullptr;
      cache.fArea = area;
      EXPECT_TRUE(AppendDenoiseStages(h, pipe, *n, s, {}, 1.0, kIdentity, cache));
      stages = pipe.StageCount();
    });
    EXPECT_EQ(stages, cached && !s.fNoDenoiseCache ? 1u : 6u);
    return ReadImage<uint16>(*out);
  };

  wz_stage_result_cache& results = *wz_stage_result_cache_get();
  const std::vector<uint16> uncached = render(plain, false, 1);
  const std::vector<uint16> first = render(plain, true, 8);
  const uint32 computed = results.Total();
  EXPECT_GT(computed, 0u);
  EXPECT_EQ(results.EntryCount(), 1u);
  EXPECT_EQ(render(plain, true, 1), first);
  EXPECT_EQ(results.Total(), computed);
  EXPECT_EQ(results.EntryCount(), 1u);
  EXPECT_EQ(first, uncached);
  EXPECT_EQ(render(plain, false, 8), uncached);

  // Declined by the settings: no cache stage.
  wz_params declined = plain;
  declined.fNoDenoiseCache = 1;
  EXPECT_EQ(render(declined, true, 1), uncached);
  EXPECT_EQ(results.EntryCount(), 1u);

  const std::vector<uint16> masked = render(local, true, 8);
  EXPECT_EQ(results.EntryCount(), 2u);
  EXPECT_EQ(render(local, false, 1), masked);
  bool changedInside = false;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < int32(kRows); ++r)
      for (int32 c = 0; c < int32(kCols); ++c) {
        const size_t i = (size_t(p) * kRows + r) * kCols + c;
        const bool inside = r >= box.t && r < box.b && c >= box.l && c < box.r;
        if (inside)
          changedInside |= masked[i] != uncached[i];
        else
          ASSERT_EQ(masked[i], uncached[i]) << p << ":" << r << "," << c;
      }
  EXPECT_TRUE(changedInside);
  wz_stage_result_cache_stop();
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
