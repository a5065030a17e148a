#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_camera_profile.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/stages/wz_stage_denoise.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace denoise_stage_test {

using namespace raw_stages_test;

namespace {

constexpr real64 kLumNoise = 0.006;  // of full scale, about 390 in 16-bit units
constexpr real64 kChromaNoise = 0.004;

// Y: a ramp with a bright square; chroma: a neutral field with a colour
// patch; Gaussian noise on all three. Float encoding (chroma + 0.5).
std::vector<real32> Scene(uint32 rows, uint32 cols, uint32 seed = 1) {
  std::mt19937 rng(seed);
  std::normal_distribution<real64> lum(0.0, kLumNoise), chroma(0.0, kChromaNoise);
  const size_t n = size_t(rows) * cols;
  std::vector<real32> v(3 * n);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c) {
      const bool square = r > rows / 4 && r < rows / 2 && c > cols / 4 && c < cols / 2;
      const size_t i = size_t(r) * cols + c;
      v[i] = real32(0.3 + 0.2 * c / cols + (square ? 0.25 : 0.0) + lum(rng));
      v[n + i] = real32(0.5 + (square ? 0.05 : 0.0) + chroma(rng));
      v[2 * n + i] = real32(0.5 - (square ? 0.03 : 0.0) + chroma(rng));
    }
  return v;
}

std::vector<uint16> To16(const std::vector<real32>& v) {
  std::vector<uint16> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = uint16(std::lround(std::clamp(v[i], 0.0f, 1.0f) * 65535.0));
  return out;
}

wz_denoise_stage_params Params(bool lum, bool color, bool simple = false) {
  wz_denoise_stage_params p;
  p.lumOn = lum;
  p.colorOn = color;
  p.simpleEdges = simple;
  if (lum) {
    const real32 sigma = real32(kLumNoise * 65535 * 1.5);
    const real32 weights[4] = {1.0f, 0.43f, 0.21f, 0.12f};
    for (real32 w : weights) {
      const real32 t = w * sigma;
      p.edgeHigh.push_back(4 * t * 1.414f);
      p.edgeLow.push_back(4 * t);
      p.lumRange.push_back(-1.0f / ((5 * t) * (5 * t)));
      p.smoothFactor.push_back(1.0f);
    }
  }
  p.chromaRadius = 6;
  p.chromaSpatial = -1.0 / 36.0;
  const real64 range = -1.0 / ((3 * kChromaNoise) * (3 * kChromaNoise));
  p.chromaRange[0] = range;
  p.chromaRange[1] = p.chromaRange[2] = range;
  p.chromaDetail = 0.3;
  return p;
}

template <typename T>
std::vector<T> Denoise(const std::vector<T>& scene, uint32 rows, uint32 cols, const wz_denoise_stage_params& p,
                       uint32 tile = 256, uint32 threads = 1) {
  ThreadLimit limit(threads);
  const uint32 type = sizeof(T) == 2 ? ttShort : ttFloat;
  auto image = MakeImage(dng_int_rect(0, 0, rows, cols), 3, type, scene);
  auto out = RunPipe(
      *image, 3, sizeof(T) == 2 ? wz_buffer_16 : wz_buffer_32,
      [&](dng_host&, wz_pipe& pipe) { AppendStage_Denoise(pipe, p); }, tile);
  return ReadImage<T>(*out);
}

// Spread around the local mean, from horizontal neighbour differences
// inside a flat stretch of the plane (rows and columns of the top left).
template <typename T>
real64 Noise(const std::vector<T>& v, uint32 plane, uint32 rows, uint32 cols) {
  real64 sum = 0;
  uint32 n = 0;
  const size_t base = size_t(plane) * rows * cols;
  for (uint32 r = 8; r < rows / 4 - 8; ++r)
    for (uint32 c = 8; c < cols / 4 - 8; ++c) {
      const real64 d = real64(v[base + size_t(r) * cols + c + 1]) - real64(v[base + size_t(r) * cols + c]);
      sum += d * d, ++n;
    }
  return std::sqrt(sum / n / 2);
}

template <typename T>
bool SamePlane(const std::vector<T>& a, const std::vector<T>& b, uint32 plane, size_t n) {
  return std::equal(a.begin() + plane * n, a.begin() + (plane + 1) * n, b.begin() + plane * n);
}

}  // namespace

TEST(DenoiseStage, PyramidGeometry) {
  wz_stage_denoise color(Params(false, true), nullptr), lum(Params(true, false), nullptr),
      simple(Params(true, false, true), nullptr), both(Params(true, true), nullptr);
  const struct {
    wz_stage_denoise& stage;
    uint32 levels, align;
    int32 border, pad;
  } cases[] = {
      {color, 2, 2, 6, 18},  // the chroma radius, even
      {lum, 4, 8, 16, 158},  //
      {simple, 4, 8, 4, 62},
      {both, 4, 8, 16, 158},  // (radius + 3) / 4 is below the luminance border
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stage.Levels(), c.levels);
    EXPECT_EQ(c.stage.Alignment(), c.align);
    EXPECT_EQ(c.stage.Border(), c.border);
    EXPECT_EQ(c.stage.Pad(), c.pad);
    // A one-pixel area still reads a whole aligned block plus the pyramid's
    // reach: a multiple of 8 and the 2-pixel margin.
    for (const dng_int_rect& r : {dng_int_rect(100, 101, 101, 102), dng_int_rect(-3, 7, 253, 263)}) {
      const dng_int_rect s = c.stage.SrcArea(r);
      EXPECT_EQ(s.Height() % 8, 4u);
      EXPECT_EQ(s.Width() % 8, 4u);
      EXPECT_EQ(s.t, (r.t & ~int32(c.align - 1)) - c.pad - 2);
      EXPECT_GE(s.b, r.b + c.pad);
      EXPECT_GE(s.r, r.r + c.pad);
    }
  }
  EXPECT_EQ(lum.SrcArea(dng_int_rect(100, 100, 101, 101)), dng_int_rect(-64, -64, 268, 268));
  EXPECT_EQ(color.SrcArea(dng_int_rect(100, 100, 101, 101)), dng_int_rect(80, 80, 124, 124));
  // The tile size is that of the worst-aligned tile.
  EXPECT_EQ(lum.SrcTileSize(dng_int_point(256, 256), dng_int_rect()),
            lum.SrcArea(dng_int_rect(-1, -1, 255, 255)).Size());

  wz_denoise_stage_params bad = Params(true, false);
  bad.lumRange.pop_back();
  try {
    wz_stage_denoise stage(bad, nullptr);
    ADD_FAILURE();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

// Each reduction touches only its planes and lowers their noise; with both
// off the tile passes untouched.
TEST(DenoiseStage, ProcessesOnlyItsPlanes) {
  const uint32 rows = 160, cols = 192;
  const size_t n = size_t(rows) * cols;
  const std::vector<real32> scene = Scene(rows, cols);
  const std::vector<uint16> scene16 = To16(scene);
  EXPECT_EQ(Denoise(scene16, rows, cols, Params(false, false)), scene16);
  const struct {
    bool lum, color, simple;
  } cases[] = {{true, false, false}, {true, false, true}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lum " << c.lum << " color " << c.color << " simple " << c.simple);
    const std::vector<uint16> out = Denoise(scene16, rows, cols, Params(c.lum, c.color, c.simple));
    const bool on[3] = {c.lum, c.color, c.color};
    for (uint32 p = 0; p < 3; ++p) {
      if (!on[p]) {
        EXPECT_TRUE(SamePlane(out, scene16, p, n)) << p;
        continue;
      }
      EXPECT_LT(Noise(out, p, rows, cols), 0.5 * Noise(scene16, p, rows, cols)) << p;
    }
  }
}

// Tiles of 256 and 512 pixels, one or eight workers, give the same image.
// Float tiles give the 16-bit result within 2 units nearly everywhere: the
// 16-bit edge-direction search truncates, so near-ties may choose another
// line. A kept chroma detail band widens that to 4 units: its 16-bit
// spread is rounded at a quarter of its weight before being scaled back.
TEST(DenoiseStage, SameResultForAnyTilingAndKind) {
  const uint32 rows = 560, cols = 600;
  const std::vector<real32> scene = Scene(rows, cols, 5);
  const std::vector<uint16> scene16 = To16(scene);
  for (bool band : {false, true}) {
    SCOPED_TRACE(band);
    wz_denoise_stage_params p = Params(true, true);
    if (band) {
      p.highPassCoef[0] = p.highPassCoef[1] = -1.0 / (300.0 * 300.0);
      p.rankStrength = 640;  // limits blended between two ranks
    }
    const std::vector<uint16> reference = Denoise(scene16, rows, cols, p, 256, 1);
    const std::vector<real32> asFloat = Denoise(scene, rows, cols, p, 256, 8);
    if (band) {
      EXPECT_EQ(Denoise(scene16, rows, cols, p, 512, 1), reference);
      EXPECT_EQ(Denoise(scene16, rows, cols, p, 256, 8), reference);
      EXPECT_EQ(Denoise(scene, rows, cols, p, 512, 1), asFloat);
    }
    const size_t n = reference.size() / 3;
    for (uint32 plane = 0; plane < 3; ++plane) {
      const int32 tolerance = band && plane > 0 ? 4 : 2;
      size_t off = 0;
      for (size_t i = plane * n; i < (plane + 1) * n; ++i)
        if (std::abs(int32(std::lround(asFloat[i] * 65535.0)) - int32(reference[i])) > tolerance) ++off;
      EXPECT_LE(off, n / 200) << plane;
    }
  }
}

// A kept chroma detail band puts back what the half-size smoothing took
// from the fine scale, as far as its threshold lets it; a band that lets
// nothing through leaves the plain expansion.
TEST(DenoiseStage, ChromaDetailBand) {
  const uint32 rows = 128, cols = 144;
  const std::vector<real32> scene = Scene(rows, cols, 4);
  const std::vector<real32> plain = Denoise(scene, rows, cols, Params(false, true));
  wz_denoise_stage_params p = Params(false, true);
  p.rankStrength = 1;                              // the clamp all but off: the threshold alone
  p.highPassCoef[0] = p.highPassCoef[1] = -1e-12;  // keeps nothing
  const std::vector<real32> none = Denoise(scene, rows, cols, p);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(none[i], plain[i], 1e-5f) << i;
  p.highPassCoef[0] = p.highPassCoef[1] = -1.0;  // keeps everything
  const std::vector<real32> all = Denoise(scene, rows, cols, p);
  p.highPassCoef[1] = -1e-12;
  const std::vector<real32> first = Denoise(scene, rows, cols, p);
  for (uint32 plane : {1u, 2u}) {
    EXPECT_GT(Noise(all, plane, rows, cols), 4 * Noise(plain, plane, rows, cols)) << plane;
    EXPECT_LT(Noise(all, plane, rows, cols), Noise(scene, plane, rows, cols)) << plane;
  }
  EXPECT_EQ(Noise(first, 1, rows, cols), Noise(all, 1, rows, cols));
  EXPECT_NEAR(Noise(first, 2, rows, cols), Noise(plain, 2, rows, cols), 1e-6);
}

// Spikes in the chroma detail band are pulled in to their neighbours by the
// rank clamp before the threshold sees them: a lone one from the weakest
// full strength on, a pair of them only by the 3 x 3 median; a strength
// below a whole rank clamps part of the way.
TEST(DenoiseStage, RankClampTakesImpulsesOutOfTheDetailBand) {
  const uint32 rows = 64, cols = 80;
  const size_t n = size_t(rows) * cols;
  const size_t lone = n + size_t(30) * cols + 37, pair = n + size_t(20) * cols + 60;
  std::vector<real32> scene(3 * n, 0.5f);
  std::fill_n(scene.begin(), n, 0.4f);
  for (size_t i : {lone, pair, pair + 1}) scene[i] += 0.08f;
  wz_denoise_stage_params p = Params(false, true);
  p.highPassCoef[0] = p.highPassCoef[1] = -1.0;  // the threshold keeps everything
  for (bool asFloat : {true, false}) {
    SCOPED_TRACE(asFloat);
    auto rise = [&](uint32 strength) {
      p.rankStrength = strength;
      std::vector<real64> v(scene.size());
      if (asFloat) {
        const std::vector<real32> out = Denoise(scene, rows, cols, p);
        std::transform(out.begin(), out.end(), v.begin(), [](real32 x) { return x - 0.5; });
      } else {
        const std::vector<uint16> out = Denoise(To16(scene), rows, cols, p);
        std::transform(out.begin(), out.end(), v.begin(), [](uint16 x) { return x / 65535.0 - 0.5; });
      }
      return v;
    };
    const std::vector<real64> barely = rise(1), part = rise(128), rank = rise(256), median = rise(1024);
    EXPECT_GT(barely[lone], 0.05);
    EXPECT_GT(barely[pair], 0.05);
    EXPECT_LT(std::abs(rank[lone]), 0.01);
    EXPECT_LT(std::abs(median[lone]), 0.01);
    EXPECT_GT(part[lone], rank[lone] + 0.02);
    EXPECT_LT(part[lone], barely[lone] - 0.02);
    EXPECT_GT(rank[pair], 0.05);
    EXPECT_LT(std::abs(median[pair]), 0.01);
  }
  p.rankStrength = 1025;
  EXPECT_EQ(DngErrorOf([&] { wz_stage_denoise stage(p, nullptr); }), dng_error_program);
}

// The removed-noise output shows what each processed plane lost around
// mid-grey and neutral chroma for the others; a grey-preview flag leaves
// the chroma neutral whatever else is on.
TEST(DenoiseStage, NoiseOutputAndGreyPreview) {
  const uint32 rows = 96, cols = 112;
  const size_t n = size_t(rows) * cols;
  const std::vector<real32> scene = Scene(rows, cols, 9);
  const std::vector<real32> filtered = Denoise(scene, rows, cols, Params(true, false));
  wz_denoise_stage_params p = Params(true, false);
  p.noiseOutput = true;
  const std::vector<real32> noise = Denoise(scene, rows, cols, p);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_FLOAT_EQ(noise[i], std::clamp(filtered[i] - scene[i] + 0.5f, 0.0f, 1.0f)) << i;
    ASSERT_EQ(noise[n + i], 0.5f);
    ASSERT_EQ(noise[2 * n + i], 0.5f);
  }
  for (bool lum : {false, true}) {
    wz_denoise_stage_params g = Params(lum, true);
    g.greyPreview[1] = true;
    const std::vector<uint16> grey = Denoise(To16(scene), rows, cols, g);
    for (size_t i = n; i < 3 * n; ++i) ASSERT_EQ(grey[i], 32768) << lum << " " << i;
    EXPECT_EQ(SamePlane(grey, To16(scene), 0, n), !lum);
  }
}

// The cache stage gives the sub-pipe's result, and its key follows every
// input that changes that result.
TEST(DenoiseStage, CacheStageKey) {
  wz_stage_result_cache_start(0);
  const uint32 rows = 96, cols = 80;
  const dng_int_rect area(0, 0, rows, cols);
  const std::vector<uint16> scene = To16(Scene(rows, cols, 2));
  auto image = MakeImage(area, 3, ttShort, scene);
  wz_host host;
  auto negative = Camera(host, dng_vector_3(0.5, 1.0, 0.7));
  negative->SetStage3Image(MakeImage(area, 3, ttShort, scene));
  {
    dng_matrix m(3, 3);
    for (uint32 i = 0; i < 3; ++i) m[i][i] = (i == 0 ? 1.2 : 1.0) / dng_xyz_D50()[i];
    auto other = std::make_unique<dng_camera_profile>();
    other->SetName("Other");
    other->SetColorMatrix1(m);
    other->SetCalibrationIlluminant1(21);
    negative->AddCameraProfile(std::move(other));
  }
  const wz_adjust_params settings(wz_defaults_raw);
  const wz_denoise_stage_params p = Params(true, true);
  dng_digest16 key;
  key.data[0] = 7;
  auto cacheStageFor = [&](const wz_adjust_params& s, const dng_int_rect& a, const dng_digest16& k,
                           const wz_denoise_stage_params& params) {
    auto sub = std::make_unique<wz_pipe>();
    AppendStage_GetImage(*sub, *image);
    AppendStage_Denoise(*sub, params);
    return std::make_unique<wz_denoise_cache_stage>(gDefaultDNGAllocator, 0, std::move(sub), a, false, host, *negative,
                                                    s, k, params);
  };
  auto cacheStage = [&](const dng_int_rect& a, const dng_digest16& k, const wz_denoise_stage_params& params) {
    return cacheStageFor(settings, a, k, params);
  };
  auto fingerprint = [](wz_cache_stage& s) {
    dng_digest16 d;
    s.Fingerprint(d);
    return d;
  };
  const dng_digest16 base = fingerprint(*cacheStage(area, key, p));
  EXPECT_EQ(fingerprint(*cacheStage(area, key, p)), base);
  dng_digest16 otherKey = key;
  otherKey.data[15] = 1;
  wz_denoise_stage_params digest = p, noise = p, grey = p;
  digest.digest.data[3] = 9;
  noise.noiseOutput = true;
  grey.greyPreview[2] = true;
  EXPECT_NE(fingerprint(*cacheStage(dng_int_rect(0, 0, rows, cols - 8), key, p)), base);
  EXPECT_NE(fingerprint(*cacheStage(area, otherKey, p)), base);
  for (const auto* changed : {&digest, &noise, &grey}) EXPECT_NE(fingerprint(*cacheStage(area, key, *changed)), base);

  wz_adjust_params spot = settings, white = settings, profile = settings, hue = settings, exposure = settings;
  spot.fRetouch.fSpots.push_back("spot");
  white.fWhiteBalance = {wz_wb_custom, 3800, 5};
  profile.fCameraProfile.fName = "Other";
  hue.Set(wz_adjust_param_index_of("GreenSaturation"), 20);
  exposure.Set(wz_Exposure2012, 100);
  for (const auto* changed : {&spot, &white, &profile, &hue})
    EXPECT_NE(fingerprint(*cacheStageFor(*changed, area, key, p)), base);
  EXPECT_EQ(fingerprint(*cacheStageFor(exposure, area, key, p)), base);  // applied after the cached result
  dng_digest16 raw = negative->RawDataUniqueID();
  EXPECT_TRUE(raw.IsValid());  // worked out when the negative had none
  raw.data[0] ^= 1;
  negative->SetRawDataUniqueID(raw);
  EXPECT_NE(fingerprint(*cacheStage(area, key, p)), base);
  // A monochrome negative has no colour hue or saturation to follow.
  negative->SetColorChannels(1);
  EXPECT_EQ(fingerprint(*cacheStageFor(hue, area, key, p)), fingerprint(*cacheStage(area, key, p)));

  {
    auto stage = cacheStage(area, key, p);
    auto out = std::make_unique<wz_image>(area, 3, ttShort, gDefaultDNGAllocator);
    wz_pipe pipe;
    pipe.AppendStage(stage.get(), false);
    pipe.AppendStage(new wz_stage_put_image(out.get(), false), true);
    pipe.SetFixedTileSize(32);
    pipe.PrepareAndRun(host, area);
    EXPECT_EQ(ReadImage<uint16>(*out), Denoise(scene, rows, cols, p));
  }
  wz_stage_result_cache_stop();
}

// A painted luminance-noise amount of -1 stop leaves the luminance inside
// its box as it came; outside the box the tile is filtered as without it.
TEST(DenoiseStage, LocalAmountSetsTheStrength) {
  const uint32 rows = 96, cols = 128;
  const size_t n = size_t(rows) * cols;
  const dng_int_rect box(20, 30, 60, 90);
  const std::vector<uint16> scene = To16(Scene(rows, cols, 6));
  wz_local_corrections lists;
  wz_local_correction painted;
  painted.fKinds = 1u << kWZLocalLuminanceNoise;
  lists.fList[0].push_back(painted);
  auto masks = std::make_shared<wz_local_correction_masks>(
      lists, std::make_shared<raw_pipe_test::BoxMask>(kWZLocalLuminanceNoise, box, -1.0f));
  const wz_denoise_stage_params p = Params(true, false);
  auto image = MakeImage(dng_int_rect(0, 0, rows, cols), 3, ttShort, scene);
  auto out = RunPipe(*image, 3, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) { AppendStage_Denoise(pipe, p, masks); });
  const std::vector<uint16> local = ReadImage<uint16>(*out);
  const std::vector<uint16> plain = Denoise(scene, rows, cols, p, 32);
  for (int32 r = 0; r < int32(rows); ++r)
    for (int32 c = 0; c < int32(cols); ++c) {
      const size_t i = size_t(r) * cols + c;
      const bool inside = r >= box.t && r < box.b && c >= box.l && c < box.r;
      ASSERT_EQ(local[i], inside ? scene[i] : plain[i]) << r << "," << c;
    }
  EXPECT_TRUE(SamePlane(local, scene, 1, n));
}

}  // namespace denoise_stage_test
